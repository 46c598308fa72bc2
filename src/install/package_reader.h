#pragma once

#include "install/package_archive.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace quillfern {

// What a HAP or HSP says about itself in its module.json.
struct PackageInfo {
    QString path;  // absolute, native separators
    QString file_name;
    qint64 size = 0;
    QString bundle_name;
    QString version_name;
    qint64 version_code = 0;
    QString module_name;
    QString module_type;  // "entry", "feature" or "shared"
    QString main_element;
    bool is_hsp() const { return module_type == u"shared"; }
    // "HAP" or "HSP", as the job's lines name packages.
    QString kind() const { return is_hsp() ? QStringLiteral("HSP") : QStringLiteral("HAP"); }
};

struct PackageRead {
    std::optional<PackageInfo> package;
    QString error;  // why it cannot be installed, naming the file
};

// What in a local path hdc cannot be given, as a message names it ("双引号（\"）", "控制字符（U+000A）"),
// or nothing. hdc splits `file send`'s command line again at double quotes and drops them (the
// path loses the remote path after it, or names another file), and a control character would
// break the log line and the dialog that name the file.
std::optional<QString> hdc_refused_character(const QString& path);

// Reads a HAP/HSP's module.json straight from the archive; nothing is unpacked to disk. A path
// hdc cannot take (a double quote, a control character) is refused first.
PackageRead read_package(const QString& path);

// What a module.json says, checked as for a package file named `name` (its suffix tells a HAP
// from an HSP); the package's path and size are left empty.
PackageRead read_module_description(const QByteArray& module_json, const QString& name);

// The packages of one install: exactly one entry HAP, any feature HAPs and HSPs, one bundle.
struct PackageSet {
    std::vector<PackageInfo> packages;  // the HSPs, then the entry HAP, then the feature HAPs
    const PackageInfo& entry() const;
    QString bundle_name() const { return entry().bundle_name; }
    QString version_name() const { return entry().version_name; }
    qint64 version_code() const { return entry().version_code; }
};

struct PackageSetRead {
    std::optional<PackageSet> set;
    QString error;
};

// Files and folders (their .hap/.hsp files, not searched further down) as one install.
PackageSetRead read_package_set(const QStringList& paths);

// `text` with each control character (C0, C1, DEL, the line and paragraph separators) written
// as \uXXXX, so that a file name or a package's text never breaks the line that shows it.
QString escape_controls(const QString& text);

// The device folder for a bundle's packages.
QString local_deploy_path(const QString& bundle_name);

// "1.2 MB"-style sizes for the confirmation and the command line.
QString package_size_text(qint64 bytes);

}  // namespace quillfern
