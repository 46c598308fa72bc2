#include "catalogue.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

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
