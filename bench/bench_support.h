#pragma once

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#endif

namespace quillfern::bench {

#ifdef Q_OS_WIN
// Peak and current working set of this process, in MiB: what Windows calls resident.
inline double peak_rss_mib() {
    PROCESS_MEMORY_COUNTERS counters{};
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakWorkingSetSize / 1048576.0 : 0;
}

inline double current_rss_mib() {
    PROCESS_MEMORY_COUNTERS counters{};
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize / 1048576.0 : 0;
}
#else
// Peak resident set size of this process, in MiB (VmHWM).
inline double peak_rss_mib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = status.readAll();
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

inline double current_rss_mib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
#endif

// A command run through the small launcher measure_child (whose figures are the command's own):
// wall time, peak RSS and exit status (-1 when the launcher failed).
struct ChildRun {
    double seconds = 0;
    double peak_mib = 0;
    int status = -1;
};
inline ChildRun measure_child(const QString& launcher, const QStringList& command) {
    QProcess process;
    process.start(launcher, command);
    ChildRun run;
    if (!process.waitForFinished(120000)) return run;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3) return run;
    run.seconds = fields[0].toDouble();
    run.peak_mib = fields[1].toDouble() / 1024.0;
    run.status = fields[2].toInt();
    return run;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One result row: "name<TAB>value<TAB>unit<TAB>note", collected by bench/run into a table.
inline void report(const QByteArray& name, double value, const char* unit, const QString& note = {}) {
    std::printf("RESULT\t%s\t%.2f\t%s\t%s\n", name.constData(), value, unit, qPrintable(note));
    std::fflush(stdout);
}

// A result whose target is not one number (a ratio to a figure measured beside it, say): whether it
// was met, and the target as the note says it.
inline void report_met(const QByteArray& name, double value, const char* unit, bool met, const QString& target) {
    report(name, value, unit, QStringLiteral("target %1: %2").arg(target, met ? QStringLiteral("met") : QStringLiteral("NOT met")));
}

// A result with its limit: the note says "target <= LIMIT, NOTE: met" (or "NOT met").
// `AtLeast`: the limit is a floor (a throughput), not a ceiling.
enum class Bound { AtMost, AtLeast };
inline void report_target(const QByteArray& name, double value, const char* unit, double limit, const QString& note = {},
                          Bound bound = Bound::AtMost) {
    const bool at_most = bound == Bound::AtMost;
    QString target = QStringLiteral("%1 %2").arg(at_most ? "<=" : ">=", QString::number(limit));
    if (!note.isEmpty()) target += QStringLiteral(", ") + note;
    report_met(name, value, unit, at_most ? value <= limit : value >= limit, target);
}

}  // namespace quillfern::bench

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

namespace quillfern::bench {

// A private home with a settings file pointing at `server`.
inline void private_home(const QTemporaryDir& home, const QString& server) {
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QDir().mkpath(home.filePath(QStringLiteral("config/Quillfern")));
    QFile settings(home.filePath(QStringLiteral("config/Quillfern/settings.json")));
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral("{\n  \"server_base_url\": \"%1\",\n  \"download_dir\": \"%2\",\n  \"api_key\": \"\"\n}")
                       .arg(server, home.filePath(QStringLiteral("downloads")))
                       .toUtf8());
}

// The catalogue server from the build's bin folder.
class Server {
public:
    Server(const QString& bin_dir, const QString& data_dir) {
        process_.start(QDir(bin_dir).filePath(QStringLiteral("catalogue-server")),
                       {QStringLiteral("--data"), data_dir, QStringLiteral("--port"), QStringLiteral("0")});
        process_.waitForStarted();
        QByteArray line;
        while (!line.contains('\n') && process_.waitForReadyRead(10000)) line += process_.readAllStandardOutput();
        port_ = line.mid(10).trimmed().toUInt();
    }
    ~Server() {
        process_.kill();
        process_.waitForFinished();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    QProcess process_;
    unsigned port_ = 0;
};

// Measures the longest time the UI thread went without running its event loop; and, of such
// gaps, the most processor time the thread itself spent in one (on a loaded machine a gap also
// holds the time the thread waited for a processor).
class StallMonitor : public QObject {
public:
    StallMonitor() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = thread_cpu_ns();
            if (last_ > 0) {
                longest_ = std::max(longest_, now - last_);
                longest_cpu_ = std::max(longest_cpu_, cpu - last_cpu_);
            }
            last_ = now;
            last_cpu_ = cpu;
        });
        clock_.start();
        timer_.start();
    }
    void reset() {
        longest_ = 0;
        longest_cpu_ = 0;
        last_ = 0;
    }
    // Counts from now: work done before the next tick counts as a stall.
    void restart() {
        longest_ = 0;
        longest_cpu_ = 0;
        last_ = clock_.nsecsElapsed();
        last_cpu_ = thread_cpu_ns();
    }
    double longest_ms() const { return longest_ / 1e6; }
    double longest_cpu_ms() const { return longest_cpu_ / 1e6; }

private:
    static qint64 thread_cpu_ns() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1000000000LL + t.tv_nsec;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 last_cpu_ = 0;
    qint64 longest_ = 0;
    qint64 longest_cpu_ = 0;
};

}  // namespace quillfern::bench

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

namespace quillfern::bench {

// Benchmarks run unattended: any dialog is reported on stderr and closed.
class DialogCloser : public QObject {
public:
    DialogCloser() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, this, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            QStringList texts;
            for (QLabel* label : dialog->findChildren<QLabel*>()) texts.append(label->text());
            std::fprintf(stderr, "dialog closed: %s: %s\n", qPrintable(dialog->windowTitle()), qPrintable(texts.join(u' ')));
            dialog->close();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

}  // namespace quillfern::bench
