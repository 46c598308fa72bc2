#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstring>
#include <functional>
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
// "DOMAIN/tag". The text is kept once, as UTF-8 (what the device sent; a follow of thousands of
// lines a second converts nothing it does not show), and the fields are views into it.
struct LogEntry {
    enum class Kind : quint8 {
        Device,    // a hilog line in its format
        Unparsed,  // another line hilog (or the device) printed: shown as it is, level None
        Notice,    // the program's own line
    };
    QByteArray utf8;  // the whole line, without its line end: valid UTF-8
    Kind kind = Kind::Unparsed;
    LogLevel level = LogLevel::None;
    quint16 device = 0;  // which device it came from, as its window numbers them (0: not said)
    qint32 pid = -1;
    qint32 tid = -1;
    qint32 full_size = -1;  // a line kept cut short: how many bytes it had (-1: kept whole)

    QString text() const { return QString::fromUtf8(utf8); }
    QByteArrayView time() const;     // "MM-DD HH:MM:SS.mmm"
    QByteArrayView source() const;   // "DOMAIN/process/tag"
    QByteArrayView domain() const;   // "A00000"
    QByteArrayView process() const;  // empty in the older "DOMAIN/tag" form
    QByteArrayView tag() const;
    QByteArrayView message() const;  // for lines that are no hilog line: the whole text

    bool cut() const { return full_size >= 0; }
    // Keeps at most `bytes` of the line, ending before a character that would not fit whole.
    void cut_to(qsizetype bytes);

    static LogEntry notice(const QString& text);

private:
    friend LogEntry parse_hilog_line(QByteArray line);
    friend class LogRing;
    qint32 time_length_ = 0;
    qint32 source_at_ = 0;
    qint32 process_at_ = -1;  // -1: no process part
    qint32 tag_at_ = 0;
    qint32 source_end_ = 0;
    qint32 message_at_ = 0;
};

// Reads one line (valid UTF-8, without its line end).
LogEntry parse_hilog_line(QByteArray line);
LogEntry parse_hilog_line(QStringView line);
// One line as the device sent it: a trailing CR dropped (a CR LF line end), bad or cut-off UTF-8
// sequences (a line cut in the middle of a character) shown as U+FFFD.
LogEntry decode_hilog_line(QByteArray bytes);

// Splits a byte stream into lines at LF, as the bytes arrive in chunks that may end anywhere,
// in the middle of a line or of a UTF-8 character, and makes each line what decode_hilog_line
// makes of it (a trailing CR dropped, bad UTF-8 as U+FFFD); empty lines are left out. A line
// longer than `max_line_bytes` is cut there (the rest comes as the next line), so memory stays
// bounded.
//
// The lines come as texts of whole lines, each ended by LF. A follow brings hundreds of
// thousands of lines a second, nearly all of them fine as they came: those are handed on as
// they are, with no copy and no allocation per line.
class LineSplitter final {
public:
    using Text = std::function<void(QByteArrayView lines)>;
    explicit LineSplitter(qsizetype max_line_bytes = 64 * 1024) : max_(max_line_bytes) {}
    // Hands the complete lines the chunk brought to `text`, in order, in one call or a few.
    void feed(QByteArrayView chunk, const Text& text);
    // The stream ended: its last line, when it had no LF.
    void finish(const Text& text);

private:
    void whole_lines(QByteArrayView lines, const Text& text);
    void one_line(QByteArrayView line, const Text& text);
    void append_decoded(QByteArrayView line);

    qsizetype max_;
    QByteArray pending_;  // the start of a line the next chunk ends
    QByteArray decoded_;  // lines that had to be changed
};

// Calls `line` with each line of a text of whole lines (each ended by LF), without its LF.
template <typename F>
void for_each_line(QByteArrayView text, F&& line) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lf) lf = end;
        line(QByteArrayView(p, lf - p));
        p = lf + 1;
    }
}

// A line of such a text read into its fields without a copy: the entry is only valid while the
// text is, and is never to be kept.
inline LogEntry view_hilog_line(QByteArrayView line) { return parse_hilog_line(QByteArray::fromRawData(line.data(), line.size())); }

}  // namespace quillfern
