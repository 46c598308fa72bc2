#include "device/hilog_line.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <utility>

namespace quillfern {
namespace {

LogLevel level_of(QChar c) {
    switch (c.unicode()) {
        case u'D': return LogLevel::Debug;
        case u'I': return LogLevel::Info;
        case u'W': return LogLevel::Warn;
        case u'E': return LogLevel::Error;
        case u'F': return LogLevel::Fatal;
        default: return LogLevel::None;
    }
}

bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// Skips blanks from `i`; returns where the next field starts.
qsizetype skip_blanks(QStringView text, qsizetype i) {
    while (i < text.size() && text[i] == u' ') ++i;
    return i;
}

// A run of digits from `i`; its end, or -1 when none is there or it does not end in a blank.
qsizetype number_end(QStringView text, qsizetype i) {
    const qsizetype start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == start || i - start > 9 || i >= text.size() || text[i] != u' ') return -1;
    return i;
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
        const LogLevel level = level_of(c.toUpper());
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

QStringView LogEntry::time() const { return kind == Kind::Device ? QStringView(text).left(time_length_) : QStringView(); }

QStringView LogEntry::source() const {
    return kind == Kind::Device ? QStringView(text).mid(source_at_, source_end_ - source_at_) : QStringView();
}

QStringView LogEntry::domain() const {
    if (kind != Kind::Device) return {};
    const qsizetype end = process_at_ >= 0 ? process_at_ - 1 : tag_at_ - 1;
    return QStringView(text).mid(source_at_, std::max<qsizetype>(end - source_at_, 0));
}

QStringView LogEntry::process() const {
    if (kind != Kind::Device || process_at_ < 0) return {};
    return QStringView(text).mid(process_at_, tag_at_ - 1 - process_at_);
}

QStringView LogEntry::tag() const {
    return kind == Kind::Device ? QStringView(text).mid(tag_at_, source_end_ - tag_at_) : QStringView();
}

QStringView LogEntry::message() const { return kind == Kind::Device ? QStringView(text).mid(message_at_) : QStringView(text); }

LogEntry LogEntry::notice(const QString& text) {
    LogEntry entry;
    entry.text = text;
    entry.kind = Kind::Notice;
    return entry;
}

LogEntry parse_hilog_line(QString line) {
    LogEntry entry;
    entry.text = std::move(line);
    const QStringView text(entry.text);
    // "MM-DD HH:MM:SS.mmm": the date and the time, each one field.
    static constexpr char16_t kShape[] = u"00-00 00:00:00.000";
    constexpr qsizetype kTimeLength = 18;
    if (text.size() < kTimeLength + 1) return entry;
    for (qsizetype i = 0; i < kTimeLength; ++i) {
        if (kShape[i] == u'0' ? !is_digit(text[i]) : text[i] != QChar(kShape[i])) return entry;
    }
    qsizetype i = skip_blanks(text, kTimeLength);
    if (i == kTimeLength) return entry;
    const qsizetype pid_end = number_end(text, i);
    if (pid_end < 0) return entry;
    const qint32 pid = text.mid(i, pid_end - i).toInt();
    i = skip_blanks(text, pid_end);
    const qsizetype tid_end = number_end(text, i);
    if (tid_end < 0) return entry;
    const qint32 tid = text.mid(i, tid_end - i).toInt();
    i = skip_blanks(text, tid_end);
    if (i + 2 >= text.size() || text[i + 1] != u' ') return entry;
    const LogLevel level = level_of(text[i]);
    if (level == LogLevel::None) return entry;
    const qsizetype source_at = i + 2;
    // The source ends at the first ": " after it: tags hold "::" and process names ":", never ": ".
    const qsizetype colon = text.indexOf(u": ", source_at);
    const qsizetype first_slash = text.indexOf(u'/', source_at);
    if (colon < 0 || first_slash < 0 || first_slash > colon) return entry;
    const qsizetype second_slash = text.indexOf(u'/', first_slash + 1);
    entry.kind = LogEntry::Kind::Device;
    entry.level = level;
    entry.pid = pid;
    entry.tid = tid;
    entry.time_length_ = static_cast<qint32>(kTimeLength);
    entry.source_at_ = static_cast<qint32>(source_at);
    entry.source_end_ = static_cast<qint32>(colon);
    if (second_slash >= 0 && second_slash < colon) {
        entry.process_at_ = static_cast<qint32>(first_slash + 1);
        entry.tag_at_ = static_cast<qint32>(second_slash + 1);
    } else {
        entry.tag_at_ = static_cast<qint32>(first_slash + 1);
    }
    entry.message_at_ = static_cast<qint32>(colon + 2);
    return entry;
}

LogEntry decode_hilog_line(QByteArrayView bytes) {
    if (bytes.endsWith('\r')) bytes.chop(1);
    return parse_hilog_line(QString::fromUtf8(bytes));
}

void LineSplitter::feed(QByteArrayView chunk, std::vector<QByteArray>& lines) {
    while (!chunk.isEmpty()) {
        const qsizetype end = chunk.indexOf('\n');
        const qsizetype room = max_ - pending_.size();
        if (end < 0 || end > room) {
            if (chunk.size() <= room) {
                pending_.append(chunk);
                return;
            }
            // Too long for one line: cut it where the room ends.
            pending_.append(chunk.first(room));
            lines.push_back(std::exchange(pending_, {}));
            chunk = chunk.sliced(room);
            continue;
        }
        if (pending_.isEmpty()) {
            lines.push_back(chunk.first(end).toByteArray());
        } else {
            pending_.append(chunk.first(end));
            lines.push_back(std::exchange(pending_, {}));
        }
        chunk = chunk.sliced(end + 1);
    }
}

QByteArray LineSplitter::finish() { return std::exchange(pending_, {}); }

bool LogFilter::accepts(const LogEntry& entry) const {
    if (entry.kind == LogEntry::Kind::Notice) return true;
    if (entry.level != LogLevel::None && !(levels & level_bit(entry.level))) return false;
    return text.isEmpty() || entry.text.contains(text, Qt::CaseInsensitive);
}

}  // namespace quillfern
