/*
 * Reads what an app's download folder holds and deletes the version folders no longer needed. A
 * downloaded version is known by its entry HAP, and that one lookup serves both sides: it names
 * the version a watch compares with the devices, and it tells whether an old folder matches one a
 * device holds. Nothing is cached, so each call reads the disk again.
 */
#include "install/watch_downloads.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace quillfern {

std::optional<PackageInfo> downloaded_entry(const QString& version_dir) {
    const QFileInfoList haps = QDir(version_dir).entryInfoList({QStringLiteral("*.hap")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& hap : haps) {
        const PackageRead read = read_package(hap.filePath());
        if (read.package && read.package->module_type == u"entry") return read.package;
    }
    return std::nullopt;
}

WatchedVersion watched_version(const CatalogueVersion& version, const json& record, const QString& version_dir) {
    WatchedVersion watched{version.id, version.name.value_or(QString()), -1};
    // An empty path must not reach QDir, which would take it as the current directory and look for
    // HAPs there.
    if (const std::optional<PackageInfo> entry = version_dir.isEmpty() ? std::nullopt : downloaded_entry(version_dir)) {
        watched.name = entry->version_name;
        watched.code = entry->version_code;
        return watched;
    }
    const json number = record.is_object() ? record.value("version_no", json()) : json();
    if (number.is_number_integer()) {
        watched.code = number.get<qint64>();
    } else if (number.is_string()) {
        bool ok = false;
        const qint64 code = QString::fromStdString(number.get<std::string>()).trimmed().toLongLong(&ok);
        // " 1024 " gives 1024; "1.0.2" and "-5" leave the code at -1, so the name decides.
        if (ok && code >= 0) watched.code = code;
    }
    return watched;
}

QStringList prune_app_downloads(const QString& app_dir, const QString& keep_id, const std::vector<InstalledVersion>& holds, QStringList* failed) {
    QStringList removed;
    // Links are left alone: removing through one would reach outside the download folder.
    const QFileInfoList folders = QDir(app_dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& folder : folders) {
        if (folder.fileName() == keep_id) continue;
        const std::optional<PackageInfo> entry = downloaded_entry(folder.filePath());
        // A folder without a readable entry HAP matches no device, so a partial download is
        // removed too.
        const bool held = entry && std::any_of(holds.begin(), holds.end(), [&](const InstalledVersion& h) {
                              return is_same_version(h, entry->version_name, entry->version_code);
                          });
        if (held) continue;
        if (QDir(folder.filePath()).removeRecursively()) removed.append(folder.fileName());
        else if (failed) failed->append(folder.fileName());
    }
    return removed;
}

}  // namespace quillfern
