/*
 * Puts log lines and other text on the standard streams, on Windows and elsewhere. A log message
 * is cleaned of control characters, given a time stamp and written under a mutex, so lines from
 * several threads do not mix. Progress messages, known by their prefix, take their own path, and a
 * flag remembers whether one still occupies the terminal's current row.
 */
#include "cli/console_log.h"

#include <QtCore/QTime>

#include <algorithm>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace quillfern::cli {

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

#ifdef Q_OS_WIN
namespace {

// The console behind a stream; nothing for a file, a pipe or a terminal emulator's pty.
HANDLE console_of(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for anything but a console, so the call serves as the test and the mode
    // itself is not used.
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

void prepare_terminal() {
    SetConsoleOutputCP(CP_UTF8);
    for (std::FILE* stream : {stdout, stderr}) {
        // Bytes as written: a pipe or file gets what it gets on Linux (no CR before each LF in
        // the JSON a script reads); the console is written in wide characters anyway.
        _setmode(_fileno(stream), _O_BINARY);
        DWORD mode = 0;
        if (HANDLE console = console_of(stream); console && GetConsoleMode(console, &mode)) {
            // The current mode is read first and extended, so the console's other settings stay
            // on.
            SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

void write_text(std::FILE* stream, const QByteArray& utf8) {
    if (HANDLE console = console_of(stream)) {
        // Text still in the stream's buffer has to go out first, because the console call bypasses
        // that buffer.
        std::fflush(stream);
        const QString text = QString::fromUtf8(utf8);
        const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
        for (qsizetype done = 0; done < text.size();) {
            DWORD written = 0;
            // Long text goes out in parts: 20000 units become 8192, 8192 and 3616. A call that
            // fails or writes nothing ends the loop, which would otherwise never finish.
            const DWORD part = static_cast<DWORD>(std::min<qsizetype>(text.size() - done, 8192));
            if (!WriteConsoleW(console, data + done, part, &written, nullptr) || written == 0) break;
            done += written;
        }
        return;
    }
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
    std::fflush(stream);
}
#else
void prepare_terminal() {}

void write_text(std::FILE* stream, const QByteArray& utf8) {
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
    std::fflush(stream);
}
#endif

QString printable(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Covers the control ranges below 0x20 and from 0x7f to 0x9f. A carriage return is
        // replaced as well, and "\x1b[2J" keeps its harmless "[2J".
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7f && u < 0xa0)) c = QChar(0xfffd);
    }
    return text;
}

ConsoleLog::ConsoleLog(std::FILE* stream) : stream_(stream), terminal_(is_terminal(stream)) {}

void ConsoleLog::log(const QString& message) {
    const bool progress = message.startsWith(QStringLiteral("📊 "));
    std::lock_guard lock(mutex_);
    if (progress && !terminal_) {
        // For progress at 0, 400 and 1100 ms, the first and third are written and the second is
        // dropped. The timer restarts at each written line.
        if (since_progress_.isValid() && since_progress_.elapsed() < 1000) return;
        since_progress_.start();
    }
    const QByteArray line =
        QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), printable(message)).toUtf8();
    if (progress && terminal_) {
        // The carriage return goes back to the row's start, and the escape sequence clears what a
        // longer earlier line left behind. Both are added after printable(), which would replace
        // them.
        write_text(stream_, '\r' + line + "\x1b[K");
        progress_pending_ = true;
    } else {
        // Ends a waiting progress line first, so that this message starts on a row of its own.
        write_text(stream_, (progress_pending_ ? "\n" : "") + line + '\n');
        progress_pending_ = false;
    }
}

std::function<void(const QString&)> ConsoleLog::sink() {
    // Captures this, so the log must outlive every copy of the returned function.
    return [this](const QString& line) { log(line); };
}

}  // namespace quillfern::cli
