#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

class QIODevice;

namespace quillfern {

// Limits on what is read of an archive: a package is opened from wherever the user found it.
inline constexpr qint64 kMaxPackageEntries = 100000;
inline constexpr qint64 kMaxPackageDirectoryBytes = 32 * 1024 * 1024;
inline constexpr qint64 kMaxModuleJsonBytes = 1024 * 1024;

// module.json's bytes out of a HAP/HSP (a zip archive), or why they cannot be had, naming the
// file as `name`. The central directory is read once, front to back, a record at a time: its size
// and entry count are checked at its end record before any of it is read, so time and memory stay
// small whatever the archive claims. An archive with more than one module.json is refused: the
// device might take the other one.
struct ModuleJsonRead {
    std::optional<QByteArray> bytes;
    QString error;
};
ModuleJsonRead read_module_json(QIODevice& archive, const QString& name);

}  // namespace quillfern
