#include "sim.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace hdc_sim {
namespace {

// hdc's joining: blanks between arguments, an argument holding a blank wrapped in "".
QString join_shell_args(const QStringList& args) {
    QStringList parts;
    for (const QString& a : args) parts.append(a.contains(u' ') ? u'"' + a + u'"' : a);
    return parts.join(u' ');
}

// The device's unwrapping: one outer pair of double quotes, when the whole command has one.
QString unwrap(const QString& command) {
    if (command.size() >= 2 && command.startsWith(u'"') && command.endsWith(u'"')) return command.mid(1, command.size() - 2);
    return command;
}

// A list of simple commands and the operator that follows each (";", "&&", "||", or "" last).
struct CommandList {
    QList<QStringList> commands;
    QStringList operators;
};

// POSIX word splitting without expansion; nothing when the command holds live shell syntax
// beyond the list operators.
std::optional<CommandList> parse_command_list(const QString& command) {
    CommandList list;
    QStringList words;
    QString word;
    bool in_word = false;
    enum { None, Single, Double } quote = None;
    auto end_word = [&] {
        if (in_word) words.append(word);
        word.clear();
        in_word = false;
    };
    auto end_command = [&](const QString& op) {
        end_word();
        if (words.isEmpty()) return false;
        list.commands.append(words);
        list.operators.append(op);
        words.clear();
        return true;
    };
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (quote == Single) {
            if (c == u'\'') quote = None;
            else word += c;
            continue;
        }
        if (quote == Double) {
            if (c == u'"') {
                quote = None;
            } else if (c == u'$' || c == u'`') {
                return std::nullopt;
            } else if (c == u'\\' && i + 1 < command.size() && QStringLiteral("$`\"\\\n").contains(command.at(i + 1))) {
                word += command.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            end_word();
            continue;
        }
        const QString rest = command.mid(i, 2);
        if (c == u';') {
            if (!end_command(QStringLiteral(";"))) return std::nullopt;
            continue;
        }
        if (rest == u"&&" || rest == u"||") {
            if (!end_command(rest)) return std::nullopt;
            ++i;
            continue;
        }
        if (QStringLiteral("$`|&<>\n()").contains(c)) return std::nullopt;
        in_word = true;
        if (c == u'\'') quote = Single;
        else if (c == u'"') quote = Double;
        else if (c == u'\\' && i + 1 < command.size()) word += command.at(++i);
        else word += c;
    }
    if (quote != None) return std::nullopt;
    end_word();
    if (!words.isEmpty()) {
        list.commands.append(words);
        list.operators.append(QString());
    } else if (!list.operators.isEmpty() && list.operators.constLast() != u";") {
        return std::nullopt;  // "a &&" with nothing after it
    }
    if (list.commands.isEmpty()) return std::nullopt;
    return list;
}

// Runs one simple command; the result is its exit status. bm and aa exit 0 even on failure.
int run_simple_command(Sim& sim, DeviceSession& session, const QStringList& words) {
    const QString program = words.value(0);
    // The command takes the shell's place: it is what the daemon ends when the client goes.
    if (program == u"exec" && words.size() > 1) {
        sim.exec = true;
        return run_simple_command(sim, session, words.mid(1));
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
    for (const QStringList& words : list->commands) {
        json w = json::array();
        for (const QString& word : words) w.push_back(word.toStdString());
        all.push_back(w);
    }
    sim.record["words"] = all[0];
    if (all.size() > 1) sim.record["commands"] = all;
    int status = 0;
    QString previous;
    for (qsizetype i = 0; i < list->commands.size(); ++i) {
        const bool run = i == 0 || previous == u";" || (previous == u"&&" && status == 0) || (previous == u"||" && status != 0);
        if (run) status = run_simple_command(sim, session, list->commands[i]);
        if (sim.lost || sim.exited) return;
        previous = list->operators[i];
    }
}

}  // namespace hdc_sim
