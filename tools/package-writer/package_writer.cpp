#include "package_writer.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <nlohmann/json.hpp>
#include <zip.h>

namespace quillfern::tools {

QByteArray zip_file_name(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

bool write_package(const QString& path, const PackageDescription& package, QString* error) {
    QFile::remove(path);
    int code = 0;
    zip_t* archive = zip_open(zip_file_name(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        if (error) *error = QStringLiteral("zip_open failed (%1)").arg(code);
        return false;
    }
    const nlohmann::ordered_json module = {
        {"app", {{"bundleName", package.bundle_name.toStdString()}, {"versionCode", package.version_code},
                 {"versionName", package.version_name.toStdString()}}},
        {"module", {{"name", package.module_name.toStdString()}, {"type", package.module_type.toStdString()},
                    {"mainElement", package.main_element.toStdString()}, {"deviceTypes", {"phone", "tablet"}}}}};
    // The payload is deterministic, so the same description always gives the same bytes.
    QByteArray payload;
    QByteArray seed = (package.bundle_name + package.version_name + package.module_type).toUtf8();
    while (payload.size() < package.payload_bytes) {
        seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        payload += seed;
    }
    payload.truncate(package.payload_bytes);
    const QByteArray module_json = package.raw_module_json.isEmpty() ? QByteArray::fromStdString(module.dump(2)) : package.raw_module_json;
    const QByteArray entries[][2] = {
        {"module.json", module_json},
        {"META-INF/signature.txt", package.signature.toUtf8()},
        {"resources/base/media/payload.bin", payload},
    };
    bool ok = true;
    for (const auto& entry : entries) {
        if (!package.has_module_json && entry[0] == "module.json") continue;
        // libzip reads the buffers when the archive is closed; `entries` outlives that.
        zip_source_t* source = zip_source_buffer(archive, entry[1].constData(), static_cast<zip_uint64_t>(entry[1].size()), 0);
        if (!source || zip_file_add(archive, entry[0].constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (source) zip_source_free(source);
            ok = false;
        }
    }
    if (zip_close(archive) != 0) {
        if (error) *error = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return ok;
}

}  // namespace quillfern::tools
