#include "device/log_filter.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cstring>

namespace quillfern {
namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The words of a query: blanks separate them, "..." keeps blanks (the quotes go), and a word
// that starts with / (or -/) runs to the / that closes it, blanks and all.
struct Word {
    QString text;
    bool literal = false;  // began with a quote (after a leading -): never a key
    bool regex = false;    // /…/ (after a leading -)
};
std::vector<Word> split_words(const QString& query) {
    std::vector<Word> words;
    qsizetype i = 0;
    const qsizetype n = query.size();
    while (i < n) {
        while (i < n && query[i].isSpace()) ++i;
        if (i >= n) break;
        Word word;
        const qsizetype slash = query[i] == u'-' ? i + 1 : i;
        if (slash < n && query[slash] == u'/') {
            // A regular expression: up to a / that is followed by a blank or the end.
            qsizetype j = slash + 1;
            while (j < n && !(query[j] == u'/' && query[j - 1] != u'\\' && (j + 1 == n || query[j + 1].isSpace()))) ++j;
            word.text = query.mid(i, std::min(j + 1, n) - i);
            word.regex = true;
            i = j + 1;
            words.push_back(std::move(word));
            continue;
        }
        bool in_quotes = false;
        const qsizetype start = i;
        for (; i < n && (in_quotes || !query[i].isSpace()); ++i) {
            if (query[i] == u'"') {
                if (i == start || (i == start + 1 && query[start] == u'-')) word.literal = true;
                in_quotes = !in_quotes;
                continue;
            }
            word.text.append(query[i]);
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::optional<LogLevel> level_named(const QString& name) {
    const QString n = name.toLower();
    if (n == u"d" || n == u"debug") return LogLevel::Debug;
    if (n == u"i" || n == u"info") return LogLevel::Info;
    if (n == u"w" || n == u"warn" || n == u"warning") return LogLevel::Warn;
    if (n == u"e" || n == u"error") return LogLevel::Error;
    if (n == u"f" || n == u"fatal") return LogLevel::Fatal;
    return std::nullopt;
}

// UTF-16 units of the first `bytes` bytes of a UTF-8 text.
int utf16_length(QByteArrayView utf8, qsizetype bytes) {
    int units = 0;
    for (qsizetype i = 0; i < bytes && i < utf8.size(); ++i) {
        const uchar c = static_cast<uchar>(utf8[i]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four bytes: a surrogate pair
    }
    return units;
}

void add_all(std::vector<TextRange>& out, QStringView text, const QString& needle, qsizetype from = 0, qsizetype to = -1) {
    if (needle.isEmpty()) return;
    if (to < 0) to = text.size();
    for (qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive); at >= 0 && at + needle.size() <= to;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
        out.push_back({static_cast<int>(at), static_cast<int>(needle.size())});
    }
}

}  // namespace

TextMatcher::TextMatcher(const QString& text) : text_(text), folded_(text.toUtf8()) {
    for (char& c : folded_) c = fold(c);
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 && (c.toLower() != c || c.toUpper() != c)) bytewise_ = false;
    }
}

bool TextMatcher::found_in(QByteArrayView haystack) const {
    if (folded_.isEmpty()) return true;
    if (!bytewise_) return QString::fromUtf8(haystack).contains(text_, Qt::CaseInsensitive);
    const qsizetype m = folded_.size();
    if (haystack.size() < m) return false;
    const char* const h = haystack.data();
    const char* const last = h + haystack.size() - m;  // the last place the text can start
    const char* const n = folded_.constData();
    auto rest_matches = [&](const char* p) {
        for (qsizetype i = 1; i < m; ++i) {
            if (fold(p[i]) != n[i]) return false;
        }
        return true;
    };
    auto next = [&](const char* from, char c) -> const char* {
        return from > last ? nullptr : static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(last - from + 1)));
    };
    // Candidates are found by the first byte, with memchr; a letter in either case.
    const char first = n[0];
    if (!is_letter(first)) {
        for (const char* p = next(h, first); p; p = next(p + 1, first)) {
            if (rest_matches(p)) return true;
        }
        return false;
    }
    const char upper = static_cast<char>(first & ~0x20);
    const char* lo = next(h, first);
    const char* up = next(h, upper);
    while (lo || up) {
        const bool take_lo = lo && (!up || lo < up);
        const char* p = take_lo ? lo : up;
        if (rest_matches(p)) return true;
        if (take_lo) lo = next(p + 1, first);
        else up = next(p + 1, upper);
    }
    return false;
}

LogFilter::LogFilter(LevelMask levels_shown, const QString& query, Syntax syntax) : levels(levels_shown), query_(query), syntax_(syntax) {
    if (syntax == Syntax::Plain) {
        if (!query.isEmpty()) {
            Term term;
            term.text = TextMatcher(query);
            terms_.push_back(std::move(term));
        }
    } else {
        for (Word& word : split_words(query)) add_term(std::move(word.text), word.literal, word.regex);
    }
    for (const Term& term : terms_) {
        if (term.exclude) {
            excluded_.push_back(term);
            continue;
        }
        auto group = std::find_if(required_.begin(), required_.end(), [&](const std::vector<Term>& g) { return g.front().kind == term.kind; });
        if (group == required_.end()) required_.push_back({term});
        else group->push_back(term);
    }
}

void LogFilter::add_term(QString word, bool literal, bool regex_word) {
    Term term;
    if (word.size() > 1 && word.startsWith(u'-')) {
        term.exclude = true;
        word.remove(0, 1);
    } else if (word == u"-" && !literal) {
        return;
    }
    auto fail = [&](const QString& why) { error_ += (error_.isEmpty() ? QString() : QStringLiteral("\n")) + why; };
    const qsizetype colon = literal ? -1 : word.indexOf(u':');
    const QString key = colon > 0 ? word.left(colon).toLower() : QString();
    const QString value = word.mid(colon + 1);
    if (regex_word && word.size() >= 2 && word.endsWith(u'/')) {
        term.kind = Term::Kind::Regex;
        auto regex = std::make_shared<QRegularExpression>(word.mid(1, word.size() - 2), QRegularExpression::CaseInsensitiveOption);
        if (!regex->isValid()) {
            fail(QCoreApplication::translate("LogFilter", "正则表达式 %1 无效: %2").arg(word, regex->errorString()));
            return;
        }
        regex->optimize();
        term.regex = std::move(regex);
    } else if (regex_word) {
        fail(QCoreApplication::translate("LogFilter", "正则表达式 %1 缺少结尾的 /").arg(word));
        return;
    } else if (key == u"tag") {
        if (value.isEmpty()) return;
        term.kind = Term::Kind::Tag;
        term.text = TextMatcher(value);
    } else if (key == u"pid") {
        bool ok = false;
        term.pid = value.toInt(&ok);
        if (!ok || term.pid < 0) {
            fail(QCoreApplication::translate("LogFilter", "pid: 后面应是进程号，而不是“%1”").arg(value));
            return;
        }
        term.kind = Term::Kind::Pid;
    } else if (key == u"level") {
        const std::optional<LogLevel> level = level_named(value);
        if (!level) {
            fail(QCoreApplication::translate("LogFilter", "level: 后面应是 D、I、W、E、F 之一，而不是“%1”").arg(value));
            return;
        }
        term.kind = Term::Kind::Level;
        term.level = *level;
    } else {
        if (word.isEmpty()) return;
        term.text = TextMatcher(word);
    }
    terms_.push_back(std::move(term));
}

bool LogFilter::matches(const Term& term, const LogEntry& entry) {
    switch (term.kind) {
        case Term::Kind::Text: return term.text.found_in(entry.utf8);
        case Term::Kind::Tag: return entry.kind == LogEntry::Kind::Device && term.text.found_in(entry.tag());
        case Term::Kind::Pid: return entry.pid == term.pid;
        case Term::Kind::Level: return entry.level != LogLevel::None && entry.level >= term.level;
        case Term::Kind::Regex: return term.regex->match(entry.text()).hasMatch();
    }
    return false;
}

bool LogFilter::accepts(const LogEntry& entry) const {
    if (entry.kind == LogEntry::Kind::Notice) return true;
    if (entry.level != LogLevel::None && !(levels & level_bit(entry.level))) return false;
    for (const Term& term : excluded_) {
        if (matches(term, entry)) return false;
    }
    for (const std::vector<Term>& group : required_) {
        if (std::none_of(group.begin(), group.end(), [&](const Term& term) { return matches(term, entry); })) return false;
    }
    return true;
}

std::vector<TextRange> LogFilter::highlights(const LogEntry& entry, QStringView text) const {
    std::vector<TextRange> out;
    if (entry.kind == LogEntry::Kind::Notice) return out;
    for (const std::vector<Term>& group : required_) {
        for (const Term& term : group) {
            if (!matches(term, entry)) continue;
            switch (term.kind) {
                case Term::Kind::Text: add_all(out, text, term.text.text()); break;
                case Term::Kind::Tag: {
                    const qsizetype tag_at = entry.tag().data() - entry.utf8.constData();
                    const int from = utf16_length(entry.utf8, tag_at);
                    add_all(out, text, term.text.text(), from, from + utf16_length(entry.tag(), entry.tag().size()));
                    break;
                }
                case Term::Kind::Pid: {
                    // The PID's digits, after the time.
                    const qsizetype at = text.indexOf(QString::number(entry.pid), entry.time().size());
                    if (at >= 0) out.push_back({static_cast<int>(at), static_cast<int>(QString::number(entry.pid).size())});
                    break;
                }
                case Term::Kind::Level: {
                    const qsizetype at = entry.kind == LogEntry::Kind::Device ? entry.source().data() - entry.utf8.constData() - 2 : -1;
                    if (at >= 0) out.push_back({utf16_length(entry.utf8, at), 1});
                    break;
                }
                case Term::Kind::Regex: {
                    for (auto it = term.regex->globalMatch(text); it.hasNext();) {
                        const QRegularExpressionMatch m = it.next();
                        if (m.capturedLength() > 0) out.push_back({static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength())});
                    }
                    break;
                }
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const TextRange& a, const TextRange& b) { return a.start != b.start ? a.start < b.start : a.length > b.length; });
    return out;
}

}  // namespace quillfern
