#pragma once

// The catalogue the server serves: catalogue.json and the packages beside it.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

using json = nlohmann::ordered_json;

class Catalogue final {
public:
    explicit Catalogue(QString dir) : dir_(std::move(dir)) {}

    bool load();

    json apps() const;

    const json& list(const json& object, const char* name) const;

    const json* app(const QString& id) const;

    const json* version(const QString& id) const;

    QString package_path(const QString& version_id, const QString& name) const;

    // A package's SHA-256 (hex), worked out once per version of the file on disk.
    QByteArray sha256(const QString& path);

    // A version as the service publishes it: with the checksums of its packages.
    json published(const json& version);

    // A new version of an app, as a publisher adds one while the service runs: the first of
    // page 1, with the next version code, and its packages written into the data folder (the
    // list itself is kept in memory only). Nothing, and `error` says why, when it cannot be.
    struct Publication {
        QString version_name;  // empty: the newest's with its last number one higher
        QString description;
        int payload_bytes = 256 * 1024;
    };
    std::optional<json> publish(const QString& app_id, const Publication& what, QString* error);

    QSet<QString> wrong_sums;  // "version/kind" published with a wrong checksum

    static QString id_text(const json& id);

private:
    QString dir_;
    json data_;
    QHash<QString, std::pair<QByteArray, QByteArray>> digests_;  // path -> (file version, sha256)
};
