#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>
#include <vector>

namespace quillfern {

// hilog's levels, in its order.
enum class LogLevel : quint8 { None = 0, Debug, Info, Warn, Error, Fatal };
// A set of levels: bit (1 << level) for each.
using LevelMask = quint8;
constexpr LevelMask level_bit(LogLevel level) { return static_cast<LevelMask>(1u << static_cast<unsigned>(level)); }
constexpr LevelMask kAllLevels = level_bit(LogLevel::Debug) | level_bit(LogLevel::Info) | level_bit(LogLevel::Warn) |
                                 level_bit(LogLevel::Error) | level_bit(LogLevel::Fatal);

// 'D', 'I', 'W', 'E', 'F'; a blank for None.
QChar level_letter(LogLevel level);
// "W,E,F" (any case, commas or nothing between): the set; nothing when a letter is no level or
// the list is empty.
std::optional<LevelMask> parse_level_list(const QString& text);
// The set as hilog's -L takes it: "W,E,F", in hilog's order.
QString level_list(LevelMask levels);

// One line of the app's log: what hilog printed, read into its fields, or a line of the
// program's own about the log (the app restarted, it is not running).
//
// hilog's line: "MM-DD HH:MM:SS.mmm  PID  TID L DOMAIN/process/tag: message", PID and TID
// right-aligned (two-digit and five-digit PIDs alike), the process name may hold ':' and the tag
// "::" (so the message starts after the first ": " past the source). Older builds print
// "DOMAIN/tag". The fields are views into `text`, which is kept once.
struct LogEntry {
    enum class Kind : quint8 {
        Device,    // a hilog line in its format
        Unparsed,  // another line hilog (or the device) printed: shown as it is, level None
        Notice,    // the program's own line
    };
    QString text;  // the whole line, without its line end
    Kind kind = Kind::Unparsed;
    LogLevel level = LogLevel::None;
    qint32 pid = -1;
    qint32 tid = -1;

    QStringView time() const;     // "MM-DD HH:MM:SS.mmm"
    QStringView source() const;   // "DOMAIN/process/tag"
    QStringView domain() const;   // "A00000"
    QStringView process() const;  // empty in the older "DOMAIN/tag" form
    QStringView tag() const;
    QStringView message() const;  // for lines that are no hilog line: the whole text

    static LogEntry notice(const QString& text);

private:
    friend LogEntry parse_hilog_line(QString line);
    qint32 time_length_ = 0;
    qint32 source_at_ = 0;
    qint32 process_at_ = -1;  // -1: no process part
    qint32 tag_at_ = 0;
    qint32 source_end_ = 0;
    qint32 message_at_ = 0;
};

// Reads one line (without its line end).
LogEntry parse_hilog_line(QString line);
// One line as the device sent it: a trailing CR dropped (a CR LF line end), UTF-8 decoded with
// bad or cut-off sequences (a line cut in the middle of a character) shown as U+FFFD.
LogEntry decode_hilog_line(QByteArrayView bytes);

// Splits a byte stream into lines at LF, as the bytes arrive in chunks that may end anywhere,
// in the middle of a line or of a UTF-8 character. A line longer than `max_line_bytes` is cut
// there (the rest comes as the next line), so memory stays bounded.
class LineSplitter final {
public:
    explicit LineSplitter(qsizetype max_line_bytes = 64 * 1024) : max_(max_line_bytes) {}
    // Appends the chunk's complete lines (without LF) to `lines`.
    void feed(QByteArrayView chunk, std::vector<QByteArray>& lines);
    // The last line when the stream ended without its LF; empty when there is none.
    QByteArray finish();

private:
    qsizetype max_;
    QByteArray pending_;
};

// What the user chose to see: levels and a text, both applied by the program (the ring keeps
// every line, so changing the filter shows the earlier lines again).
struct LogFilter {
    LevelMask levels = kAllLevels;
    QString text;  // found anywhere in the line, case ignored; empty: every line

    // The program's notices always pass (they say why lines stop or start); lines of no level
    // pass the level filter.
    bool accepts(const LogEntry& entry) const;
    bool is_everything() const { return levels == kAllLevels && text.isEmpty(); }
};

}  // namespace quillfern
