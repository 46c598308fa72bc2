#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>

#include <cstdio>
#include <functional>
#include <mutex>

namespace quillfern::cli {

// Whether a stream is a terminal (rather than a file or a pipe).
bool is_terminal(std::FILE* stream);

// Readies the program's console: on Windows, UTF-8 as its output code page and escape
// sequences on (for the progress line rewritten in place). Nothing elsewhere.
void prepare_terminal();

// Writes UTF-8 text and flushes. A Windows console gets it through the console's own
// wide-character call, so Chinese shows in cmd.exe and PowerShell whatever their code page; files
// and pipes get the bytes as they are.
void write_text(std::FILE* stream, const QByteArray& utf8);

// Text from outside (catalogue names, device output) made safe for a terminal: control
// characters, escape sequences among them, become U+FFFD; line breaks and tabs stay.
QString printable(QString text);

// The window's log lines on standard error, each with its time stamp, as they happen; any
// thread may write. Download progress is thinned out to one line a second when standard error
// is not a terminal (a CI log), and rewritten in place when it is.
class ConsoleLog final {
public:
    explicit ConsoleLog(std::FILE* stream = stderr);

    void log(const QString& message);
    std::function<void(const QString&)> sink();

private:
    std::FILE* stream_;
    bool terminal_;
    std::mutex mutex_;
    QElapsedTimer since_progress_;
    bool progress_pending_ = false;  // a rewritten progress line waits for its line end
};

}  // namespace quillfern::cli
