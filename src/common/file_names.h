#pragma once

#include <QtCore/QString>

namespace quillfern {

// Why `name` is no name usable as one path component on every system; empty when it is one.
// Refused: empty, "." or "..", a slash, backslash or colon, a character Windows file names may
// not hold, a final dot or blank, and the device names Windows reserves. A catalogue serves
// every system, so the rule is the same on each.
QString file_name_problem(const QString& name);

// Whether two file names name one file in a folder: the usual file systems of Windows and macOS
// ignore letter case.
bool same_file_name(const QString& a, const QString& b);

}  // namespace quillfern
