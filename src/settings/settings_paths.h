#pragma once

#include <QtCore/QString>

#include <functional>

namespace quillfern {

enum class OsKind { Windows, MacOS, Other };
OsKind current_os();

// Where settings and downloads go: a pure function of the system, the environment and the home
// directory, so every system's rules can be checked anywhere.
struct SettingsEnvironment {
    OsKind os = OsKind::Other;
    std::function<QString(const char*)> env;  // empty text: unset
    QString home;
    QString app_dir;  // directory of the running executable

    static SettingsEnvironment current(const QString& app_dir);
    QString variable(const char* name) const { return env ? env(name) : QString(); }
};

// Joins path parts with the system's separator.
QString join_path(OsKind os, const QString& base, std::initializer_list<QString> parts);

// _get_settings_path: {APPDATA | ~/Library/Application Support | XDG_CONFIG_HOME}/Quillfern/settings.json
QString settings_file_path(const SettingsEnvironment& environment);
// _get_system_download_dir: the per-user fallback, {LOCALAPPDATA | ... | XDG_DATA_HOME}/Quillfern/downloads
QString system_download_dir(const SettingsEnvironment& environment);
// _is_dir_writable: creates the directory when nothing is there, then writes and removes .write_test.
bool is_dir_writable(const QString& path);
// _get_default_download_dir: `downloads` beside the executable when it could be written there
// (nothing is created: the first download makes it), else the fallback.
QString default_download_dir(const SettingsEnvironment& environment);

}  // namespace quillfern
