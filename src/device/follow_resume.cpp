#include "device/follow_resume.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace quillfern {
namespace {

// How many of the last lines shown are remembered: more than a replay's out-of-order stretch,
// few enough to cost nothing.
constexpr size_t kRemembered = 4096;
// Replayed lines stamped after every remembered one before the replay is taken as over (lines
// arriving a little out of their stamps' order still meet their twins).
constexpr int kPastNewestToEnd = 256;
constexpr qint64 kMsPerMonth = 31LL * 24 * 3600 * 1000;

int digits(QByteArrayView text, qsizetype at, qsizetype count, bool& ok) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') ok = false;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<qint64> log_stamp(QByteArrayView t) {
    // "MM-DD HH:MM:SS.mmm"
    if (t.size() != 18 || t[2] != '-' || t[5] != ' ' || t[8] != ':' || t[11] != ':' || t[14] != '.') return std::nullopt;
    bool ok = true;
    const qint64 month = digits(t, 0, 2, ok), day = digits(t, 3, 2, ok), hour = digits(t, 6, 2, ok), minute = digits(t, 9, 2, ok),
                 second = digits(t, 12, 2, ok), ms = digits(t, 15, 3, ok);
    if (!ok) return std::nullopt;
    return ((((month * 31 + day) * 24 + hour) * 60 + minute) * 60 + second) * 1000 + ms;
}

int compare_log_stamps(qint64 a, qint64 b) {
    if (a == b) return 0;
    // More than half a year apart: the stamps lie on both sides of a new year.
    if (std::abs(a - b) > 6 * kMsPerMonth) return a > b ? -1 : 1;
    return a < b ? -1 : 1;
}

void FollowResume::reset() {
    recent_.clear();
    replaying_ = false;
    to_meet_.clear();
}

void FollowResume::resume() {
    to_meet_.clear();
    oldest_recent_.reset();
    past_newest_ = 0;
    bool any_stamp = false;
    for (const Shown& shown : recent_) {
        ++to_meet_[shown.hash];
        const std::optional<qint64> stamp = shown.stamped ? log_stamp(QByteArrayView(shown.stamp.data(), shown.stamp.size())) : std::nullopt;
        if (!stamp) continue;
        if (!oldest_recent_ || compare_log_stamps(*stamp, *oldest_recent_) < 0) oldest_recent_ = stamp;
        if (!any_stamp || compare_log_stamps(*stamp, newest_shown_) > 0) newest_shown_ = *stamp;
        any_stamp = true;
    }
    replaying_ = !recent_.empty();
}

void FollowResume::note(size_t hash, const LogEntry& entry) {
    Shown shown{hash, {}, false};
    const QByteArrayView time = entry.time();
    if (time.size() == static_cast<qsizetype>(shown.stamp.size())) {
        std::memcpy(shown.stamp.data(), time.data(), shown.stamp.size());
        shown.stamped = true;
    }
    if (recent_.size() >= kRemembered) recent_.pop_front();
    recent_.push_back(shown);
}

bool FollowResume::admit(const LogEntry& entry) {
    if (entry.kind == LogEntry::Kind::Notice) return true;
    const size_t hash = std::hash<std::string_view>{}(std::string_view(entry.utf8.constData(), static_cast<size_t>(entry.utf8.size())));
    if (replaying_) {
        const std::optional<qint64> stamp = entry.kind == LogEntry::Kind::Device ? log_stamp(entry.time()) : std::nullopt;
        const auto twin = to_meet_.find(hash);
        if (twin != to_meet_.end()) {
            if (--twin->second == 0) to_meet_.erase(twin);
            if (to_meet_.empty()) replaying_ = false;
            return false;
        }
        // Shown before the lines remembered were.
        if (stamp && oldest_recent_ && compare_log_stamps(*stamp, *oldest_recent_) < 0) return false;
        if (stamp && compare_log_stamps(*stamp, newest_shown_) > 0 && ++past_newest_ >= kPastNewestToEnd) {
            replaying_ = false;
            to_meet_.clear();
        }
    }
    note(hash, entry);
    return true;
}

}  // namespace quillfern
