#pragma once

#include <QtCore/QString>

namespace quillfern {

// Where the logo files and the hdc builds lie.
//
// An installation (`cmake --install`) puts the marker file `quillfern.packaged` beside the
// executable: the program then runs packaged, and its resource root is `resources/` beside the
// executable, or that folder's `_internal/` subfolder when there is one. Without the marker the
// program runs from a build tree, whose `resources/` folder the build stages from the sources.
struct ResourceLocation {
    QString dir;
    bool packaged = false;
};

inline constexpr char kPackagedMarker[] = "quillfern.packaged";

ResourceLocation resource_location(const QString& app_dir);

}  // namespace quillfern
