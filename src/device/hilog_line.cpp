#include "device/hilog_line.h"

#include <QtCore/QStringList>

#include <climits>
#include <cstring>

#include <algorithm>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillfern {
namespace {

LogLevel level_of(char c) {
    switch (c) {
        case 'D': return LogLevel::Debug;
        case 'I': return LogLevel::Info;
        case 'W': return LogLevel::Warn;
        case 'E': return LogLevel::Error;
        case 'F': return LogLevel::Fatal;
        default: return LogLevel::None;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips blanks from `i`; returns where the next field starts.
qsizetype skip_blanks(QByteArrayView text, qsizetype i) {
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
}

// A run of digits from `i` (its value into `value`); its end, or -1 when none is there or it
// does not end in a blank.
qsizetype number_end(QByteArrayView text, qsizetype i, qint32& value) {
    const qsizetype start = i;
    value = 0;
    // Nine digits at most: a longer run is no PID (and would not fit).
    while (i < text.size() && is_digit(text[i]) && i - start < 9) value = value * 10 + (text[i++] - '0');
    if (i == start || i - start > 9 || i >= text.size() || text[i] != ' ') return -1;
    return i;
}

// The first ": " from `from`.
qsizetype find_separator(QByteArrayView text, qsizetype from) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin + from; p < end;) {
        const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
        if (!colon || colon + 1 >= end) return -1;
        if (colon[1] == ' ') return colon - begin;
        p = colon + 1;
    }
    return -1;
}

// Whether the text is ASCII only, eight bytes at a time.
bool is_ascii(QByteArrayView text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    quint64 high = 0;
    for (; end - p >= 8; p += 8) {
        quint64 x;
        std::memcpy(&x, p, sizeof x);
        high |= x;
    }
    for (; p < end; ++p) high |= static_cast<uchar>(*p);
    return (high & 0x8080808080808080ULL) == 0;
}

// A line as the device sent it, made fit to show: the CR of a CR LF dropped, bad or cut-off
// UTF-8 sequences (a line cut in the middle of a character) as U+FFFD. Most lines are ASCII or
// valid UTF-8 as they came, and are kept as they are.
void make_showable(QByteArray& bytes) {
    if (bytes.endsWith('\r')) bytes.chop(1);
    if (!is_ascii(bytes) && !QByteArrayView(bytes).isValidUtf8()) bytes = QString::fromUtf8(bytes).toUtf8();
}

// Whether no line of a text of whole lines is empty, longer than `max` or ends in CR (a CR
// anywhere sends the text the slow way, which keeps one inside a line).
bool as_they_come(QByteArrayView lines, qsizetype max) {
    if (lines.isEmpty()) return true;
    if (lines.front() == '\n') return false;  // an empty first line
    const char* p = lines.data();
    const char* const end = p + lines.size();
#ifdef __SSE2__
    // No line can be too long in a text this short: sixteen bytes at a time, an LF right after
    // an LF is an empty line.
    if (lines.size() <= max) {
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        unsigned after_lf = 0;  // the previous sixteen bytes ended in LF
        for (; end - p >= 16; p += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr)) || (lfs & ((lfs << 1) | after_lf))) return false;
            after_lf = lfs >> 15;
        }
        for (bool previous_lf = after_lf; p < end; previous_lf = *p++ == '\n') {
            if (*p == '\r' || (*p == '\n' && previous_lf)) return false;
        }
        return true;
    }
#endif
    bool fine = true;
    for_each_line(lines, [&](QByteArrayView line) {
        if (line.isEmpty() || line.size() > max || line.back() == '\r') fine = false;
    });
    return fine;
}

}  // namespace

QChar level_letter(LogLevel level) {
    static constexpr char16_t kLetters[] = u" DIWEF";
    return QChar(kLetters[static_cast<int>(level)]);
}

std::optional<LevelMask> parse_level_list(const QString& text) {
    LevelMask levels = 0;
    for (const QChar c : text) {
        if (c == u',' || c == u' ') continue;
        const LogLevel level = c.unicode() < 0x80 ? level_of(static_cast<char>(c.toUpper().unicode())) : LogLevel::None;
        if (level == LogLevel::None) return std::nullopt;
        levels |= level_bit(level);
    }
    if (levels == 0) return std::nullopt;
    return levels;
}

QString level_list(LevelMask levels) {
    QStringList letters;
    for (LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warn, LogLevel::Error, LogLevel::Fatal}) {
        if (levels & level_bit(level)) letters.append(level_letter(level));
    }
    return letters.join(u',');
}

QByteArrayView LogEntry::time() const { return kind == Kind::Device ? QByteArrayView(utf8).first(time_length_) : QByteArrayView(); }

QByteArrayView LogEntry::source() const {
    return kind == Kind::Device ? QByteArrayView(utf8).sliced(source_at_, source_end_ - source_at_) : QByteArrayView();
}

QByteArrayView LogEntry::domain() const {
    if (kind != Kind::Device) return {};
    const qsizetype end = process_at_ >= 0 ? process_at_ - 1 : tag_at_ - 1;
    return QByteArrayView(utf8).sliced(source_at_, std::max<qsizetype>(end - source_at_, 0));
}

QByteArrayView LogEntry::process() const {
    if (kind != Kind::Device || process_at_ < 0) return {};
    return QByteArrayView(utf8).sliced(process_at_, tag_at_ - 1 - process_at_);
}

QByteArrayView LogEntry::tag() const {
    return kind == Kind::Device ? QByteArrayView(utf8).sliced(tag_at_, source_end_ - tag_at_) : QByteArrayView();
}

QByteArrayView LogEntry::message() const {
    if (kind != Kind::Device) return utf8;
    return QByteArrayView(utf8).sliced(std::min<qsizetype>(message_at_, utf8.size()));
}

void LogEntry::cut_to(qsizetype bytes) {
    if (utf8.size() <= bytes) return;
    qsizetype end = std::max<qsizetype>(bytes, 0);
    // Back to the first byte of the character that does not fit.
    while (end > 0 && (static_cast<uchar>(utf8[end]) & 0xC0) == 0x80) --end;
    if (full_size < 0) full_size = static_cast<qint32>(std::min<qsizetype>(utf8.size(), INT_MAX));
    utf8.truncate(end);
    // The fields past the cut are gone; a header cut through is no longer one.
    if (kind == Kind::Device && end < message_at_) {
        kind = Kind::Unparsed;
        level = LogLevel::None;
        pid = tid = -1;
    }
}

LogEntry LogEntry::notice(const QString& text) {
    LogEntry entry;
    entry.utf8 = text.toUtf8();
    entry.kind = Kind::Notice;
    return entry;
}

LogEntry parse_hilog_line(QByteArray line) {
    LogEntry entry;
    entry.utf8 = std::move(line);
    const QByteArrayView text(entry.utf8);
    // "MM-DD HH:MM:SS.mmm": the date and the time, each one field.
    static constexpr char kShape[] = "00-00 00:00:00.000";
    constexpr qsizetype kTimeLength = 18;
    if (text.size() < kTimeLength + 1) return entry;
    for (qsizetype i = 0; i < kTimeLength; ++i) {
        if (kShape[i] == '0' ? !is_digit(text[i]) : text[i] != kShape[i]) return entry;
    }
    qsizetype i = skip_blanks(text, kTimeLength);
    if (i == kTimeLength) return entry;
    qint32 pid = 0;
    const qsizetype pid_end = number_end(text, i, pid);
    if (pid_end < 0) return entry;
    i = skip_blanks(text, pid_end);
    qint32 tid = 0;
    const qsizetype tid_end = number_end(text, i, tid);
    if (tid_end < 0) return entry;
    i = skip_blanks(text, tid_end);
    if (i + 2 >= text.size() || text[i + 1] != ' ') return entry;
    const LogLevel level = level_of(text[i]);
    if (level == LogLevel::None) return entry;
    const qsizetype source_at = i + 2;
    // The source ends at the first ": " after it: tags hold "::" and process names ":", never ": ".
    const qsizetype colon = find_separator(text, source_at);
    if (colon < 0) return entry;
    const QByteArrayView source = text.sliced(source_at, colon - source_at);
    const qsizetype first_slash = source.indexOf('/');
    if (first_slash < 0) return entry;
    const qsizetype second_slash = source.indexOf('/', first_slash + 1);
    entry.kind = LogEntry::Kind::Device;
    entry.level = level;
    entry.pid = pid;
    entry.tid = tid;
    entry.time_length_ = static_cast<qint32>(kTimeLength);
    entry.source_at_ = static_cast<qint32>(source_at);
    entry.source_end_ = static_cast<qint32>(colon);
    if (second_slash >= 0) {
        entry.process_at_ = static_cast<qint32>(source_at + first_slash + 1);
        entry.tag_at_ = static_cast<qint32>(source_at + second_slash + 1);
    } else {
        entry.tag_at_ = static_cast<qint32>(source_at + first_slash + 1);
    }
    entry.message_at_ = static_cast<qint32>(colon + 2);
    return entry;
}

LogEntry parse_hilog_line(QStringView line) { return parse_hilog_line(line.toUtf8()); }

LogEntry decode_hilog_line(QByteArray bytes) {
    make_showable(bytes);
    return parse_hilog_line(std::move(bytes));
}

void LineSplitter::feed(QByteArrayView chunk, const Text& text) {
    // First the end of a line an earlier chunk began (cut where it grows past the bound).
    while (!pending_.isEmpty()) {
        const qsizetype end = chunk.indexOf('\n');
        const qsizetype room = max_ - pending_.size();
        if (end >= 0 && end <= room) {
            pending_.append(chunk.first(end));
            chunk = chunk.sliced(end + 1);
            one_line(pending_, text);
            pending_.clear();
            break;
        }
        if (chunk.size() <= room) {
            pending_.append(chunk);
            return;
        }
        pending_.append(chunk.first(room));
        chunk = chunk.sliced(room);
        one_line(pending_, text);
        pending_.clear();
    }
    const qsizetype last = chunk.lastIndexOf('\n');
    if (last >= 0) {
        whole_lines(chunk.first(last + 1), text);
        chunk = chunk.sliced(last + 1);
    }
    // The start of a line that a later chunk ends.
    while (chunk.size() > max_) {
        one_line(chunk.first(max_), text);
        chunk = chunk.sliced(max_);
    }
    pending_ = chunk.toByteArray();
}

void LineSplitter::finish(const Text& text) {
    if (!pending_.isEmpty()) one_line(pending_, text);
    pending_.clear();
}

void LineSplitter::whole_lines(QByteArrayView lines, const Text& text) {
    if (as_they_come(lines, max_) && lines.isValidUtf8()) return text(lines);
    decoded_.clear();
    for_each_line(lines, [&](QByteArrayView line) {
        for (; line.size() > max_; line = line.sliced(max_)) append_decoded(line.first(max_));
        append_decoded(line);
    });
    if (!decoded_.isEmpty()) text(decoded_);
}

void LineSplitter::one_line(QByteArrayView line, const Text& text) {
    decoded_.clear();
    append_decoded(line);
    if (!decoded_.isEmpty()) text(decoded_);
}

void LineSplitter::append_decoded(QByteArrayView line) {
    QByteArray bytes = line.toByteArray();
    make_showable(bytes);
    if (bytes.isEmpty()) return;
    decoded_ += bytes;
    decoded_ += '\n';
}

}  // namespace quillfern
