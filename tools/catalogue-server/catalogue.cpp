#include "catalogue.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "package_writer.h"

#include <QtCore/QDate>

#include <sys/stat.h>

bool Catalogue::load() {
    QFile file(QDir(dir_).filePath(QStringLiteral("catalogue.json")));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    data_ = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return !data_.is_discarded() && data_.is_object();
}

json Catalogue::apps() const {
    json apps = json::array();
    for (const json& app : data_.value("apps", json::array())) {
        json copy = app;
        copy.erase("versions");
        apps.push_back(copy);
    }
    return json{{"apps", apps}};
}

const json& Catalogue::list(const json& object, const char* name) const {
    static const json empty = json::array();
    const auto it = object.find(name);
    return it != object.end() && it->is_array() ? *it : empty;
}

const json* Catalogue::app(const QString& id) const {
    for (const json& app : list(data_, "apps")) {
        if (id_text(app.value("id", json())) == id) return &app;
    }
    return nullptr;
}

const json* Catalogue::version(const QString& id) const {
    for (const json& app : list(data_, "apps")) {
        for (const json& v : list(app, "versions")) {
            if (v.is_object() && id_text(v.value("id", json())) == id) return &v;
        }
    }
    return nullptr;
}

QString Catalogue::package_path(const QString& version_id, const QString& name) const {
    return QDir(dir_).filePath(QStringLiteral("packages/%1/%2").arg(version_id, name));
}

QByteArray Catalogue::sha256(const QString& path) {
#ifdef Q_OS_WIN
    // Windows keeps times to 100 ns, which the milliseconds here round.
    const QFileInfo info(path);
    if (!info.exists()) return {};
    const QByteArray key = QByteArray::number(info.size()) + ':' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ':' +
                           QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch());
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    const QByteArray key = QByteArray::number(quint64(st.st_ino)) + ':' + QByteArray::number(qint64(st.st_size)) + ':' +
                           QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) +
                           ':' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
#endif
    auto& cached = digests_[path];
    if (cached.first != key) {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
        cached = {key, hash.result().toHex()};
    }
    return cached.second;
}

json Catalogue::published(const json& version) {
    if (!version.is_object() || version.contains("sha256") || !version.contains("files") || !version["files"].is_object()) return version;
    json copy = version;
    json sums = json::object();
    const QString id = id_text(version.value("id", json()));
    for (const char* kind : {"hap", "hsp"}) {
        const json& name = version["files"].value(kind, json());
        if (!name.is_string()) continue;
        QByteArray sum = sha256(package_path(id, QString::fromStdString(name.get<std::string>())));
        if (sum.isEmpty()) continue;
        if (wrong_sums.contains(id + u'/' + QLatin1String(kind))) sum[sum.size() - 1] = sum.endsWith('0') ? '1' : '0';
        sums[kind] = sum.toStdString();
    }
    if (!sums.empty()) copy["sha256"] = sums;
    return copy;
}

QString Catalogue::id_text(const json& id) {
    if (id.is_string()) return QString::fromStdString(id.get<std::string>());
    if (id.is_number_integer() || id.is_number_unsigned()) return QString::fromStdString(id.dump());
    return {};
}

namespace {

// A version code or number as the catalogue gives it (a number, or text of digits); nothing else.
std::optional<qint64> number_of(const json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (!value.is_string()) return std::nullopt;
    bool ok = false;
    const qint64 n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString next_name(const QString& newest) {
    QStringList parts = newest.split(u'.');
    bool ok = false;
    const int last = parts.isEmpty() ? 0 : parts.last().toInt(&ok);
    if (!ok) return newest.isEmpty() ? QStringLiteral("1.0.0") : newest + QStringLiteral(".1");
    parts.last() = QString::number(last + 1);
    return parts.join(u'.');
}

}  // namespace

std::optional<json> Catalogue::publish(const QString& app_id, const Publication& what, QString* error) {
    json* app = nullptr;
    qint64 next_id = 1;
    for (json& a : data_["apps"]) {
        if (id_text(a.value("id", json())) == app_id) app = &a;
        for (const json& v : list(a, "versions")) {
            if (const auto id = v.is_object() ? number_of(v.value("id", json())) : std::nullopt) next_id = std::max(next_id, *id + 1);
        }
    }
    if (!app) {
        *error = QStringLiteral("no app %1").arg(app_id);
        return std::nullopt;
    }
    if (!app->contains("versions") || !(*app)["versions"].is_array()) (*app)["versions"] = json::array();
    json& versions = (*app)["versions"];
    const json newest = versions.empty() ? json::object() : versions.front();
    const qint64 code = number_of(newest.value("version_no", json())).value_or(999999) + 1;
    const QString name = what.version_name.isEmpty() ? next_name(QString::fromStdString(newest.value("version", std::string()))) : what.version_name;
    const QString bundle = QString::fromStdString(app->value("bundle_name", std::string()));
    const QString stem = bundle.section(u'.', -1);
    const QString hap = QStringLiteral("%1-%2.hap").arg(stem, name);
    const QString hsp = QStringLiteral("%1-common-%2.hsp").arg(stem, name);
    const QString id = QString::number(next_id);

    quillfern::tools::PackageDescription package;
    package.bundle_name = bundle;
    package.main_element = QString::fromStdString(app->value("main_ability", std::string("EntryAbility")));
    package.version_code = static_cast<int>(code);
    package.version_name = name;
    package.payload_bytes = what.payload_bytes;
    QDir().mkpath(QDir(dir_).filePath(QStringLiteral("packages/") + id));
    if (!quillfern::tools::write_package(package_path(id, hap), package, error)) return std::nullopt;
    package.module_name = QStringLiteral("common");
    package.module_type = QStringLiteral("shared");
    package.payload_bytes = std::max(1024, what.payload_bytes / 3);
    if (!quillfern::tools::write_package(package_path(id, hsp), package, error)) return std::nullopt;

    json version = {{"id", next_id},
                    {"version", name.toStdString()},
                    {"version_no", newest.value("version_no", json()).is_number() ? json(code) : json(std::to_string(code))},
                    {"release_date", QDate::currentDate().toString(Qt::ISODate).toStdString()},
                    {"description", what.description.isEmpty() ? std::string("Published while the service ran") : what.description.toStdString()},
                    {"files", {{"hap", hap.toStdString()}, {"hsp", hsp.toStdString()}}}};
    versions.insert(versions.begin(), version);
    return version;
}
