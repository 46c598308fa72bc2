#include "sim.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <map>
#include <utility>

namespace hdc_sim {
namespace {

// hdc's joining: blanks between arguments, an argument holding a blank wrapped in "".
QString join_shell_args(const QStringList& args) {
    // Quotes already inside an argument are not escaped, so the parser later reads them as syntax:
    // `echo` and `a b` give `echo "a b"`.
    QStringList parts;
    for (const QString& a : args) parts.append(a.contains(u' ') ? u'"' + a + u'"' : a);
    return parts.join(u' ');
}

// The device's unwrapping: one outer pair of double quotes, when the whole command has one.
QString unwrap(const QString& command) {
    // A single argument `mkdir -p x` arrives here as `"mkdir -p x"` and leaves bare, so its blanks
    // separate words again. The size test keeps a lone quote from counting as both ends.
    if (command.size() >= 2 && command.startsWith(u'"') && command.endsWith(u'"')) return command.mid(1, command.size() - 2);
    return command;
}

struct CommandList;

// A word of a command: literal text, or (unquoted, and the whole word) a variable or a command
// substitution, which expand to the fields of their value.
struct Word {
    enum class Kind { Literal, Variable, Substitution };
    Kind kind = Kind::Literal;
    QString text;  // the literal; the variable's name; the substituted command
    bool quoted = false;  // a literal that held quotes (no keyword then)
    std::shared_ptr<CommandList> substituted;  // the substitution's command, parsed
    QString written() const {
        if (kind == Kind::Variable) return u'$' + text;
        if (kind == Kind::Substitution) return QStringLiteral("$(") + text + u')';
        return text;
    }
    bool is(const char* keyword) const { return kind == Kind::Literal && !quoted && text == QLatin1String(keyword); }
};

// A command list: simple commands and `for NAME in WORDS; do LIST; done`, each followed by
// ";", "&&", "||", or "" (the last).
struct Command {
    std::vector<Word> words;  // a simple command's; a loop's values
    QString loop;  // set: a for loop of this variable
    std::shared_ptr<CommandList> body;
};
struct CommandList {
    std::vector<Command> commands;
    QStringList operators;
};

// A word or one of the list operators.
struct Token {
    Word word;
    QString op;  // ";", "&&", "||"; empty for a word
};

bool is_name(const QString& text) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return name.match(text).hasMatch();
}

// Where the ")" that ends a substitution begun before `from` is; -1 when there is none. Quoted
// parentheses do not count.
qsizetype closing_parenthesis(const QString& command, qsizetype from) {
    QChar quote;
    for (qsizetype i = from; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            else if (quote == u'"' && c == u'\\') ++i;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'\\') {
            ++i;
        } else if (c == u')') {
            return i;
        }
    }
    return -1;
}

// POSIX word splitting; nothing when the command holds shell syntax this shell does not run: $
// and ` inside double quotes, |, &, <, >, (, ), newline, and $ other than a whole word's $NAME
// or $(COMMAND).
std::optional<std::vector<Token>> tokenize(const QString& command) {
    std::vector<Token> tokens;
    Word word;
    bool in_word = false;
    enum { None, Single, Double } quote = None;
    auto end_word = [&] {
        if (in_word) tokens.push_back({word, {}});
        word = {};
        in_word = false;
    };
    auto at_word_end = [&](qsizetype i) { return i >= command.size() || QStringLiteral(" \t;&|").contains(command.at(i)); };
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (quote == Single) {
            if (c == u'\'') quote = None;
            else word.text += c;
            continue;
        }
        if (quote == Double) {
            if (c == u'"') {
                quote = None;
            } else if (c == u'$' || c == u'`') {
                return std::nullopt;
            } else if (c == u'\\' && i + 1 < command.size() && QStringLiteral("$`\"\\\n").contains(command.at(i + 1))) {
                word.text += command.at(++i);
            } else {
                word.text += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            end_word();
            continue;
        }
        const QString rest = command.mid(i, 2);
        if (c == u';' || rest == u"&&" || rest == u"||") {
            end_word();
            tokens.push_back({{}, c == u';' ? QStringLiteral(";") : rest});
            if (c != u';') ++i;
            continue;
        }
        if (c == u'$') {
            if (in_word) return std::nullopt;
            qsizetype end = i + 1;
            if (rest == u"$(") {
                end = closing_parenthesis(command, i + 2);
                if (end < 0) return std::nullopt;
                word = {Word::Kind::Substitution, command.mid(i + 2, end - i - 2)};
                ++end;
            } else {
                while (end < command.size() && (command.at(end).isLetterOrNumber() || command.at(end) == u'_') && command.at(end).unicode() < 0x80) ++end;
                word = {Word::Kind::Variable, command.mid(i + 1, end - i - 1)};
                if (!is_name(word.text)) return std::nullopt;
            }
            if (!at_word_end(end)) return std::nullopt;
            in_word = true;
            i = end - 1;
            continue;
        }
        if (QStringLiteral("`|&<>\n()").contains(c)) return std::nullopt;
        if (in_word && word.kind != Word::Kind::Literal) return std::nullopt;
        in_word = true;
        if (c == u'\'') quote = Single;
        else if (c == u'"') quote = Double;
        else if (c == u'\\' && i + 1 < command.size()) word.text += command.at(++i);
        else word.text += c;
        if (c == u'\'' || c == u'"' || c == u'\\') word.quoted = true;
    }
    if (quote != None) return std::nullopt;
    end_word();
    return tokens;
}

std::optional<CommandList> parse_command_list(const QString& command, QStringList bound = {});

// Parses a list from `tokens[i]` up to the end or the keyword `until` at a command's start;
// `bound` are the variables set by the loops around it. Nothing when it is no list this shell
// runs: an empty command, a variable no loop sets, a substitution of anything but pidof.
std::optional<CommandList> parse_list(const std::vector<Token>& tokens, size_t& i, const char* until, const QStringList& bound) {
    CommandList list;
    while (i < tokens.size() && !(until && tokens[i].word.is(until))) {
        Command command;
        if (tokens[i].op.isEmpty() && tokens[i].word.is("for")) {
            // for NAME in WORDS; do LIST; done
            if (i + 2 >= tokens.size() || !tokens[i + 1].op.isEmpty() || tokens[i + 1].word.kind != Word::Kind::Literal ||
                !is_name(tokens[i + 1].word.text) || !tokens[i + 2].word.is("in")) {
                return std::nullopt;
            }
            command.loop = tokens[i + 1].word.text;
            for (i += 3; i < tokens.size() && tokens[i].op.isEmpty(); ++i) command.words.push_back(tokens[i].word);
            if (i + 1 >= tokens.size() || tokens[i].op != u";" || !tokens[i + 1].word.is("do")) return std::nullopt;
            i += 2;
            std::optional<CommandList> body = parse_list(tokens, i, "done", bound + QStringList{command.loop});
            if (!body || i >= tokens.size()) return std::nullopt;
            command.body = std::make_shared<CommandList>(std::move(*body));
            ++i;  // done
        } else {
            for (; i < tokens.size() && tokens[i].op.isEmpty() && !(until && command.words.empty() && tokens[i].word.is(until)); ++i) {
                command.words.push_back(tokens[i].word);
            }
            if (command.words.empty()) return std::nullopt;
        }
        for (Word& w : command.words) {
            if (w.kind == Word::Kind::Variable && !bound.contains(w.text)) return std::nullopt;
            if (w.kind == Word::Kind::Substitution) {
                std::optional<CommandList> inner = parse_command_list(w.text, bound);
                if (!inner || inner->commands.size() != 1 || !inner->commands[0].loop.isEmpty() || !inner->commands[0].words[0].is("pidof")) {
                    return std::nullopt;
                }
                w.substituted = std::make_shared<CommandList>(std::move(*inner));
            }
        }
        list.commands.push_back(std::move(command));
        if (i < tokens.size() && !tokens[i].op.isEmpty()) {
            list.operators.append(tokens[i++].op);
        } else {
            list.operators.append(QString());
        }
    }
    if (list.commands.empty()) return std::nullopt;
    if (!list.operators.constLast().isEmpty() && list.operators.constLast() != u";") return std::nullopt;  // "a &&" with nothing after it
    return list;
}

std::optional<CommandList> parse_command_list(const QString& command, QStringList bound) {
    const std::optional<std::vector<Token>> tokens = tokenize(command);
    if (!tokens) return std::nullopt;
    size_t i = 0;
    std::optional<CommandList> list = parse_list(*tokens, i, nullptr, bound);
    if (!list || i != tokens->size()) return std::nullopt;
    return list;
}

// Runs one simple command; the result is its exit status. bm and aa exit 0 even on failure.
int run_simple_command(Sim& sim, DeviceSession& session, const QStringList& words) {
    const QString program = words.value(0);
    // The command takes the shell's place: it is what the daemon ends when the client goes.
    if (program == u"exec" && words.size() > 1) {
        sim.exec = true;
        const int status = run_simple_command(sim, session, words.mid(1));
        sim.exited = true;  // nothing of the shell is left to go on
        return status;
    }
    if (program == u"exit") {
        sim.exited = true;
        return words.value(1).toInt();
    }
    if (program == u"echo") {
        sim.device_output(words.mid(1).join(u' ') + u'\n');
        return 0;
    }
    if (program == u"sleep") {
        bool ok = false;
        const double seconds = words.value(1).toDouble(&ok);
        if (!ok || seconds < 0 || words.size() != 2) {
            sim.device_output(QStringLiteral("sleep: invalid number '%1'\n").arg(words.mid(1).join(u' ')));
            return 1;
        }
        // What came before reaches the client now, as the device streams a shell's output.
        flush_output(sim);
        wait_unlocked(session, static_cast<int>(seconds * 1000));
        return 0;
    }
    if (program == u"[" || program == u"test") {
        QStringList args = words.mid(1);
        if (program == u"[") {
            if (args.isEmpty() || args.constLast() != u"]") {
                sim.device_output(QStringLiteral("sh: [: missing ]\n"));
                return 2;
            }
            args.removeLast();
        }
        bool negate = false;
        if (!args.isEmpty() && args.constFirst() == u"!") {
            negate = true;
            args.removeFirst();
        }
        if (args.size() != 2) return 2;
        const QFileInfo info(host_path(session, args[1]));
        bool result = false;
        if (args[0] == u"-d") result = info.isDir();
        else if (args[0] == u"-f") result = info.isFile();
        else if (args[0] == u"-e") result = info.exists();
        else return 2;
        return result != negate ? 0 : 1;
    }
    if (program == u"mkdir") {
        if (forced_step(sim, session, "mkdir")) return 1;
        const bool parents = words.value(1) == u"-p";
        int status = 0;
        for (const QString& target : words.mid(parents ? 2 : 1)) {
            QString path = session.files_root();
            const QStringList parts = device_components(target);
            for (qsizetype i = 0; i < parts.size(); ++i) {
                path += u'/' + parts[i];
                const QFileInfo info(path);
                const bool last = i + 1 == parts.size();
                if (info.isDir()) {
                    if (last && !parents) {
                        sim.device_output(QStringLiteral("mkdir: '%1': File exists\n").arg(target));
                        status = 1;
                    }
                    continue;
                }
                if (info.exists()) {
                    sim.device_output(QStringLiteral("mkdir: '%1': %2\n").arg(target, last ? QStringLiteral("File exists") : QStringLiteral("Not a directory")));
                    status = 1;
                    break;
                }
                if (!last && !parents) {
                    sim.device_output(QStringLiteral("mkdir: '%1': No such file or directory\n").arg(target));
                    status = 1;
                    break;
                }
                QDir().mkdir(path);
            }
        }
        return status;
    }
    if (starts_with(words, {"rm", "-rf"})) {
        if (forced_step(sim, session, "rm")) return 1;
        for (qsizetype i = 2; i < words.size(); ++i) {
            if (device_components(words[i]).isEmpty()) continue;  // never the whole device
            const QFileInfo info(host_path(session, words[i]));
            if (info.isDir() && !info.isSymLink()) QDir(info.filePath()).removeRecursively();
            else QFile::remove(info.filePath());
        }
        return 0;
    }
    if (starts_with(words, {"rm", "-f"})) {
        if (forced_step(sim, session, "rm")) return 1;
        int status = 0;
        for (qsizetype i = 2; i < words.size(); ++i) {
            const QFileInfo info(host_path(session, words[i]));
            if (info.isDir()) {
                sim.device_output(QStringLiteral("rm: %1: Is a directory\n").arg(words[i]));
                status = 1;
            } else if (info.exists()) {
                QFile::remove(info.filePath());
            }
        }
        return status;
    }
    if (const std::optional<int> status = run_bm(sim, session, words)) return *status;
    if (const std::optional<int> status = run_aa(sim, session, words)) return *status;
    if (const std::optional<int> status = run_pidof(sim, session, words)) return *status;
    if (const std::optional<int> status = run_hilog(sim, session, words)) return *status;
    if (const std::optional<int> status = run_snapshot_display(sim, session, words)) return *status;
    if (const std::optional<int> status = run_param(sim, session, words)) return *status;
    if (const std::optional<int> status = run_file_tools(sim, session, words)) return *status;
    sim.device_output(QStringLiteral("/bin/sh: %1: not found\n").arg(program));
    return 127;
}

using Variables = std::map<QString, QString>;

int run_list(Sim& sim, DeviceSession& session, const CommandList& list, Variables& variables);

// The words' fields: a variable's value and a substitution's output split at blanks and line
// ends, as the shell does with them unquoted.
QStringList expand(Sim& sim, DeviceSession& session, const std::vector<Word>& words, Variables& variables) {
    QStringList fields;
    for (const Word& w : words) {
        if (w.kind == Word::Kind::Literal) {
            fields.append(w.text);
            continue;
        }
        QString value = w.kind == Word::Kind::Variable ? variables[w.text] : QString();
        if (w.kind == Word::Kind::Substitution) {
            // Its standard output is the value; the command's state goes on as the shell's.
            const QString before = std::exchange(sim.out, QString());
            run_list(sim, session, *w.substituted, variables);
            value = std::exchange(sim.out, before);
            if (sim.lost) return fields;
        }
        fields.append(value.split(QRegularExpression(QStringLiteral("[ \\t\\n]+")), Qt::SkipEmptyParts));
    }
    return fields;
}

int run_command(Sim& sim, DeviceSession& session, const Command& command, Variables& variables) {
    const QStringList fields = expand(sim, session, command.words, variables);
    if (sim.lost) return 1;
    if (command.loop.isEmpty()) return fields.isEmpty() ? 0 : run_simple_command(sim, session, fields);
    int status = 0;
    for (const QString& value : fields) {
        variables[command.loop] = value;
        status = run_list(sim, session, *command.body, variables);
        if (sim.lost || sim.exited) break;
    }
    return status;
}

int run_list(Sim& sim, DeviceSession& session, const CommandList& list, Variables& variables) {
    int status = 0;
    QString previous;
    for (size_t i = 0; i < list.commands.size(); ++i) {
        const bool run = i == 0 || previous == u";" || (previous == u"&&" && status == 0) || (previous == u"||" && status != 0);
        if (run) status = run_command(sim, session, list.commands[i], variables);
        if (sim.lost || sim.exited) break;
        previous = list.operators[static_cast<qsizetype>(i)];
    }
    return status;
}

json written_words(const Command& command) {
    json w = json::array();
    if (!command.loop.isEmpty()) w = {"for", command.loop.toStdString(), "in"};
    for (const Word& word : command.words) w.push_back(word.written().toStdString());
    return w;
}

}  // namespace

void run_shell(Sim& sim, DeviceSession& session, const QStringList& args) {
    const QString command = unwrap(join_shell_args(args));
    sim.record["device_command"] = command.toStdString();
    const std::optional<CommandList> list = parse_command_list(command);
    if (!list) {
        sim.record["injected"] = true;
        session.state["injections"].push_back(command.toStdString());
        return sim.device_output(QStringLiteral("[Fail]hdc-sim: refused unquoted shell syntax in: %1\n").arg(command));
    }
    json all = json::array();
    for (const Command& c : list->commands) all.push_back(written_words(c));
    sim.record["words"] = all[0];
    if (all.size() > 1) sim.record["commands"] = all;
    Variables variables;
    run_list(sim, session, *list, variables);
}

}  // namespace hdc_sim
