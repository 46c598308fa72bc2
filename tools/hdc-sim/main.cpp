// hdc-sim: simulated HarmonyOS devices behind the hdc command line, for the tests and the demo.
//
// It answers the invocations the program makes with the real tool's texts and quirks, as the
// conformance table (tools/hdc-conformance) recorded them on the real client: exit status 0 even
// on failure, CR LF on hdc's own messages and LF on device output and device keys, devices listed
// in the order of their keys, the verbose listing's "\thdc" after every line feed (also after the
// CR of "[Empty]"), `file send` that never makes folders, relative device paths taken from the
// device's /, `-t KEY` required as soon as more than one device is attached, and `tconn` for TCP
// devices. Device-shell commands are joined
// and unwrapped as hdc and the device do, then run by a small shell of its own: simple commands
// joined by `;`, `&&` and `||`, with the words split and unquoted by POSIX rules. It never runs a
// real shell; other shell syntax left unquoted ($, `, |, &, <, >, (, ), newline; $ and ` also inside
// double quotes) is refused and recorded as an injection.
//
// Everything lives in a folder: $HDC_SIM_STATE, else hdc-sim-state/ beside this program.
//   config.json   {"devices": ["KEY", {"key": "KEY2", "state": "Connected" | "Offline" | "Unauthorized",
//                                      "connection": "USB" | "TCP", "name": "...", "udid": "...",
//                                      <switches>}],
//                  "server": "HOST:PORT",   the hdc server with the devices: every call must carry
//                                           `-s HOST:PORT`; without it the local 127.0.0.1:8710
//                  "servers": {"HOST:PORT": {"devices": [...], <switches>}, ...}
//                                           several servers (lab machines), each with its own
//                                           devices and state under servers/<HOST:PORT>/; a call
//                                           without `-s` goes to 127.0.0.1:8710
//                  <switches>}              top-level switches apply to every device
//   switches:     "udid": "...", "unauthorized": true, "hang": ["install", ...],
//                 "fail": {"start": "error: ...", ...}  (the step prints this instead),
//                 "drop_during_send": N     the next N `file send`s lose the device half-way,
//                 "drop_during": {"install": N, ...}  the next N runs of a shell step lose the
//                                           device: the command stops there, no marker, exit 0,
//                 "send_rate_kib": N        `file send` moves N KiB a second,
//                 "latency_ms": N           every call on the device takes this long,
//                 "connect_fail_ms": N      how long "Connect server failed" takes (12 s as measured)
//                 "tconn_first": true       (a device's) a network device hdc knows only once `tconn`
//                                           reached it: not listed before
//                 "server_process": true    a background server process is started as the real
//                                           client starts one (pid in server.pid), living for
//                                           "server_lifetime_ms" (60 s by default)
//   devices/<key>/state.json   installed bundles (modules, package files) and their starts, what was sent, drops so far,
//                              "lost": true after a drop until a test plugs the device in again
//                              (its daemon is gone: listed Offline, `tconn` fails),
//                              "offline_until_tconn": true for a TCP device whose daemon came
//                              back (listed Offline until `tconn` reaches it)
//   server.json                addresses `tconn` did not reach, listed Offline from then on
//   devices/<key>/files/       the device's file system from /; data/local/tmp exists from the start
//   log.jsonl                  one line per invocation
// Step names for hang/fail: version, list, udid, force-stop, uninstall, rm, mkdir, send, install,
// start, dump, dump-a.
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <optional>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

QString g_state_dir;
QString g_server_dir;  // the state of the hdc server asked: g_state_dir, or its folder under servers/
QLockFile* g_lock = nullptr;

const char* const kDefaultKey = "FMR0223C13000649";
const char* const kDefaultUdid = "6A1F3B2C9D8E7F60514233241506F7E8A9B0C1D2E3F405162738495A6B7C8D9E";

json read_json(const QString& path, json fallback) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fallback;
    const QByteArray bytes = f.readAll();
    json value = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return value.is_discarded() ? fallback : value;
}

void write_json(const QString& path, const json& value) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::fromStdString(value.dump(2)));
}

QString qs(const json& value) { return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString(); }

// One attached (or once attached) device: its settings merged over the top-level ones.
struct Device {
    QString key;
    QString state = QStringLiteral("Connected");
    QString connection = QStringLiteral("USB");
    QString name = QStringLiteral("localhost");
    bool lost = false;  // its daemon is gone: nothing answers at its address
    bool tconn_first = false;  // a network device that hdc knows only once `tconn` reached it
    json config;  // switches: udid, fail, hang, drop_during_send, latency_ms

    QString folder() const {
        return QDir(g_server_dir).filePath(QStringLiteral("devices/") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    }
};

// The devices of the server asked; with `unlisted`, also the network devices no `tconn` has
// reached yet (what answers at an address).
std::vector<Device> read_devices(const json& config, bool unlisted = false) {
    json defaults = config;
    defaults.erase("devices");
    defaults.erase("server");
    defaults.erase("servers");
    const json list = config.contains("devices") ? config["devices"] : json::array({kDefaultKey});
    std::vector<Device> devices;
    for (const json& entry : list) {
        Device d;
        d.config = defaults;
        if (entry.is_string()) {
            d.key = qs(entry);
        } else if (entry.is_object()) {
            d.key = qs(entry.value("key", json()));
            for (auto& [k, v] : entry.items()) d.config[k] = v;
            if (entry.contains("state")) d.state = qs(entry["state"]);
            if (entry.contains("connection")) d.connection = qs(entry["connection"]);
            if (entry.contains("name")) d.name = qs(entry["name"]);
        }
        if (d.config.value("unauthorized", false) && !(entry.is_object() && entry.contains("state"))) {
            d.state = QStringLiteral("Unauthorized");
        }
        // A device lost in the middle of a command stays away (listed as Offline) until it is
        // plugged in again: "lost" cleared in its state.json. A TCP device whose daemon came
        // back ("offline_until_tconn") stays Offline until `tconn` reaches it again.
        if (!d.key.isEmpty()) {
            const json state = read_json(QDir(d.folder()).filePath(QStringLiteral("state.json")), json::object());
            if (state.value("lost", false)) d.state = QStringLiteral("Offline");
            else if (state.value("offline_until_tconn", false) && d.state == u"Connected") d.state = QStringLiteral("Offline");
            d.lost = state.value("lost", false) || (entry.is_object() && entry.contains("state") && d.state == u"Offline");
            d.tconn_first = d.config.value("tconn_first", false) && !state.value("tconned", false);
        }
        if (!d.key.isEmpty() && (unlisted || !d.tconn_first)) devices.push_back(d);
    }
    return devices;
}

struct Sim {
    json record = json::object();
    bool lost = false;  // the device went away in the middle of the command
    bool exited = false;  // the device shell ran `exit`
    QString out;  // standard output
    QString err;  // standard error

    void hdc_message(const QString& text) { out += text + QStringLiteral("\r\n"); }
    void device_output(const QString& text) { out += text; }
};

// The device's side of one invocation: its switches and its persistent state.
struct DeviceSession {
    Device device;
    json state;
    std::unique_ptr<QLockFile> lock;

    bool hangs(const char* step) const {
        for (const auto& s : device.config.value("hang", json::array())) {
            if (s == step) return true;
        }
        return false;
    }
    // The device goes away while this step runs (as often as asked for).
    bool drops_during(const char* step) {
        const json drops = device.config.value("drop_during", json::object());
        const std::string done_key = std::string("drops_") + step;
        const int done = state.value(done_key, 0);
        if (!drops.is_object() || done >= drops.value(step, 0)) return false;
        state[done_key] = done + 1;
        state["lost"] = true;
        return true;
    }
    std::optional<QString> forced_failure(const char* step) const {
        const json fail = device.config.value("fail", json::object());
        if (fail.contains(step)) return qs(fail[step]);
        return std::nullopt;
    }
    QString files_root() const { return QDir(device.folder()).filePath(QStringLiteral("files")); }
};

[[noreturn]] void hang_forever() {
    std::fflush(stdout);
    if (g_lock) g_lock->unlock();  // other invocations still get through
    QFile pid(QDir(g_state_dir).filePath(QStringLiteral("hung.pid")));  // for tests to check
    if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate)) pid.write(QByteArray::number(::getpid()) + '\n');
    pid.close();
    for (;;) ::pause();
}

// --- the hdc server ----------------------------------------------------------------------------

QString server_pid_path() { return QDir(g_server_dir).filePath(QStringLiteral("server.pid")); }

// With "server_process" the client starts its background server the way the real one does when
// none runs: fork and exec, no new session, so the server lands in the client's process group.
// It only lives (for "server_lifetime_ms", 60 s by default) and leaves its pid in server.pid.
void ensure_server(const json& config) {
    if (!config.value("server_process", false)) return;
    QFile f(server_pid_path());
    if (f.open(QIODevice::ReadOnly)) {
        const pid_t pid = static_cast<pid_t>(f.readAll().trimmed().toInt());
        if (pid > 0 && ::kill(pid, 0) == 0) return;
    }
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray lifetime = QByteArray::number(config.value("server_lifetime_ms", 60000));
    const pid_t child = ::fork();
    if (child == 0) {
        // Like the real server: nothing of the client's open files, its pipes above all.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        ::execl(program.constData(), "hdc", "-m", lifetime.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The real client waits a moment for its server to come up.
    for (int i = 0; i < 100 && !QFileInfo::exists(server_pid_path()); ++i) QThread::msleep(10);
}

[[noreturn]] void serve(int lifetime_ms) {
    QFile f(server_pid_path());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::number(::getpid()) + '\n');
    f.close();
    QThread::msleep(static_cast<unsigned long>(lifetime_ms));
    QFile::remove(server_pid_path());
    ::_exit(0);
}

// --- the device's file system --------------------------------------------------------------

// A device path as its components from /: relative paths start at / (the daemon's folder), and
// ".." never climbs above it.
QStringList device_components(const QString& path) {
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        if (part == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return parts;
}

QString host_path(const DeviceSession& session, const QString& device_path) {
    QString path = session.files_root();
    for (const QString& part : device_components(device_path)) path += u'/' + part;
    return path;
}

// --- packages ------------------------------------------------------------------------------

struct Package {
    bool ok = false;
    QString error;
    json module;
    QString signature;
};

Package read_package(const QString& path) {
    Package p;
    const QString parse_failed = QStringLiteral("code:9568267\nerror: install parse unexpected.");
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        p.error = parse_failed;
        return p;
    }
    auto read_entry = [archive](const char* name) -> std::optional<QByteArray> {
        zip_stat_t st;
        if (zip_stat(archive, name, 0, &st) != 0) return std::nullopt;
        zip_file_t* file = zip_fopen(archive, name, 0);
        if (!file) return std::nullopt;
        QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
        const zip_int64_t n = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        if (n < 0) return std::nullopt;
        bytes.resize(static_cast<qsizetype>(n));
        return bytes;
    };
    const auto module = read_entry("module.json");
    const auto signature = read_entry("META-INF/signature.txt");
    zip_close(archive);
    if (!module) {
        p.error = parse_failed;
        return p;
    }
    p.module = json::parse(module->constBegin(), module->constEnd(), nullptr, false);
    if (p.module.is_discarded() || !p.module.is_object()) {
        p.error = parse_failed;
        return p;
    }
    if (!signature) {
        p.error = QStringLiteral("code:9568320\nerror: no signature file.");
        return p;
    }
    p.signature = QString::fromUtf8(signature->trimmed());
    p.ok = true;
    return p;
}

const QStringList kSystemBundles = {QStringLiteral("com.ohos.launcher"), QStringLiteral("com.ohos.settings"),
                                    QStringLiteral("com.ohos.systemui")};

// --- the device shell ------------------------------------------------------------------------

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
    json& installed = session.state["installed"];
    auto is = [&](std::initializer_list<const char*> head) {
        if (words.size() < static_cast<qsizetype>(head.size())) return false;
        int i = 0;
        for (const char* h : head) {
            if (words[i++] != QLatin1String(h)) return false;
        }
        return true;
    };
    auto forced = [&](const char* step) {
        if (session.hangs(step)) hang_forever();
        // What the command had printed so far comes back, and nothing more: no marker at all.
        if (session.drops_during(step)) {
            sim.lost = true;
            sim.record["dropped"] = step;
            return true;
        }
        if (auto text = session.forced_failure(step)) {
            sim.device_output(*text + u'\n');
            return true;
        }
        return false;
    };
    const QString program = words.value(0);
    if (program == u"exit") {
        sim.exited = true;
        return words.value(1).toInt();
    }
    if (program == u"echo") {
        sim.device_output(words.mid(1).join(u' ') + u'\n');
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
        if (forced("mkdir")) return 1;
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
    if (is({"rm", "-rf"})) {
        if (forced("rm")) return 1;
        for (qsizetype i = 2; i < words.size(); ++i) {
            if (device_components(words[i]).isEmpty()) continue;  // never the whole device
            const QFileInfo info(host_path(session, words[i]));
            if (info.isDir() && !info.isSymLink()) QDir(info.filePath()).removeRecursively();
            else QFile::remove(info.filePath());
        }
        return 0;
    }
    if (is({"rm", "-f"})) {
        if (forced("rm")) return 1;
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
    if (is({"bm", "get", "--udid"})) {
        if (forced("udid")) return 0;
        sim.device_output(QStringLiteral("udid of current device is :\n%1\n").arg(qs(session.device.config.value("udid", json(kDefaultUdid)))));
    } else if (is({"aa", "force-stop"}) && words.size() == 3) {
        if (forced("force-stop")) return 0;
        if (installed.contains(words[2].toStdString())) {
            sim.device_output(QStringLiteral("force stop process successfully.\n"));
        } else {
            sim.device_output(QStringLiteral("error: failed to force stop process.\nError Code:10106401  Error Message:kill process failed\n"));
        }
    } else if (is({"bm", "uninstall", "-n"}) && words.size() == 4) {
        if (forced("uninstall")) return 0;
        if (installed.erase(words[3].toStdString()) > 0) {
            sim.device_output(QStringLiteral("uninstall bundle successfully.\n"));
        } else {
            sim.device_output(QStringLiteral("error: failed to uninstall bundle.\ncode:9568386\nerror: uninstall missing installed bundle.\n"));
        }
    } else if (is({"bm", "install"})) {
        if (forced("install")) return 0;
        QStringList paths;
        for (qsizetype i = 2; i + 1 < words.size(); i += 2) {
            if (words[i] == u"-p") paths.append(words[i + 1]);
        }
        auto refuse = [&](const QString& why) {
            sim.device_output(QStringLiteral("error: failed to install bundle.\n%1\n").arg(why));
            return 0;
        };
        const QString path_invalid = QStringLiteral("code:9568269\nerror: install file path invalid.");
        // A folder stands for the packages in it, as bm reads it.
        QStringList files;
        for (const QString& remote : paths) {
            const QString local = host_path(session, remote);
            if (QFileInfo(local).isDir()) {
                for (const QString& name : QDir(local).entryList({QStringLiteral("*.hap"), QStringLiteral("*.hsp")}, QDir::Files, QDir::Name)) {
                    files.append(local + u'/' + name);
                }
            } else {
                files.append(local);
            }
        }
        if (files.isEmpty()) return refuse(path_invalid);
        std::vector<Package> packages;
        for (const QString& local : files) {
            if (!QFileInfo(local).isFile()) return refuse(path_invalid);
            Package p = read_package(local);
            if (!p.ok) return refuse(p.error);
            packages.push_back(p);
        }
        std::set<std::string> names;
        for (const Package& p : packages) names.insert(p.module["app"].value("bundleName", ""));
        if (names.size() != 1) return refuse(QStringLiteral("code:9568271\nerror: install bundle name not same."));
        const std::string bundle = *names.begin();
        const json& app = packages.front().module["app"];
        const int version_code = app.value("versionCode", 0);
        if (installed.contains(bundle) && version_code < installed[bundle].value("versionCode", 0)) {
            return refuse(QStringLiteral("code:9568263\nerror: install version downgrade."));
        }
        // Every package of an install and the installed bundle carry one certificate.
        const QString signature = packages.front().signature;
        for (const Package& p : packages) {
            if (p.signature != signature) return refuse(QStringLiteral("code:9568332\nerror: install sign info inconsistent."));
        }
        if (installed.contains(bundle) && installed[bundle]["signature"] != signature.toStdString()) {
            return refuse(QStringLiteral("code:9568332\nerror: install sign info inconsistent."));
        }
        json modules = json::array();
        json installed_files = json::array();  // the package files this install took, in order
        for (const QString& local : files) installed_files.push_back(QFileInfo(local).fileName().toStdString());
        std::string main_element;
        for (const Package& p : packages) {
            const json& module = p.module["module"];
            modules.push_back({{"name", module.value("name", "")}, {"type", module.value("type", "")}, {"mainElement", module.value("mainElement", "")}});
            if (module.value("type", "") == "entry") main_element = module.value("mainElement", "");
        }
        const int starts = installed.contains(bundle) ? installed[bundle].value("starts", 0) : 0;
        installed[bundle] = json{{"signature", signature.toStdString()},
                                 {"versionCode", version_code},
                                 {"versionName", app.value("versionName", "")},
                                 {"mainElement", main_element},
                                 {"modules", modules},
                                 {"files", installed_files},
                                 {"installTime", QDateTime::currentMSecsSinceEpoch()},
                                 {"starts", starts}};
        sim.device_output(QStringLiteral("install bundle successfully.\n"));
    } else if (is({"aa", "start", "-a"}) && words.size() == 8 && words[4] == u"-b" && words[6] == u"-m") {
        if (forced("start")) return 0;
        const std::string bundle = words[5].toStdString();
        bool found = false;
        if (installed.contains(bundle)) {
            // A bundle put in place by a test without its modules has one entry module.
            const json entry = {{{"name", "entry"}, {"mainElement", installed[bundle].value("mainElement", "")}}};
            for (const json& m : installed[bundle].value("modules", entry)) {
                if (m.is_object() && m.value("mainElement", "") == words[3].toStdString() && m.value("name", "") == words[7].toStdString()) found = true;
            }
        }
        if (found) {
            installed[bundle]["starts"] = installed[bundle].value("starts", 0) + 1;
            sim.device_output(QStringLiteral("start ability successfully.\n"));
        } else {
            sim.device_output(QStringLiteral("error: failed to start ability.\nError Code:10104001  Error Message:The specified ability does not exist\n"));
        }
    } else if (is({"bm", "dump", "-n"}) && words.size() == 4) {
        if (forced("dump")) return 0;
        const std::string bundle = words[3].toStdString();
        if (!installed.contains(bundle)) {
            sim.device_output(QStringLiteral("error: failed to get information and the parameters may be wrong.\n"));
            return 0;
        }
        const json& b = installed[bundle];
        json module_infos = json::array();
        json module_names = json::array();
        for (const json& m : b.value("modules", json::array())) {
            if (!m.is_object()) continue;
            const std::string name = m.value("name", "");
            const std::string main = m.value("mainElement", "");
            json abilities = json::array();
            if (!main.empty()) abilities.push_back({{"name", main}, {"bundleName", bundle}, {"moduleName", name}});
            module_infos.push_back({{"name", name}, {"moduleName", name}, {"mainAbility", main}, {"abilityInfos", abilities}});
            module_names.push_back(name);
        }
        const json info = {{"appId", bundle + "_BFakeAppId="},
                           {"compatibleVersion", 12},
                           {"hapModuleInfos", module_infos},
                           {"hapModuleNames", module_names},
                           {"installTime", b.value("installTime", 0)},
                           {"name", bundle},
                           {"applicationInfo",
                            {{"bundleName", bundle}, {"name", bundle}, {"versionCode", b["versionCode"]}, {"versionName", b["versionName"]}, {"debug", true}}},
                           {"targetVersion", 12},
                           {"uid", 20010000 + static_cast<int>(std::accumulate(bundle.begin(), bundle.end(), 0u) % 1000)},
                           {"versionCode", b["versionCode"]},
                           {"versionName", b["versionName"]}};
        sim.device_output(QString::fromStdString(bundle) + QStringLiteral(":\n") + QString::fromStdString(info.dump(4)) + u'\n');
    } else if (is({"bm", "dump", "-a"})) {
        if (forced("dump-a")) return 0;
        QString listing = QStringLiteral("ID: 100:\n");
        for (const QString& b : kSystemBundles) listing += u'\t' + b + u'\n';
        std::set<std::string> bundles;  // in name order, as bm lists them
        for (auto it = installed.begin(); it != installed.end(); ++it) bundles.insert(it.key());
        for (const std::string& b : bundles) listing += u'\t' + QString::fromStdString(b) + u'\n';
        sim.device_output(listing);
    } else {
        sim.device_output(QStringLiteral("/bin/sh: %1: not found\n").arg(program));
        return 127;
    }
    return 0;
}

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

void run_file_send(Sim& sim, DeviceSession& session, const QStringList& args) {
    if (args.size() != 4 || args[1] != u"send") return sim.hdc_message(QStringLiteral("[Fail]There is no remote path"));
    if (session.hangs("send")) hang_forever();
    if (auto forced = session.forced_failure("send")) return sim.hdc_message(*forced);
    const QString local = args[2];
    const QString remote = args[3];
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QFile source(local);
    if (!QFileInfo(local).isFile() || !source.open(QIODevice::ReadOnly)) {
        const QString shown = QFileInfo(local).absoluteFilePath();
        sim.device_output(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1\n").arg(shown));
        return sim.device_output(QStringLiteral("[F][%1] open path:%2, localPath:%2, error:no such file or directory, dir:0, master:1\n")
                                     .arg(stamp, shown));
    }
    const QString name = QFileInfo(local).fileName();
    // Never makes folders: an existing folder gets the file under its own name; any other path
    // is the file's own name, and one ending in "/" cannot be opened.
    QString target = host_path(session, remote);
    if (QFileInfo(target).isDir()) {
        target += u'/' + name;
    } else if (remote.endsWith(u'/')) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1/%2")
                                   .arg(remote.left(remote.size() - 1), name));
    } else if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1").arg(remote));
    }
    const QByteArray bytes = source.readAll();
    QFile destination(target);
    if (QFileInfo(target).isDir() || !destination.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: is a directory, path:%1").arg(remote));
    }
    sim.record["sent"] = json{{"local", local.toStdString()}, {"remote", remote.toStdString()}};
    const int drops = session.state.value("drops", 0);
    if (drops < session.device.config.value("drop_during_send", 0)) {
        // The device goes away half-way: part of the file stays, and the client says only this.
        destination.write(bytes.left(bytes.size() / 2));
        session.state["drops"] = drops + 1;
        session.state["lost"] = true;
        sim.record["dropped"] = true;
        return sim.device_output(QStringLiteral("[F][%1] SendWithCmd hChannel nullptr channelId:%2\n").arg(stamp).arg(3000 + drops));
    }
    destination.write(bytes);
    const int rate = session.device.config.value("send_rate_kib", 0);
    if (rate > 0) QThread::msleep(static_cast<unsigned long>(bytes.size() * 1000 / (qint64(rate) * 1024)));
    session.state["sent"].push_back(json{{"name", name.toStdString()}, {"remote", remote.toStdString()}});
    sim.hdc_message(QStringLiteral("FileTransfer finish, Size:%1, File count = 1, time:12ms rate:%2kB/s")
                        .arg(bytes.size())
                        .arg(bytes.size() / 12));
}

// --- one invocation ------------------------------------------------------------------------

std::unique_ptr<DeviceSession> open_session(const Device& device) {
    auto session = std::make_unique<DeviceSession>();
    session->device = device;
    QDir().mkpath(device.folder());
    // One invocation at a time changes a device; devices run side by side.
    session->lock = std::make_unique<QLockFile>(QDir(device.folder()).filePath(QStringLiteral(".lock")));
    session->lock->setStaleLockTime(0);
    if (!session->lock->tryLock(60000)) return nullptr;
    g_lock = session->lock.get();
    // A device starts like a real one: data/local/tmp exists, nothing below it.
    QDir().mkpath(QDir(session->files_root()).filePath(QStringLiteral("data/local/tmp")));
    session->state = read_json(QDir(device.folder()).filePath(QStringLiteral("state.json")), json::object());
    if (!session->state.contains("installed")) session->state["installed"] = json::object();
    return session;
}

void close_session(DeviceSession& session) {
    write_json(QDir(session.device.folder()).filePath(QStringLiteral("state.json")), session.state);
    session.lock->unlock();
    g_lock = nullptr;
}

// The hdc server's own memory: addresses `tconn` tried in vain, listed Offline from then on.
QString server_state_path() { return QDir(g_server_dir).filePath(QStringLiteral("server.json")); }

void list_targets(Sim& sim, const std::vector<Device>& devices, bool verbose, const json& config) {
    for (const auto& s : config.value("hang", json::array())) {
        if (s == "list") hang_forever();
    }
    // The server keeps its devices by key and lists them in that order.
    std::map<QString, QString> lines;
    for (const Device& d : devices) {
        if (verbose) {
            lines[d.key] = QStringLiteral("%1\t\t%2\t%3\t%4\n").arg(d.key, d.connection, d.state, d.name);
        } else if (d.state == u"Unauthorized") {
            lines[d.key] = d.key + QStringLiteral("\tUnauthorized\n");
        } else if (d.state == u"Connected") {
            lines[d.key] = d.key + u'\n';
        }
    }
    if (verbose) {
        for (const json& address : read_json(server_state_path(), json::object()).value("offline_targets", json::array())) {
            const QString key = qs(address);
            if (!lines.count(key)) lines[key] = QStringLiteral("%1\t\tTCP\tOffline\tunknown...\n").arg(key);
        }
    }
    QString listing;
    for (const auto& [key, line] : lines) listing += line;
    if (listing.isEmpty()) listing = QStringLiteral("[Empty]\r\n");
    // The client appends its own name after every line feed of the verbose listing, also after
    // the CR LF of "[Empty]".
    if (verbose) listing.replace(u'\n', QStringLiteral("\thdc\n"));
    sim.device_output(listing);
}

// `tconn HOST:PORT [-remove]`: (re)connects a TCP device, or drops its connection.
void tconn(Sim& sim, const std::vector<Device>& devices, const QStringList& args) {
    const QString address = args.value(1);
    const bool remove = args.value(2) == u"-remove";
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.key == address; });
    if (remove) {
        if (device == devices.end() || device->state != u"Connected") return sim.hdc_message(QStringLiteral("[Fail]No target available"));
        std::unique_ptr<DeviceSession> session = open_session(*device);
        if (!session) return;
        session->state["offline_until_tconn"] = true;
        close_session(*session);
        return;
    }
    if (!address.contains(u':')) return sim.hdc_message(QStringLiteral("[Fail]CreateConnect failed"));
    if (device == devices.end() || device->lost) {
        if (device == devices.end()) {
            json server = read_json(server_state_path(), json::object());
            json& tried = server["offline_targets"];
            if (std::find(tried.begin(), tried.end(), address.toStdString()) == tried.end()) tried.push_back(address.toStdString());
            write_json(server_state_path(), server);
        }
        return sim.hdc_message(QStringLiteral("[Fail]Connect failed"));
    }
    if (device->state == u"Connected" && !device->tconn_first) {
        return sim.hdc_message(QStringLiteral("[Info]Target is connected, repeat operation"));
    }
    std::unique_ptr<DeviceSession> session = open_session(*device);
    if (!session) return;
    session->state["offline_until_tconn"] = false;
    session->state["tconned"] = true;
    close_session(*session);
    sim.hdc_message(QStringLiteral("Connect OK"));
}

void run(Sim& sim, const json& config, QStringList args) {
    QString target;
    QString server;
    while (args.size() >= 2 && (args[0] == u"-t" || args[0] == u"-s")) {
        (args[0] == u"-t" ? target : server) = args[1];
        args = args.mid(2);
    }
    if (!target.isEmpty()) sim.record["target"] = target.toStdString();
    // The client answers this itself, without its server.
    if (!args.isEmpty() && (args[0] == u"--version" || args[0] == u"-v" || args[0] == u"version")) {
        for (const auto& s : config.value("hang", json::array())) {
            if (s == "version") hang_forever();
        }
        return sim.device_output(QStringLiteral("Ver: 3.2.0f\n"));
    }
    // The client reaches only a server that runs; it says so on standard error after trying for
    // a while. With "servers", each address is a server of its own, with its own devices.
    const QString address = server.isEmpty() ? QStringLiteral("127.0.0.1:8710") : server;
    json server_config = config;
    bool reachable = false;
    if (config.contains("servers")) {
        const json& servers = config["servers"];
        reachable = servers.is_object() && servers.contains(address.toStdString());
        if (reachable) {
            server_config.erase("servers");
            for (auto& [k, v] : servers[address.toStdString()].items()) server_config[k] = v;
            g_server_dir = QDir(g_state_dir).filePath(QStringLiteral("servers/") + QString::fromLatin1(QUrl::toPercentEncoding(address)));
        }
    } else {
        reachable = address == (config.contains("server") ? qs(config["server"]) : QStringLiteral("127.0.0.1:8710"));
    }
    if (!reachable) {
        QThread::msleep(static_cast<unsigned long>(config.value("connect_fail_ms", 12000)));
        sim.err += QStringLiteral("Connect server failed\n");
        return;
    }
    sim.record["server"] = address.toStdString();
    if (args.isEmpty()) return sim.hdc_message(QStringLiteral("[Fail]Unknown command"));
    const std::vector<Device> devices = read_devices(server_config);
    if (args.size() >= 2 && args[0] == u"list" && args[1] == u"targets") {
        return list_targets(sim, devices, args.size() >= 3 && args[2] == u"-v", server_config);
    }
    if (args[0] == u"tconn") return tconn(sim, read_devices(server_config, true), args);
    if (args[0] != u"shell" && args[0] != u"file") return sim.hdc_message(QStringLiteral("[Fail]Unknown command: %1").arg(args[0]));

    const Device* device = nullptr;
    if (!target.isEmpty()) {
        for (const Device& d : devices) {
            if (d.key == target) device = &d;
        }
        if (!device) return sim.hdc_message(QStringLiteral("[Fail]Not match target founded, check connect-key please"));
    } else {
        std::vector<const Device*> attached;
        for (const Device& d : devices) {
            if (d.state != u"Offline") attached.push_back(&d);
        }
        if (attached.size() != 1) {
            return sim.hdc_message(QStringLiteral("[Fail]ExecuteCommand need connect-key? please confirm a device by help info"));
        }
        device = attached.front();
    }
    if (device->state != u"Connected") return sim.hdc_message(QStringLiteral("[Fail][E001005] Device not found or connected"));

    const int latency = device->config.value("latency_ms", 0);
    if (latency > 0) QThread::msleep(static_cast<unsigned long>(latency));
    std::unique_ptr<DeviceSession> session = open_session(*device);
    if (!session) {
        sim.err += QStringLiteral("hdc-sim: the device state is locked\n");
        return;
    }
    sim.record["device"] = device->key.toStdString();
    if (args[0] == u"file") {
        run_file_send(sim, *session, args);
    } else {
        run_shell(sim, *session, args.mid(1));
    }
    close_session(*session);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    g_state_dir = qEnvironmentVariable("HDC_SIM_STATE");
    if (g_state_dir.isEmpty()) g_state_dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("hdc-sim-state"));
    QDir().mkpath(g_state_dir);
    g_server_dir = g_state_dir;

    const json config = read_json(QDir(g_state_dir).filePath(QStringLiteral("config.json")), json::object());
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == u"-m") serve(args.value(1).toInt());
    ensure_server(config.is_object() ? config : json::object());
    Sim sim;
    json args_json = json::array();
    for (const QString& a : args) args_json.push_back(a.toStdString());
    sim.record["args"] = args_json;
    run(sim, config.is_object() ? config : json::object(), args);

    sim.record["stdout"] = sim.out.toStdString();
    QFile log(QDir(g_state_dir).filePath(QStringLiteral("log.jsonl")));
    // One write per record: invocations on other devices append at the same time.
    if (log.open(QIODevice::Append | QIODevice::Unbuffered)) log.write(QByteArray::fromStdString(sim.record.dump()) + '\n');

    const QByteArray out = sim.out.toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    const QByteArray err = sim.err.toUtf8();
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    return 0;
}
