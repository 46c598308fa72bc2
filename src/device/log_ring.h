#pragma once

#include "device/hilog_line.h"

#include <QtCore/QtGlobal>

#include <deque>
#include <memory>
#include <vector>

namespace quillfern {

// The default of "the last N lines" a log view keeps (the settings' log_ring_lines).
constexpr qsizetype kDefaultLogRingLines = 200000;
// What the settings accept for it.
constexpr qsizetype kMinLogRingLines = 1000;
constexpr qsizetype kMaxLogRingLines = 5000000;
// The text a log view keeps at most, whatever the lines: about 400,000 lines of a chatty app.
constexpr qsizetype kDefaultLogRingBytes = 64 * 1024 * 1024;
// A line longer than this is kept cut, with its length (hilog's own lines end at 4096 bytes of
// message; longer ones are no app's log line and would cost their whole length in every view).
constexpr qsizetype kKeptLineBytes = 8 * 1024;

// The last lines of a log, oldest first: at most `capacity` lines and `byte_capacity` bytes of
// their text; appending beyond either drops the oldest, so memory stays bounded however long a
// follow runs and however long its lines. Lines longer than kKeptLineBytes are kept cut.
//
// The text is packed into large blocks with a small record per line, so a line costs little more
// than its text (a few dozen bytes of record), and dropping the oldest frees whole blocks.
// Not thread-safe: its owner (the window's UI thread) appends the batches a follow delivers.
class LogRing final {
public:
    explicit LogRing(qsizetype capacity = kDefaultLogRingLines, qsizetype byte_capacity = kDefaultLogRingBytes);
    ~LogRing();
    LogRing(LogRing&&) noexcept;
    LogRing& operator=(LogRing&&) noexcept;

    void append(const LogEntry& entry);
    void append(std::vector<LogEntry>&& batch);
    // Every line of `other`, oldest first; `other` is emptied.
    void take_all(LogRing& other);
    void clear();

    qsizetype size() const { return static_cast<qsizetype>(records_.size()); }
    qsizetype capacity() const { return capacity_; }
    qsizetype byte_capacity() const { return byte_capacity_; }
    // The text kept, in bytes.
    qint64 bytes() const { return bytes_; }
    // A smaller limit drops the oldest lines at once.
    void set_capacity(qsizetype capacity);
    // 0 is the oldest line kept. The entry's text points into the ring: it is valid until the
    // ring drops that line or is cleared.
    LogEntry at(qsizetype i) const;
    // Every line ever appended since the last clear(), kept or dropped: a view that remembers
    // how many it has seen knows from it how many were dropped meanwhile.
    quint64 appended() const { return appended_; }
    quint64 dropped() const { return appended_ - static_cast<quint64>(size()); }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        qsizetype capacity = 0;
        qsizetype used = 0;
        qsizetype lines = 0;  // lines of the ring whose text is here
    };
    // A line's fields, offsets in its text (which fit in 16 bits: lines are kept cut).
    struct Record {
        const char* text;
        Block* block;
        quint32 size;
        qint32 full_size;
        qint32 pid;
        qint32 tid;
        quint16 device;
        quint16 source_at, process_at, tag_at, source_end, message_at;
        LogEntry::Kind kind;
        LogLevel level;
    };
    void drop_oldest();
    void trim();

    std::deque<Block> blocks_;
    std::deque<Record> records_;
    qsizetype capacity_;
    qsizetype byte_capacity_;
    qint64 bytes_ = 0;
    quint64 appended_ = 0;
};

}  // namespace quillfern
