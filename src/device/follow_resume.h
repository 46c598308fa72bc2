#pragma once

#include "device/hilog_line.h"

#include <QtCore/QtGlobal>

#include <array>
#include <deque>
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
    // Whether a line is new; noted as shown when it is.
    bool admit(const LogEntry& entry);
    // The next lines come from a hilog started again for the same process.
    void resume();
    // Another process: nothing it shows was shown before.
    void reset();

private:
    // A line shown: its text's hash and its stamp as it came (read only when a replay starts:
    // most follows never restart).
    struct Shown {
        size_t hash;
        std::array<char, 18> stamp;
        bool stamped;
    };
    void note(size_t hash, const LogEntry& entry);

    std::deque<Shown> recent_;  // the last lines shown, oldest first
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
