#pragma once

#include "device/hilog_line.h"

#include <QtCore/QtGlobal>

#include <deque>
#include <vector>

namespace quillfern {

// The default of "the last N lines" a log view keeps (the settings' log_ring_lines).
constexpr qsizetype kDefaultLogRingLines = 200000;
// What the settings accept for it.
constexpr qsizetype kMinLogRingLines = 1000;
constexpr qsizetype kMaxLogRingLines = 5000000;

// The last `capacity` lines of a log, oldest first: appending beyond it drops the oldest, so
// memory stays bounded however long a follow runs. Not thread-safe: its owner (the window's UI
// thread, the command line's follow) appends the batches a follow delivers.
class LogRing final {
public:
    explicit LogRing(qsizetype capacity = kDefaultLogRingLines);

    void append(LogEntry entry);
    void append(std::vector<LogEntry>&& batch);
    void clear();

    qsizetype size() const { return size_; }
    qsizetype capacity() const { return capacity_; }
    // A smaller capacity drops the oldest lines at once.
    void set_capacity(qsizetype capacity);
    // 0 is the oldest line kept.
    const LogEntry& at(qsizetype i) const;
    // Every line ever appended since the last clear(), kept or dropped: a view that remembers
    // how many it has seen knows from it how many were dropped meanwhile.
    quint64 appended() const { return appended_; }
    quint64 dropped() const { return appended_ - static_cast<quint64>(size_); }

private:
    // Grows to capacity_, then is written around. In blocks: growing never moves the lines
    // already there, so no append costs a copy of the whole ring.
    std::deque<LogEntry> lines_;
    qsizetype capacity_;
    qsizetype first_ = 0;  // index of the oldest line once full
    qsizetype size_ = 0;
    quint64 appended_ = 0;
};

}  // namespace quillfern
