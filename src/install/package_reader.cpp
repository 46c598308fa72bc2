#include "install/package_reader.h"

#include "catalogue/documents.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <memory>
#include <set>

#include <zip.h>

namespace quillfern {
namespace {

bool has_package_suffix(const QFileInfo& file) {
    const QString suffix = file.suffix().toLower();
    return suffix == u"hap" || suffix == u"hsp";
}

// A bundle name becomes a folder on the device: reverse-domain words only, so it can never
// leave data/local/tmp or mean anything to the device shell.
bool is_bundle_name(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z0-9_]+)+$"));
    return name.size() <= 128 && pattern.match(name).hasMatch();
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// module.json's bytes, or the reason they cannot be had.
std::optional<QByteArray> read_module_json(const QString& path, const QString& name,
                                           QString& error) {
#ifdef Q_OS_WIN
    const QByteArray encoded = path.toUtf8();  // libzip takes UTF-8 paths on Windows
#else
    const QByteArray encoded = QFile::encodeName(path);
#endif
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(encoded.constData(), ZIP_RDONLY, &code));
    if (!archive) {
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) {
            error = QCoreApplication::translate("PackageReader",
                                                "%1 不是有效的安装包：它不是 zip 压缩包。")
                        .arg(name);
        } else {
            zip_error_t why;
            zip_error_init_with_code(&why, code);
            error = QCoreApplication::translate("PackageReader", "无法打开 %1：%2")
                        .arg(name, QString::fromUtf8(zip_error_strerror(&why)));
            zip_error_fini(&why);
        }
        return std::nullopt;
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries > kMaxPackageEntries) {
        error = QCoreApplication::translate(
                    "PackageReader", "%1 不是有效的安装包：压缩包内有 %2 个文件，超过上限 %3 个。")
                    .arg(name, QString::number(entries), QString::number(kMaxPackageEntries));
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(archive.get(), "module.json", 0);
    zip_stat_t stat;
    if (index < 0 ||
        zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        error = QCoreApplication::translate("PackageReader",
                                            "%1 不是有效的安装包：其中没有 module.json。")
                    .arg(name);
        return std::nullopt;
    }
    if ((stat.valid & ZIP_STAT_SIZE) &&
        stat.size > static_cast<zip_uint64_t>(kMaxModuleJsonBytes)) {
        error =
            QCoreApplication::translate("PackageReader", "%1 的 module.json 过大（超过 %2 字节）。")
                .arg(name, QString::number(kMaxModuleJsonBytes));
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    // Never more than the limit, whatever the entry's header claims.
    QByteArray bytes(static_cast<qsizetype>(kMaxModuleJsonBytes + 1), Qt::Uninitialized);
    zip_int64_t read = file ? 0 : -1;
    while (file && read < bytes.size()) {
        const zip_int64_t n = zip_fread(file.get(), bytes.data() + read,
                                        static_cast<zip_uint64_t>(bytes.size() - read));
        if (n <= 0) {
            if (n < 0) read = -1;
            break;
        }
        read += n;
    }
    if (read < 0) {
        const char* why = file ? zip_file_strerror(file.get()) : zip_strerror(archive.get());
        error = QCoreApplication::translate("PackageReader", "%1 的 module.json 无法读取：%2")
                    .arg(name, QString::fromUtf8(why));
        return std::nullopt;
    }
    if (read > kMaxModuleJsonBytes) {
        error =
            QCoreApplication::translate("PackageReader", "%1 的 module.json 过大（超过 %2 字节）。")
                .arg(name, QString::number(kMaxModuleJsonBytes));
        return std::nullopt;
    }
    bytes.truncate(static_cast<qsizetype>(read));
    return bytes;
}

// A member's text, or nothing when it is missing, empty or not text.
std::optional<QString> text_member(const json& object, const char* member) {
    if (!object.is_object() || !object.contains(member) || !object.at(member).is_string())
        return std::nullopt;
    QString text = QString::fromStdString(object.at(member).get<std::string>());
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

PackageRead read_package(const QString& given) {
    PackageRead result;
    const QFileInfo info(given);
    const QString name = info.fileName();
    if (!info.isFile()) {
        result.error = info.exists()
                           ? QCoreApplication::translate("PackageReader", "%1 不是文件。").arg(name)
                           : QCoreApplication::translate("PackageReader", "找不到文件：%1")
                                 .arg(QDir::toNativeSeparators(given));
        return result;
    }
    if (!has_package_suffix(info)) {
        result.error =
            QCoreApplication::translate("PackageReader",
                                        "%1 不是 HAP/HSP 安装包（只能安装 .hap 和 .hsp 文件）。")
                .arg(name);
        return result;
    }
    QString error;
    const std::optional<QByteArray> bytes = read_module_json(info.absoluteFilePath(), name, error);
    if (!bytes) {
        result.error = error;
        return result;
    }
    const std::optional<json> module_json = parse_json(*bytes);
    if (!module_json || !module_json->is_object()) {
        result.error =
            QCoreApplication::translate("PackageReader", "%1 的 module.json 不是有效的 JSON。")
                .arg(name);
        return result;
    }
    const json empty = json::object();
    const json& app = module_json->contains("app") ? module_json->at("app") : empty;
    const json& module = module_json->contains("module") ? module_json->at("module") : empty;
    auto missing = [&](const char* member) {
        result.error = QCoreApplication::translate("PackageReader", "%1 的 module.json 缺少 %2。")
                           .arg(name, QLatin1String(member));
        return result;
    };

    PackageInfo package;
    package.path = QDir::toNativeSeparators(info.absoluteFilePath());
    package.file_name = name;
    package.size = info.size();
    const std::optional<QString> bundle = text_member(app, "bundleName");
    if (!bundle) return missing("app.bundleName");
    if (!is_bundle_name(*bundle)) {
        result.error =
            QCoreApplication::translate("PackageReader", "%1 的包名无效：%2").arg(name, *bundle);
        return result;
    }
    package.bundle_name = *bundle;
    if (!app.is_object() || !app.contains("versionCode") ||
        !app.at("versionCode").is_number_integer() || app.at("versionCode").get<qint64>() < 0) {
        return missing("app.versionCode");
    }
    package.version_code = app.at("versionCode").get<qint64>();
    const std::optional<QString> version_name = text_member(app, "versionName");
    if (!version_name) return missing("app.versionName");
    package.version_name = *version_name;
    const std::optional<QString> module_name = text_member(module, "name");
    if (!module_name) return missing("module.name");
    package.module_name = *module_name;
    const std::optional<QString> type = text_member(module, "type");
    if (!type) return missing("module.type");
    package.module_type = *type;
    if (package.module_type != u"entry" && package.module_type != u"feature" &&
        package.module_type != u"shared") {
        result.error =
            QCoreApplication::translate(
                "PackageReader", "%1 的模块类型 %2 无法安装（应为 entry、feature 或 shared）。")
                .arg(name, package.module_type);
        return result;
    }
    // An HSP is a shared module, a HAP an entry or feature module: anything else is a misnamed
    // file.
    if ((info.suffix().toLower() == u"hsp") != package.is_hsp()) {
        result.error =
            QCoreApplication::translate("PackageReader", "%1 的模块类型是 %2，与扩展名 .%3 不符。")
                .arg(name, package.module_type, info.suffix().toLower());
        return result;
    }
    package.main_element = text_member(module, "mainElement").value_or(QString());
    // The app is started by its entry module's main ability.
    if (package.module_type == u"entry" && package.main_element.isEmpty())
        return missing("module.mainElement");
    result.package = package;
    return result;
}

const PackageInfo& PackageSet::entry() const {
    return *std::find_if(packages.begin(), packages.end(),
                         [](const PackageInfo& p) { return p.module_type == u"entry"; });
}

PackageSetRead read_package_set(const QStringList& paths) {
    PackageSetRead result;
    QStringList files;
    std::set<QString> seen;
    auto add = [&](const QFileInfo& file) {
        // The same file dropped twice (itself and its folder) is one package.
        const QString key =
            file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
        if (seen.insert(key).second) files.append(file.absoluteFilePath());
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            add(info);
            continue;
        }
        const QFileInfoList found = QDir(path).entryInfoList(
            {QStringLiteral("*.hap"), QStringLiteral("*.hsp")}, QDir::Files, QDir::Name);
        if (found.isEmpty()) {
            result.error =
                QCoreApplication::translate("PackageReader", "文件夹 %1 中没有 HAP/HSP 安装包。")
                    .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
            return result;
        }
        for (const QFileInfo& file : found) add(file);
    }
    if (files.isEmpty()) {
        result.error = QCoreApplication::translate("PackageReader", "没有要安装的 HAP/HSP 文件。");
        return result;
    }

    PackageSet set;
    for (const QString& file : files) {
        PackageRead read = read_package(file);
        if (!read.package) {
            result.error = read.error;
            return result;
        }
        set.packages.push_back(std::move(*read.package));
    }
    std::vector<const PackageInfo*> entries;
    for (const PackageInfo& p : set.packages) {
        if (p.module_type == u"entry") entries.push_back(&p);
    }
    if (entries.empty()) {
        result.error = QCoreApplication::translate(
            "PackageReader",
            "缺少入口 HAP：一次安装需要一个模块类型为 entry 的 HAP（另可加 feature HAP 和 HSP）。");
        return result;
    }
    if (entries.size() > 1) {
        result.error =
            QCoreApplication::translate(
                "PackageReader",
                "入口 HAP 不止一个：%1 和 %2。一次安装只能有一个模块类型为 entry 的 HAP。")
                .arg(entries[0]->file_name, entries[1]->file_name);
        return result;
    }
    const PackageInfo& entry = *entries.front();
    for (const PackageInfo& p : set.packages) {
        if (p.bundle_name != entry.bundle_name) {
            result.error =
                QCoreApplication::translate(
                    "PackageReader", "安装包属于不同的应用：%1 的包名是 %2，%3 的包名是 %4。")
                    .arg(entry.file_name, entry.bundle_name, p.file_name, p.bundle_name);
            return result;
        }
        if (p.version_code != entry.version_code) {
            result.error =
                QCoreApplication::translate(
                    "PackageReader", "安装包的版本不一致：%1 的 versionCode 是 %2，%3 的是 %4。")
                    .arg(entry.file_name, QString::number(entry.version_code), p.file_name,
                         QString::number(p.version_code));
            return result;
        }
    }
    // They land side by side in one device folder under their own names.
    for (std::size_t i = 0; i < set.packages.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (set.packages[i].file_name == set.packages[j].file_name) {
                result.error = QCoreApplication::translate(
                                   "PackageReader", "两个安装包同名：%1 和 %2。请改名后再安装。")
                                   .arg(set.packages[j].path, set.packages[i].path);
                return result;
            }
        }
    }
    // HSPs first, then the entry, then the features: the order the device steps send them in.
    const auto rank = [](const PackageInfo& p) {
        return p.is_hsp() ? 0 : p.module_type == u"entry" ? 1 : 2;
    };
    std::stable_sort(set.packages.begin(), set.packages.end(),
                     [&](const PackageInfo& a, const PackageInfo& b) { return rank(a) < rank(b); });
    result.set = std::move(set);
    return result;
}

QString local_deploy_path(const QString& bundle_name) {
    return QStringLiteral("data/local/tmp/%1").arg(bundle_name);
}

QString package_size_text(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

}  // namespace quillfern
