#include "install/package_reader.h"

#include "catalogue/documents.h"
#include "install/package_archive.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <set>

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
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z0-9_]+)+")));
    return name.size() <= 128 && pattern.match(name).hasMatch();
}

// Characters that would break a log line, a dialog or a command apart: C0 and C1 controls, DEL
// and the Unicode line and paragraph separators.
bool is_control(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// The first control character in `text`, as U+XXXX; empty when there is none.
QString first_control(const QString& text) {
    const auto at = std::find_if(text.begin(), text.end(), is_control);
    if (at == text.end()) return {};
    return QStringLiteral("U+%1").arg(QString::number(at->unicode(), 16).toUpper(), 4, QLatin1Char('0'));
}

// A module.json value the log, the dialogs and the device commands show.
constexpr qsizetype kMaxModuleText = 255;

// A member's text, or nothing when it is missing, empty or not text; `error` is set, unless it
// holds an earlier member's reason, when it is text that cannot be shown or sent (a control
// character, too long).
std::optional<QString> text_member(const json& object, const char* member, const char* shown_as,
                                   const QString& file_name, QString& error) {
    if (!object.is_object() || !object.contains(member) || !object.at(member).is_string())
        return std::nullopt;
    QString text = QString::fromStdString(object.at(member).get<std::string>());
    if (text.isEmpty()) return std::nullopt;
    if (!error.isEmpty()) return text;
    if (const QString control = first_control(text); !control.isEmpty()) {
        error = QCoreApplication::translate("PackageReader", "%1 的 module.json 中 %2 含有控制字符（%3）：%4")
                    .arg(file_name, QLatin1String(shown_as), control, escape_controls(text.left(kMaxModuleText)));
    } else if (text.size() > kMaxModuleText) {
        error = QCoreApplication::translate("PackageReader", "%1 的 module.json 中 %2 过长（%3 个字符，上限 %4 个）。")
                    .arg(file_name, QLatin1String(shown_as), QString::number(text.size()), QString::number(kMaxModuleText));
    }
    return text;
}

// Why a path cannot go to hdc, or nothing. hdc splits the arguments of `file send` at double
// quotes, and a control character would break the log line and the dialog that name the file.
std::optional<QString> path_problem(const QString& path, const QString& name) {
    if (path.contains(u'"')) {
        return QCoreApplication::translate("PackageReader", "%1 的路径中有双引号（\"），hdc 无法传送这样的文件：%2\n\n请把文件移到或改名为不含双引号的路径。")
            .arg(escape_controls(name), escape_controls(QDir::toNativeSeparators(path)));
    }
    if (const QString control = first_control(path); !control.isEmpty()) {
        return QCoreApplication::translate("PackageReader", "%1 的路径中有控制字符（%2），无法安装：%3\n\n请把文件移到或改名为不含控制字符的路径。")
            .arg(escape_controls(name), control, escape_controls(QDir::toNativeSeparators(path)));
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> hdc_refused_character(const QString& path) {
    if (path.contains(u'"')) return QCoreApplication::translate("PackageReader", "双引号（\"）");
    if (const QString control = first_control(path); !control.isEmpty()) return QCoreApplication::translate("PackageReader", "控制字符（%1）").arg(control);
    return std::nullopt;
}

QString escape_controls(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (is_control(c)) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else out += c;
    }
    return out;
}

PackageRead read_module_description(const QByteArray& module_json_bytes, const QString& name) {
    PackageRead result;
    const std::optional<json> module_json = parse_json(module_json_bytes);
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
    // Every text is checked before any is used or shown.
    QString text_error;
    const std::optional<QString> bundle = text_member(app, "bundleName", "app.bundleName", name, text_error);
    const std::optional<QString> version_name = text_member(app, "versionName", "app.versionName", name, text_error);
    const std::optional<QString> module_name = text_member(module, "name", "module.name", name, text_error);
    const std::optional<QString> type = text_member(module, "type", "module.type", name, text_error);
    const std::optional<QString> main_element = text_member(module, "mainElement", "module.mainElement", name, text_error);
    if (!text_error.isEmpty()) {
        result.error = text_error;
        return result;
    }

    PackageInfo package;
    package.file_name = name;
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
    if (!version_name) return missing("app.versionName");
    package.version_name = *version_name;
    if (!module_name) return missing("module.name");
    package.module_name = *module_name;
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
    const QString suffix = QFileInfo(name).suffix().toLower();
    if ((suffix == u"hsp") != package.is_hsp()) {
        result.error =
            QCoreApplication::translate("PackageReader", "%1 的模块类型是 %2，与扩展名 .%3 不符。")
                .arg(name, package.module_type, suffix);
        return result;
    }
    package.main_element = main_element.value_or(QString());
    // The app is started by its entry module's main ability.
    if (package.module_type == u"entry" && package.main_element.isEmpty())
        return missing("module.mainElement");
    result.package = package;
    return result;
}

PackageRead read_package(const QString& given) {
    PackageRead result;
    const QFileInfo info(given);
    const QString name = info.fileName();
    if (const std::optional<QString> problem = path_problem(info.absoluteFilePath(), name)) {
        result.error = *problem;
        return result;
    }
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
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QCoreApplication::translate("PackageReader", "无法打开 %1：%2").arg(name, file.errorString());
        return result;
    }
    const ModuleJsonRead module_json = read_module_json(file, name);
    if (!module_json.bytes) {
        result.error = module_json.error;
        return result;
    }
    result = read_module_description(*module_json.bytes, name);
    if (result.package) {
        result.package->path = QDir::toNativeSeparators(info.absoluteFilePath());
        result.package->size = info.size();
    }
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
                    .arg(escape_controls(QDir::toNativeSeparators(info.absoluteFilePath())));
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
