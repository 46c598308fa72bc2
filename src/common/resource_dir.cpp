/*
 * Finds the resource folder from what lies beside the executable, asking the file system anew on
 * each call.
 */
#include "common/resource_dir.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace quillfern {

ResourceLocation resource_location(const QString& app_dir) {
    const QDir base(app_dir);
    ResourceLocation location;
    location.packaged = QFileInfo::exists(base.filePath(QString::fromLatin1(kPackagedMarker)));
    location.dir = QDir::cleanPath(base.filePath(QStringLiteral("resources")));
    if (location.packaged) {
        const QString internal = QDir(location.dir).filePath(QStringLiteral("_internal"));
        // Only a real directory counts; otherwise the root stays `resources/`, whose own existence
        // is not checked here.
        if (QFileInfo(internal).isDir()) location.dir = internal;
    }
    return location;
}

}  // namespace quillfern
