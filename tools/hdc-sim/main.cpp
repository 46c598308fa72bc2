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
// joined by `;`, `&&` and `||`, `for NAME in WORDS; do LIST; done`, with the words split and
// unquoted by POSIX rules, a loop's `$NAME` and `$(pidof ...)` as whole words (the only
// expansions the program's commands hold). It never runs a real shell; other shell syntax left
// unquoted ($ and ` otherwise, |, &, <, >, (, ), newline; $ and ` also inside double quotes) is
// refused and recorded as an injection.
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
//                 "slow_ms": {"install": N, "uninstall": N}  bm takes N ms for it; its change
//                                           happens on the device when the time is up, even when
//                                           the client was killed meanwhile (as bm goes on),
//                 "send_rate_kib": N        `file send` moves N KiB a second,
//                 "latency_ms": N           every call on the device takes this long,
//                 "connect_fail_ms": N      how long "Connect server failed" takes (12 s as measured)
//                 "tconn_ms": N             how long a `tconn` to an address nothing answers takes
//                                           before "[Fail]Connect failed" (a device switched off)
//                 "tconn_first": true       (a device's) a network device hdc knows only once `tconn`
//                                           reached it: not listed before
//                 "handshake_ms": N         (a device's) its handshake after `tconn` takes N ms, listed
//                                           Offline until then; on 127.0.0.1 a handshake over 1 s
//                                           makes `tconn` say "[Fail]Connect failed" all the same
//                 "server_process": true    a background server process is started as the real
//                                           client starts one (pid in server.pid), living for
//                                           "server_lifetime_ms" (60 s by default)
//   devices/<key>/state.json   installed bundles (modules, package files) and their starts, what was sent, drops so far,
//                              "lost": true after a drop until a test plugs the device in again
//                              (its daemon is gone: listed Offline, `tconn` fails),
//                              "offline_until_tconn": true for a TCP device whose daemon came
//                              back (listed Offline until `tconn` reaches it),
//                              "pending": a slow bm's change and when it happens
//   server.json                addresses `tconn` did not reach, listed Offline from then on
//   devices/<key>/files/       the device's file system from /; data/local/tmp exists from the start
//   log.jsonl                  one line per invocation (with started_ms, ended_ms)
//                 "hilog_interval_ms": N    a follow's heartbeat comes every N ms (500 as on the lab)
//                 "hilog_burst": N          each heartbeat is N lines per running app
//                 "hilog_reader_lifetime_ms": N  a hilog reader ends by itself after N ms (60 s)
//   devices/<key>/hilog.buf    the device's log buffer (what `hilog` prints); `aa start` logs three
//                              lines, a follow a heartbeat for each running app
//   devices/<key>/readers/PID  one file per `hilog` follow while it runs: a follow run with `exec`
//                              ends with its client, one without is left running (an orphan)
//                              until its lifetime ends; a file whose PID is dead was killed
// Running apps (aa start, until force-stop or uninstall) are in state.json with their PIDs.
//                 "crash_on_start": {"BUNDLE": {"seconds": S, "kind": "jscrash"}}  the app's process
//                                           ends S s (1 by default) after each start and a fault log
//                                           of that kind (jscrash, cppcrash, appfreeze) appears in
//                                           /data/log/faultlog/faultlogger, as on the device lab;
//                                           "exit" ends it without one; S 0: it never runs
// Step names for hang/fail: version, list, udid, force-stop, uninstall, rm, mkdir, send, install,
// start, dump, dump-a, pidof, hilog, snapshot, param, recv, ls, head.
#include "sim.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QLockFile>
#include <QtCore/QThread>

#include <cstdio>

using namespace hdc_sim;

namespace {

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
    if (args[0] == u"tconn") return tconn(sim, read_devices(server_config, true), args, server_config);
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
    if (args[0] == u"file" && args.value(1) == u"recv") {
        run_file_recv(sim, *session, args);
    } else if (args[0] == u"file") {
        run_file_send(sim, *session, args);
    } else {
        run_shell(sim, *session, args.mid(1));
    }
    close_session(*session);
}

}  // namespace

namespace hdc_sim {

void write_record(Sim& sim) {
    if (sim.recorded) return;
    sim.recorded = true;
    sim.record["stdout"] = (sim.written + sim.out).toStdString();
    QFile log(QDir(g_state_dir).filePath(QStringLiteral("log.jsonl")));
#ifdef Q_OS_WIN
    // Windows appends at the end as it was when the file was opened: invocations on other
    // devices would write over each other's records.
    QLockFile appending(log.fileName() + QStringLiteral(".lock"));
    appending.lock();
#endif
    // One write per record: invocations on other devices append at the same time.
    if (log.open(QIODevice::Append | QIODevice::Unbuffered)) log.write(QByteArray::fromStdString(sim.record.dump()) + '\n');
}

void flush_output(Sim& sim) {
    const QByteArray out = sim.out.toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
    if (!sim.recorded) sim.written += sim.out;
    sim.out.clear();
}

}  // namespace hdc_sim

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
    // When it ran, so tests can tell calls made one after another from calls made at once.
    sim.record["started_ms"] = QDateTime::currentMSecsSinceEpoch();
    run(sim, config.is_object() ? config : json::object(), args);
    sim.record["ended_ms"] = QDateTime::currentMSecsSinceEpoch();

    write_record(sim);
    flush_output(sim);
    const QByteArray err = sim.err.toUtf8();
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    return 0;
}