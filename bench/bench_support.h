#pragma once

#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTextStream>

#include <cstdio>

namespace quillfern::bench {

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

// One result row: "name<TAB>value<TAB>unit<TAB>note", collected by bench/run into a table.
inline void report(const char* name, double value, const char* unit, const QString& note = {}) {
    std::printf("RESULT\t%s\t%.2f\t%s\t%s\n", name, value, unit, qPrintable(note));
    std::fflush(stdout);
}

}  // namespace quillfern::bench
