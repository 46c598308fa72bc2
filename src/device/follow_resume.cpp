#include "device/follow_resume.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace quillfern {
namespace {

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

size_t text_hash(QByteArrayView text) { return std::hash<std::string_view>{}(std::string_view(text.data(), static_cast<size_t>(text.size()))); }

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
    shown_end_ = 0;
    wrapped_ = false;
    replaying_ = false;
    to_meet_.clear();
}

void FollowResume::note(QByteArrayView lines) {
    if (lines.isEmpty()) return;
    if (shown_.isEmpty()) shown_.resize(kRememberedBytes);
    if (lines.size() >= kRememberedBytes) lines = lines.last(kRememberedBytes);
    const qsizetype first = std::min(lines.size(), kRememberedBytes - shown_end_);
    std::memcpy(shown_.data() + shown_end_, lines.data(), static_cast<size_t>(first));
    std::memcpy(shown_.data(), lines.data() + first, static_cast<size_t>(lines.size() - first));
    if (shown_end_ + lines.size() >= kRememberedBytes) wrapped_ = true;
    shown_end_ = (shown_end_ + lines.size()) % kRememberedBytes;
}

QByteArray FollowResume::recent_lines() const {
    QByteArray all = wrapped_ ? shown_.sliced(shown_end_) + shown_.first(shown_end_) : shown_.first(shown_end_);
    // A full ring begins in the middle of a line.
    if (wrapped_) all.remove(0, all.indexOf('\n') + 1);
    if (all.isEmpty()) return all;
    qsizetype from = all.size() - 1;  // the LF that ends the last line
    for (qsizetype lines = 0; lines < kRememberedLines; ++lines) {
        const qsizetype lf = from > 0 ? all.lastIndexOf('\n', from - 1) : -1;
        if (lf < 0) return all;
        from = lf;
    }
    return all.sliced(from + 1);
}

void FollowResume::resume() {
    to_meet_.clear();
    oldest_recent_.reset();
    past_newest_ = 0;
    bool any_stamp = false;
    const QByteArray recent = recent_lines();
    for_each_line(recent, [&](QByteArrayView line) {
        ++to_meet_[text_hash(line)];
        const LogEntry entry = view_hilog_line(line);
        const std::optional<qint64> stamp = entry.kind == LogEntry::Kind::Device ? log_stamp(entry.time()) : std::nullopt;
        if (!stamp) return;
        if (!oldest_recent_ || compare_log_stamps(*stamp, *oldest_recent_) < 0) oldest_recent_ = stamp;
        if (!any_stamp || compare_log_stamps(*stamp, newest_shown_) > 0) newest_shown_ = *stamp;
        any_stamp = true;
    });
    replaying_ = !recent.isEmpty();
}

bool FollowResume::admit(const LogEntry& entry) {
    if (entry.kind == LogEntry::Kind::Notice) return true;
    if (replaying_) {
        const std::optional<qint64> stamp = entry.kind == LogEntry::Kind::Device ? log_stamp(entry.time()) : std::nullopt;
        const auto twin = to_meet_.find(text_hash(entry.utf8));
        if (twin != to_meet_.end()) {
            if (--twin->second == 0) to_meet_.erase(twin);
            if (to_meet_.empty()) replaying_ = false;
            return false;
        }
        const qint64 at = stamp.value_or(0);
        // Shown before the lines remembered were.
        if (stamp && oldest_recent_ && compare_log_stamps(at, *oldest_recent_) < 0) return false;
        if (stamp && compare_log_stamps(at, newest_shown_) > 0 && ++past_newest_ >= kPastNewestToEnd) {
            replaying_ = false;
            to_meet_.clear();
        }
    }
    note(entry.utf8);
    note("\n");
    return true;
}

QByteArrayView FollowResume::admit(QByteArrayView text, QByteArray& kept) {
    if (!replaying_) {
        note(text);
        return text;
    }
    kept.resize(0);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && replaying_) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lf) lf = end - 1;  // a text of whole lines ends in LF
        if (admit(view_hilog_line(QByteArrayView(p, lf - p)))) kept.append(QByteArrayView(p, lf + 1 - p));
        p = lf + 1;
    }
    // The replay is over: the rest is new.
    if (p < end) {
        const QByteArrayView rest(p, end - p);
        note(rest);
        kept.append(rest);
    }
    return kept;
}

}  // namespace quillfern
