#pragma once

#include "catalogue/records.h"
#include "device/installed_version.h"
#include "install/package_reader.h"
#include "install/watch_plan.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace quillfern {

// The download folder of a watched app: what its version folders hold, and the ones a watch
// no longer needs.

// The entry HAP of a downloaded version folder, as its module.json says; nothing while the
// folder holds no whole one.
std::optional<PackageInfo> downloaded_entry(const QString& version_dir);

// The version a watch looks for on the devices: the catalogue's id and name, and the version
// code that `bm dump` shows once it is installed. That is the downloaded entry HAP's own code
// and name when the version was downloaded before; else the catalogue's `version_no` when it is
// a number (some catalogues give a build number there: such a version is installed once more,
// then known by its package).
WatchedVersion watched_version(const CatalogueVersion& version, const json& record, const QString& version_dir);

// Removes the version folders of one app's downloads (`app_dir`, {download_dir}/{app id}) but
// `keep_id` and those whose entry HAP a device holds. Call it with the download folder's job
// lock held. The removed ids come back; `failed` gets those that could not be removed.
QStringList prune_app_downloads(const QString& app_dir, const QString& keep_id, const std::vector<InstalledVersion>& holds,
                                QStringList* failed = nullptr);

}  // namespace quillfern
