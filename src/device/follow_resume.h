#pragma once

#include "device/hilog_line.h"

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <optional>
#include <unordered_map>

namespace quillfern {

// hilog started again for a process it followed before prints that process's whole buffer
// first: the lines already shown and, among and after them, those logged while no hilog ran
// (the buffer's order is the order lines arrived, and their stamps may be a little out of it).
// This tells the first from the second, so that a restarted follow shows every line once.
//
// It remembers the last lines shown (text and stamp). In the replay a line that is one of them
// is skipped; a line stamped before the oldest of them was shown before they were; any other
// line is new. A program's own notices always pass.
class FollowResume final {
public:
    // How much of the last lines shown is remembered: more than a replay's out-of-order stretch,
    // little enough to cost nothing.
    static constexpr qsizetype kRememberedLines = 4096;
    static constexpr qsizetype kRememberedBytes = 1024 * 1024;

    // Whether a line is new; noted as shown when it is.
    bool admit(const LogEntry& entry);
    // The new lines of a text of whole lines (as LineSplitter gives them), noted as shown:
    // outside a replay the text itself, nothing copied; in one, the new lines copied to `kept`.
    QByteArrayView admit(QByteArrayView text, QByteArray& kept);
    // The next lines come from a hilog started again for the same process.
    void resume();
    // Another process: nothing it shows was shown before.
    void reset();

private:
    void note(QByteArrayView lines);
    // The last lines shown (at most kRememberedLines), oldest first, each ended by LF.
    QByteArray recent_lines() const;

    // The last bytes of the lines shown, as they came, in a ring (most follows never restart,
    // so a line is only read when a replay starts).
    QByteArray shown_;
    qsizetype shown_end_ = 0;  // where the next byte goes
    bool wrapped_ = false;     // the ring is full: its oldest byte is at shown_end_
    bool replaying_ = false;
    std::unordered_map<size_t, int> to_meet_;  // while replaying: recent lines not met again yet
    std::optional<qint64> oldest_recent_;      // the earliest stamp among them
    qint64 newest_shown_ = 0;
    int past_newest_ = 0;                      // replayed lines stamped after every recent one
};

// hilog's "MM-DD HH:MM:SS.mmm" as a number that grows with the time within a year; nothing for
// another text. The year is not in the stamp: compare two with compare_log_stamps.
std::optional<qint64> log_stamp(QByteArrayView time);
// Negative when `a` is earlier. A December stamp is earlier than a January one (a new year lies
// between them).
int compare_log_stamps(qint64 a, qint64 b);

}  // namespace quillfern
