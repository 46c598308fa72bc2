#include "settings/settings_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace quillfern {

OsKind current_os() {
#if defined(Q_OS_WIN)
    return OsKind::Windows;
#elif defined(Q_OS_MACOS)
    return OsKind::MacOS;
#else
    return OsKind::Other;
#endif
}

SettingsEnvironment SettingsEnvironment::current(const QString& app_dir) {
    SettingsEnvironment environment;
    environment.os = current_os();
    environment.env = [](const char* name) { return qEnvironmentVariable(name); };
    environment.home = QDir::homePath();
    environment.app_dir = app_dir;
    return environment;
}

QString join_path(OsKind os, const QString& base, std::initializer_list<QString> parts) {
    const QChar separator = os == OsKind::Windows ? u'\\' : u'/';
    QString path = base;
    for (const QString& part : parts) {
        if (!path.isEmpty() && !path.endsWith(separator) && !(os == OsKind::Windows && path.endsWith(u'/'))) {
            path += separator;
        }
        path += part;
    }
    return path;
}

QString settings_file_path(const SettingsEnvironment& e) {
    QString folder;
    switch (e.os) {
        case OsKind::Windows:
            folder = e.variable("APPDATA");
            if (folder.isEmpty()) folder = e.home;
            break;
        case OsKind::MacOS: folder = join_path(e.os, e.home, {QStringLiteral("Library"), QStringLiteral("Application Support")}); break;
        case OsKind::Other:
            folder = e.variable("XDG_CONFIG_HOME");
            if (folder.isEmpty()) folder = join_path(e.os, e.home, {QStringLiteral(".config")});
            break;
    }
    return join_path(e.os, folder, {QStringLiteral("Quillfern"), QStringLiteral("settings.json")});
}

QString system_download_dir(const SettingsEnvironment& e) {
    QString folder;
    switch (e.os) {
        case OsKind::Windows:
            folder = e.variable("LOCALAPPDATA");
            if (folder.isEmpty()) folder = join_path(e.os, e.home, {QStringLiteral("AppData"), QStringLiteral("Local")});
            break;
        case OsKind::MacOS: folder = join_path(e.os, e.home, {QStringLiteral("Library"), QStringLiteral("Application Support")}); break;
        case OsKind::Other:
            folder = e.variable("XDG_DATA_HOME");
            if (folder.isEmpty()) folder = join_path(e.os, e.home, {QStringLiteral(".local"), QStringLiteral("share")});
            break;
    }
    return join_path(e.os, folder, {QStringLiteral("Quillfern"), QStringLiteral("downloads")});
}

bool is_dir_writable(const QString& path) {
    if (!QFileInfo::exists(path) && !QDir().mkpath(path)) return false;
    QFile probe(QDir(path).filePath(QStringLiteral(".write_test")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = probe.write("test") == 4;
    probe.close();
    return probe.remove() && written;
}

QString default_download_dir(const SettingsEnvironment& e) {
    const QString beside = join_path(e.os, e.app_dir, {QStringLiteral("downloads")});
    if (is_dir_writable(beside)) return beside;
    return system_download_dir(e);
}

}  // namespace quillfern
