// hdc-sim: a simulated HarmonyOS device behind the hdc command line, for the tests and the demo.
//
// It answers the invocations the program makes with the real tool's texts (exit status 0 even
// on failure, CR LF on hdc's own messages, LF on device output). Device-shell commands are joined
// and unwrapped as hdc and the device do, then split into words by a POSIX parser of its own: it
// never runs a shell, and shell syntax left unquoted ($, `, ;, |, &, <, >, newline; $ and ` also
// inside double quotes) is refused and recorded as an injection.
//
// The device lives in a folder: $HDC_SIM_STATE, else hdc-sim-state/ beside this program.
//   config.json  {"devices": [...], "unauthorized": false, "udid": "...",
//                 "hang": ["install", ...], "fail": {"start": "error: ...", ...}}
//   state.json   installed bundles and their starts (kept by the simulator)
//   files/       what `file send` delivered, under its remote path
//   log.jsonl    one line per invocation
// Step names for hang/fail: version, list, udid, force-stop, uninstall, rm, send, install, start,
// dump, dump-a.
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QThread>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdio>
#include <optional>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

QString g_state_dir;
QLockFile* g_lock = nullptr;

QString state_path(const QString& name) { return QDir(g_state_dir).filePath(name); }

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

json default_config() {
    return json{{"devices", json::array({"FMR0223C13000649"})},
                {"unauthorized", false},
                {"udid", "6A1F3B2C9D8E7F60514233241506F7E8A9B0C1D2E3F405162738495A6B7C8D9E"},
                {"hang", json::array()},
                {"fail", json::object()}};
}

struct Sim {
    json config;
    json state;
    json record = json::object();
    QString out;  // standard output
    QString err;  // standard error

    void hdc_message(const QString& text) { out += text + QStringLiteral("\r\n"); }
    void device_output(const QString& text) { out += text; }
    bool hangs(const char* step) const {
        for (const auto& s : config["hang"]) {
            if (s == step) return true;
        }
        return false;
    }
    std::optional<QString> forced_failure(const char* step) const {
        if (config["fail"].contains(step)) return QString::fromStdString(config["fail"][step].get<std::string>());
        return std::nullopt;
    }
};

[[noreturn]] void hang_forever() {
    std::fflush(stdout);
    if (g_lock) g_lock->unlock();  // other invocations still get through
    // A child of our own holds the pipes too, as a real tool's helpers might; a time-out must
    // kill the whole group.
    if (::fork() == 0) {
        for (;;) ::pause();
    }
    for (;;) ::pause();
}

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

// POSIX word splitting without expansion; false when the command holds live shell syntax.
bool split_words(const QString& command, QStringList& words) {
    QString word;
    bool in_word = false;
    enum { None, Single, Double } quote = None;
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
                return false;
            } else if (c == u'\\' && i + 1 < command.size() && QStringLiteral("$`\"\\\n").contains(command.at(i + 1))) {
                word += command.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            if (in_word) words.append(word);
            word.clear();
            in_word = false;
            continue;
        }
        if (QStringLiteral("$`;|&<>\n()").contains(c)) return false;
        in_word = true;
        if (c == u'\'') quote = Single;
        else if (c == u'"') quote = Double;
        else if (c == u'\\' && i + 1 < command.size()) word += command.at(++i);
        else word += c;
    }
    if (quote != None) return false;
    if (in_word) words.append(word);
    return true;
}

QString device_file(const QString& remote) { return QDir(state_path(QStringLiteral("files"))).filePath(QDir::cleanPath(remote)); }

struct Package {
    bool ok = false;
    QString error;
    json module;
    QString signature;
};

Package read_package(const QString& path) {
    Package p;
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        p.error = QStringLiteral("code:9568269\nerror: install parse profile bundle failed.");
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
        p.error = QStringLiteral("code:9568269\nerror: install parse profile bundle failed.");
        return p;
    }
    p.module = json::parse(module->constBegin(), module->constEnd(), nullptr, false);
    if (p.module.is_discarded() || !p.module.is_object()) {
        p.error = QStringLiteral("code:9568269\nerror: install parse profile bundle failed.");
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

const QStringList kSystemBundles = {QStringLiteral("com.ohos.settings"), QStringLiteral("com.ohos.launcher"),
                                    QStringLiteral("com.ohos.systemui"), QStringLiteral("com.huawei.hmos.browser")};

void run_device_command(Sim& sim, const QStringList& words) {
    json& installed = sim.state["installed"];
    auto is = [&](std::initializer_list<const char*> head) {
        if (words.size() < static_cast<qsizetype>(head.size())) return false;
        int i = 0;
        for (const char* h : head) {
            if (words[i++] != QLatin1String(h)) return false;
        }
        return true;
    };
    auto fail_or = [&](const char* step) {
        if (sim.hangs(step)) hang_forever();
        if (auto forced = sim.forced_failure(step)) {
            sim.device_output(*forced + u'\n');
            return true;
        }
        return false;
    };
    if (is({"bm", "get", "--udid"})) {
        if (fail_or("udid")) return;
        sim.device_output(QStringLiteral("udid of current device is :\n%1\n").arg(QString::fromStdString(sim.config["udid"].get<std::string>())));
    } else if (is({"aa", "force-stop"}) && words.size() == 3) {
        if (fail_or("force-stop")) return;
        if (installed.contains(words[2].toStdString())) {
            sim.device_output(QStringLiteral("force stop process successfully.\n"));
        } else {
            sim.device_output(QStringLiteral("error: failed to force stop process.\nError Code:10106401  Error Message:kill process failed\n"));
        }
    } else if (is({"bm", "uninstall", "-n"}) && words.size() == 4) {
        if (fail_or("uninstall")) return;
        if (installed.erase(words[3].toStdString()) > 0) {
            sim.device_output(QStringLiteral("uninstall bundle successfully.\n"));
        } else {
            sim.device_output(QStringLiteral("error: failed to uninstall bundle.\ncode:9568386\nerror: uninstall missing installed bundle.\n"));
        }
    } else if (is({"rm", "-f"})) {
        if (fail_or("rm")) return;
        for (qsizetype i = 2; i < words.size(); ++i) QFile::remove(device_file(words[i]));
    } else if (is({"bm", "install"})) {
        if (fail_or("install")) return;
        QStringList paths;
        for (qsizetype i = 2; i + 1 < words.size(); i += 2) {
            if (words[i] == u"-p") paths.append(words[i + 1]);
        }
        auto refuse = [&](const QString& why) {
            sim.device_output(QStringLiteral("error: failed to install bundle.\n%1\n").arg(why));
        };
        std::optional<Package> hap;
        std::optional<Package> hsp;
        for (const QString& remote : paths) {
            const QString local = device_file(remote);
            if (!QFileInfo::exists(local)) return refuse(QStringLiteral("code:9568269\nerror: install file path invalid."));
            Package p = read_package(local);
            if (!p.ok) return refuse(p.error);
            const std::string type = p.module["module"].value("type", "");
            if (type == "shared") hsp = p;
            else hap = p;
        }
        if (!hap) return refuse(QStringLiteral("code:9568269\nerror: install parse profile bundle failed."));
        if (!hsp) return refuse(QStringLiteral("code:9568305\nerror: dependent module does not exist."));
        const std::string bundle = hap->module["app"].value("bundleName", "");
        if (hsp->module["app"].value("bundleName", "") != bundle) {
            return refuse(QStringLiteral("code:9568262\nerror: install bundle name is not same."));
        }
        if (hap->signature != hsp->signature) return refuse(QStringLiteral("code:9568332\nerror: install sign info inconsistent."));
        if (installed.contains(bundle) && installed[bundle]["signature"] != hap->signature.toStdString()) {
            return refuse(QStringLiteral("code:9568332\nerror: install sign info inconsistent."));
        }
        const int starts = installed.contains(bundle) ? installed[bundle].value("starts", 0) : 0;
        installed[bundle] = json{{"signature", hap->signature.toStdString()},
                                 {"versionCode", hap->module["app"].value("versionCode", 0)},
                                 {"versionName", hap->module["app"].value("versionName", "")},
                                 {"mainElement", hap->module["module"].value("mainElement", "")},
                                 {"modules", json::array({hap->module["module"].value("name", ""), hsp->module["module"].value("name", "")})},
                                 {"starts", starts}};
        sim.device_output(QStringLiteral("install bundle successfully.\n"));
    } else if (is({"aa", "start", "-a"}) && words.size() == 8 && words[4] == u"-b" && words[6] == u"-m") {
        if (fail_or("start")) return;
        const std::string bundle = words[5].toStdString();
        if (installed.contains(bundle) && installed[bundle]["mainElement"] == words[3].toStdString()) {
            installed[bundle]["starts"] = installed[bundle].value("starts", 0) + 1;
            sim.device_output(QStringLiteral("start ability successfully.\n"));
        } else {
            sim.device_output(QStringLiteral("error: failed to start ability.\nError Code:10104001  Error Message:The specified ability does not exist\n"));
        }
    } else if (is({"bm", "dump", "-n"}) && words.size() == 4) {
        if (fail_or("dump")) return;
        const std::string bundle = words[3].toStdString();
        if (!installed.contains(bundle)) {
            sim.device_output(QStringLiteral("error: failed to get information and the parameters may be wrong.\n"));
            return;
        }
        const json& b = installed[bundle];
        json info = {{"name", bundle}, {"versionCode", b["versionCode"]}, {"versionName", b["versionName"]},
                     {"hapModuleInfos", json::array({{{"mainAbility", b["mainElement"]}, {"moduleName", "entry"}}})},
                     {"applicationInfo", {{"bundleName", bundle}, {"debug", true}}}};
        sim.device_output(QString::fromStdString(bundle) + QStringLiteral(":\n") + QString::fromStdString(info.dump(4)) + u'\n');
    } else if (is({"bm", "dump", "-a"})) {
        if (fail_or("dump-a")) return;
        QString listing = QStringLiteral("ID: 100:\n");
        for (const QString& b : kSystemBundles) listing += u'\t' + b + u'\n';
        for (auto it = installed.begin(); it != installed.end(); ++it) listing += u'\t' + QString::fromStdString(it.key()) + u'\n';
        sim.device_output(listing);
    } else {
        sim.device_output(QStringLiteral("/bin/sh: %1: not found\n").arg(words.value(0)));
    }
}

void run(Sim& sim, QStringList args) {
    QString target;
    if (args.size() >= 2 && args[0] == u"-t") {
        target = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty()) return sim.hdc_message(QStringLiteral("[Fail]Unknown command"));
    if (args[0] == u"--version" || args[0] == u"-v" || args[0] == u"version") {
        if (sim.hangs("version")) hang_forever();
        return sim.hdc_message(QStringLiteral("Ver: 3.2.0f"));
    }
    const json& devices = sim.config["devices"];
    const bool unauthorized = sim.config.value("unauthorized", false);
    if (args.size() >= 2 && args[0] == u"list" && args[1] == u"targets") {
        if (sim.hangs("list")) hang_forever();
        if (devices.empty()) return sim.hdc_message(QStringLiteral("[Empty]"));
        for (const auto& d : devices) {
            const QString key = QString::fromStdString(d.get<std::string>());
            sim.hdc_message(unauthorized ? key + QStringLiteral("\tUnauthorized") : key);
        }
        return;
    }
    if (args[0] != u"shell" && args[0] != u"file") return sim.hdc_message(QStringLiteral("[Fail]Unknown command: %1").arg(args[0]));
    if (!target.isEmpty()) {
        bool known = false;
        for (const auto& d : devices) known = known || d == target.toStdString();
        if (!known) return sim.hdc_message(QStringLiteral("[Fail]Not match target founded, check connect-key please"));
    } else if (devices.size() != 1) {
        return sim.hdc_message(QStringLiteral("[Fail]ExecuteCommand need connect-key? please confirm a device by help info"));
    }
    if (unauthorized) return sim.hdc_message(QStringLiteral("[Fail][E001005] Device not found or connected"));

    if (args[0] == u"file") {
        if (args.size() != 4 || args[1] != u"send") return sim.hdc_message(QStringLiteral("[Fail]There is no remote path"));
        if (sim.hangs("send")) hang_forever();
        if (auto forced = sim.forced_failure("send")) return sim.hdc_message(*forced);
        const QString local = args[2];
        QFile source(local);
        if (!source.open(QIODevice::ReadOnly)) {
            return sim.hdc_message(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1").arg(local));
        }
        const QString remote_dir = device_file(args[3]);
        QDir().mkpath(remote_dir);
        const QString copy = QDir(remote_dir).filePath(QFileInfo(local).fileName());
        QFile::remove(copy);
        source.close();
        QFile::copy(local, copy);
        sim.record["sent"] = json{{"local", local.toStdString()}, {"remote", args[3].toStdString()}};
        json& sent = sim.state["sent"];
        sent.push_back(json{{"name", QFileInfo(local).fileName().toStdString()}, {"remote", args[3].toStdString()}});
        return sim.hdc_message(QStringLiteral("FileTransfer finish, Size:%1, File count = 1, time:12ms rate:%2kB/s")
                                   .arg(QFileInfo(local).size())
                                   .arg(QFileInfo(local).size() / 12));
    }

    const QString command = unwrap(join_shell_args(args.mid(1)));
    sim.record["device_command"] = command.toStdString();
    QStringList words;
    if (!split_words(command, words)) {
        sim.record["injected"] = true;
        json& injections = sim.state["injections"];
        injections.push_back(command.toStdString());
        return sim.device_output(QStringLiteral("[Fail]hdc-sim: refused unquoted shell syntax in: %1\n").arg(command));
    }
    json w = json::array();
    for (const QString& word : words) w.push_back(word.toStdString());
    sim.record["words"] = w;
    run_device_command(sim, words);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    g_state_dir = qEnvironmentVariable("HDC_SIM_STATE");
    if (g_state_dir.isEmpty()) g_state_dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("hdc-sim-state"));
    QDir().mkpath(g_state_dir);

    // One invocation at a time changes the device.
    QLockFile lock(state_path(QStringLiteral(".lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(60000)) {
        std::fprintf(stderr, "hdc-sim: the device state is locked\n");
        return 1;
    }
    Sim sim;
    sim.config = read_json(state_path(QStringLiteral("config.json")), default_config());
    const json defaults = default_config();
    for (auto& [key, value] : defaults.items()) {
        if (!sim.config.contains(key)) sim.config[key] = value;
    }
    sim.state = read_json(state_path(QStringLiteral("state.json")), json::object());
    if (!sim.state.contains("installed")) sim.state["installed"] = json::object();

    const QStringList args = QCoreApplication::arguments().mid(1);
    json args_json = json::array();
    for (const QString& a : args) args_json.push_back(a.toStdString());
    sim.record["args"] = args_json;
    g_lock = &lock;
    run(sim, args);
    write_json(state_path(QStringLiteral("state.json")), sim.state);
    sim.record["stdout"] = sim.out.toStdString();
    QFile log(state_path(QStringLiteral("log.jsonl")));
    if (log.open(QIODevice::Append)) log.write(QByteArray::fromStdString(sim.record.dump()) + '\n');
    lock.unlock();

    const QByteArray out = sim.out.toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    const QByteArray err = sim.err.toUtf8();
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    return 0;
}
