#include "settings/settings_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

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

// On Windows the whole path takes backslashes: a base from Qt (the program's folder) comes with
// forward ones, and the result is what the settings field, settings.json and the log show.
QString join_path(OsKind os, const QString& base, std::initializer_list<QString> parts) {
    const QChar separator = os == OsKind::Windows ? u'\\' : u'/';
    QString path = base;
    if (os == OsKind::Windows) path.replace(u'/', separator);
    for (const QString& part : parts) {
        if (!path.isEmpty() && !path.endsWith(separator)) path += separator;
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

namespace {

// Whether a folder could be written, or made where nothing is: asked of the nearest part of the
// path that exists, and nothing is left behind (the folder is made by the first download).
bool could_write_dir(const QString& path) {
    QString existing = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) return false;
        existing = parent;
    }
    if (!QFileInfo(existing).isDir()) return false;
    QTemporaryFile probe(QDir(existing).filePath(QStringLiteral(".write_test.XXXXXX")));
    return probe.open();
}

}  // namespace

QString default_download_dir(const SettingsEnvironment& e) {
    const QString beside = join_path(e.os, e.app_dir, {QStringLiteral("downloads")});
    if (could_write_dir(beside)) return beside;
    return system_download_dir(e);
}

}  // namespace quillfern
