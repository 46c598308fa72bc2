#pragma once

#include <QtCore/QStringList>

namespace quillfern {

// One word for a POSIX shell: bare when made only of [A-Za-z0-9+,-./:=_], else single-quoted
// with each ' written as '\''. The empty text becomes ''.
QString shell_quote(const QString& value);

// A device-shell command for hdc: `shell` and ONE argument holding the whole command line.
// hdc would wrap each argument that holds a blank in double quotes, where the device shell
// still expands $(...) and backquotes; as one argument, the device sees exactly these words.
// `words` are already quoted where they came from outside.
QStringList device_shell(const QStringList& words);

}  // namespace quillfern
