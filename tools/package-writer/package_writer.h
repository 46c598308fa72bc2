#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Writes HAP and HSP packages as the simulated device reads them: a zip archive with
// module.json naming the bundle, a signing marker in META-INF/signature.txt and some payload.
namespace quillfern::tools {

struct PackageDescription {
    QString bundle_name;
    QString module_name = QStringLiteral("entry");
    QString module_type = QStringLiteral("entry");  // "entry" for a HAP, "shared" for an HSP
    QString main_element = QStringLiteral("EntryAbility");
    int version_code = 1000000;
    QString version_name = QStringLiteral("1.0.0");
    QString signature = QStringLiteral("demo-release-cert");
    int payload_bytes = 4096;
    // Broken packages: no module.json at all, or these bytes in place of the generated one.
    bool has_module_json = true;
    QByteArray raw_module_json;
};

bool write_package(const QString& path, const PackageDescription& package, QString* error = nullptr);

// A file name as libzip's zip_open takes it: UTF-8 on Windows (not the ANSI code page), the
// file system's encoding elsewhere.
QByteArray zip_file_name(const QString& path);

}  // namespace quillfern::tools
