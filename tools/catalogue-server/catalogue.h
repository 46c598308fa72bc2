#pragma once

// The catalogue the server serves: catalogue.json and the packages beside it.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <nlohmann/json.hpp>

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

    QSet<QString> wrong_sums;  // "version/kind" published with a wrong checksum

    static QString id_text(const json& id);

private:
    QString dir_;
    json data_;
    QHash<QString, std::pair<QByteArray, QByteArray>> digests_;  // path -> (file version, sha256)
};
