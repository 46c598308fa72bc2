#pragma once

#include "device/hilog_line.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <memory>
#include <utility>
#include <vector>

namespace quillfern {

// A text found in UTF-8 lines, case ignored. ASCII letters are folded byte by byte, which is
// quick; a text holding other letters that have cases goes through Qt's case folding.
class TextMatcher final {
public:
    TextMatcher() = default;
    explicit TextMatcher(const QString& text);

    bool found_in(QByteArrayView haystack) const;
    bool empty() const { return text_.isEmpty(); }
    const QString& text() const { return text_; }

private:
    QString text_;
    QByteArray folded_;  // the text as UTF-8, ASCII letters in lower case
    bool bytewise_ = true;
};

// Where a highlight goes in a line as shown: its first UTF-16 unit and how many.
struct TextRange {
    int start = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

// What the user chose to see: the levels (the window's level buttons) and a query the lines
// must match. The program's notices always pass (they say why lines stop or start); lines of no
// level pass the levels.
//
// The query's terms are separated by blanks ("..." keeps blanks inside one):
//   TEXT       the text anywhere in the line, case ignored
//   tag:TEXT   the tag holds the text
//   pid:N      the line's process is N
//   level:L    level L or above (D, I, W, E, F, or debug, info, warn, error, fatal)
//   /RE/       the line matches the regular expression, case ignored
//   -TERM      the line must not match the term
// As in Logcat: a line matches one of the terms of each kind, and none of those excluded.
// With Syntax::Plain the whole query is one text (the command line's --grep).
class LogFilter final {
public:
    enum class Syntax : quint8 { Terms, Plain };

    LogFilter() = default;
    LogFilter(LevelMask levels, const QString& query, Syntax syntax = Syntax::Terms);

    LevelMask levels = kAllLevels;

    const QString& query() const { return query_; }
    // What could not be read (an unclosed /…/, a PID that is no number), one term per line; such
    // a term is left out.
    const QString& error() const { return error_; }

    bool accepts(const LogEntry& entry) const;
    bool is_everything() const { return levels == kAllLevels && terms_.empty(); }
    // Where the terms a line was chosen by match `text` (the line as shown, `entry.text()`).
    std::vector<TextRange> highlights(const LogEntry& entry, QStringView text) const;

    bool operator==(const LogFilter& other) const {
        return levels == other.levels && query_ == other.query_ && syntax_ == other.syntax_;
    }

private:
    struct Term {
        enum class Kind : quint8 { Text, Tag, Pid, Level, Regex };
        Kind kind = Kind::Text;
        bool exclude = false;
        TextMatcher text;  // Text, Tag
        qint32 pid = -1;
        LogLevel level = LogLevel::None;
        std::shared_ptr<const QRegularExpression> regex;
    };
    static bool matches(const Term& term, const LogEntry& entry);
    void add_term(QString word, bool literal, bool regex_word);

    QString query_;
    Syntax syntax_ = Syntax::Terms;
    QString error_;
    std::vector<Term> terms_;
    // The terms to match by kind (each kind: one of its terms), and those that exclude.
    std::vector<std::vector<Term>> required_;
    std::vector<Term> excluded_;
};

}  // namespace quillfern
