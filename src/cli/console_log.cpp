#include "cli/console_log.h"

#include <QtCore/QTime>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace quillfern::cli {

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

QString printable(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7f && u < 0xa0)) c = QChar(0xfffd);
    }
    return text;
}

ConsoleLog::ConsoleLog(std::FILE* stream) : stream_(stream), terminal_(is_terminal(stream)) {}

void ConsoleLog::log(const QString& message) {
    const bool progress = message.startsWith(QStringLiteral("📊 "));
    std::lock_guard lock(mutex_);
    if (progress && !terminal_) {
        if (since_progress_.isValid() && since_progress_.elapsed() < 1000) return;
        since_progress_.start();
    }
    const QByteArray line =
        QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), printable(message)).toUtf8();
    if (progress && terminal_) {
        std::fprintf(stream_, "\r%s\x1b[K", line.constData());
        progress_pending_ = true;
    } else {
        if (progress_pending_) std::fputc('\n', stream_);
        progress_pending_ = false;
        std::fprintf(stream_, "%s\n", line.constData());
    }
    std::fflush(stream_);
}

std::function<void(const QString&)> ConsoleLog::sink() {
    return [this](const QString& line) { log(line); };
}

}  // namespace quillfern::cli
