#pragma once

// The pieces of hdc-sim shared by its parts: the state folder, the devices, one invocation's
// output and record, and the device's side of it. Each part of the simulation is a file of its
// own: server.cpp (listing, `tconn`, the background server), files.cpp (the device's file
// system, `file send`), file_recv.cpp (`file recv`), shell.cpp (the device shell), bm.cpp and
// aa.cpp (the device tools), pidof.cpp (running apps), hilog.cpp (the log buffer and its
// readers), snapshot.cpp (snapshot_display), param.cpp (system parameters) and faults.cpp (apps
// that fault after their start, and the fault logs).
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QLockFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

using json = nlohmann::ordered_json;

namespace hdc_sim {

extern QString g_state_dir;
extern QString g_server_dir;  // the state of the hdc server asked: g_state_dir, or its folder under servers/
extern QLockFile* g_lock;

extern const char* const kDefaultKey;
extern const char* const kDefaultUdid;

// The device's clock: the host's, moved by HDC_SIM_CLOCK_OFFSET_MS milliseconds when that is set,
// so that tests can run the simulated device on any date.
qint64 now_ms();
QDateTime now();

json read_json(const QString& path, json fallback);
void write_json(const QString& path, const json& value);
QString qs(const json& value);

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
std::vector<Device> read_devices(const json& config, bool unlisted = false);

struct Sim {
    json record = json::object();
    bool lost = false;  // the device went away in the middle of the command
    bool exited = false;  // the device shell ran `exit`
    bool exec = false;  // the command was run with `exec`: it is the process the daemon ends
    bool recorded = false;  // its line in log.jsonl is written
    QString out;  // standard output, not yet written
    QString written;  // standard output written before the record was (a command that paused)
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
    // How long bm takes for a step ("slow_ms": {"install": N, "uninstall": N}); 0: no time.
    int slow_ms(const char* step) const {
        const json slow = device.config.value("slow_ms", json::object());
        return slow.is_object() ? slow.value(step, 0) : 0;
    }
    std::optional<QString> forced_failure(const char* step) const {
        const json fail = device.config.value("fail", json::object());
        if (fail.contains(step)) return qs(fail[step]);
        return std::nullopt;
    }
    QString files_root() const { return QDir(device.folder()).filePath(QStringLiteral("files")); }
};

[[noreturn]] void hang_forever();

// One invocation at a time changes a device: its state is read and locked here, written back and
// unlocked by close_session. Nothing when the device stays locked.
std::unique_ptr<DeviceSession> open_session(const Device& device);
void close_session(DeviceSession& session);

// The device's switches for a step: it hangs, loses the device (what was printed so far comes
// back, and nothing more), or prints a forced failure. True when the step is done with that.
bool forced_step(Sim& sim, DeviceSession& session, const char* step);

// bm at work for `ms` on a change of one bundle (its new entry, or null for an uninstall), as on
// a real device: the change happens on the device when the time is up, whether or not this
// client is still there to print `said` (killing the hdc client does not stop bm).
void finish_later(Sim& sim, DeviceSession& session, const std::string& bundle, const json& entry, int ms, const QString& said);

// Waits `ms` with the device unlocked, so other invocations get through meanwhile; its state is
// read again after.
void wait_unlocked(DeviceSession& session, int ms);

// Whether a command's words begin with `head`.
bool starts_with(const QStringList& words, std::initializer_list<const char*> head);

// server.cpp
void ensure_server(const json& config);
[[noreturn]] void serve(int lifetime_ms);
void list_targets(Sim& sim, const std::vector<Device>& devices, bool verbose, const json& config);
void tconn(Sim& sim, const std::vector<Device>& devices, const QStringList& args, const json& config);

// files.cpp
QStringList device_components(const QString& path);
QString host_path(const DeviceSession& session, const QString& device_path);
// The paths after `file send` and `file recv` as the client reads them: it writes its working
// folder `cwd` between double quotes and the words (one holding a blank wrapped in double quotes)
// into one line, then splits that line again, where a double quote opens or closes a quoted part
// and is dropped. So a path holding one is no longer the word that was given, and a working
// folder holding one takes every path with it.
QStringList client_words(const QString& cwd, const QStringList& words);
void run_file_send(Sim& sim, DeviceSession& session, const QStringList& args);

// shell.cpp
void run_shell(Sim& sim, DeviceSession& session, const QStringList& args);

// bm.cpp and aa.cpp: the exit status of a command of theirs; nothing when the words are not one.
std::optional<int> run_bm(Sim& sim, DeviceSession& session, const QStringList& words);
std::optional<int> run_aa(Sim& sim, DeviceSession& session, const QStringList& words);

// main.cpp: the invocation's line in log.jsonl (once), and what it printed so far written out
// now (a command that goes on printing).
void write_record(Sim& sim);
void flush_output(Sim& sim);

// pidof.cpp: running apps, each with a PID, and `pidof`.
qint32 app_started(DeviceSession& session, const QString& bundle);
void app_stopped(DeviceSession& session, const QString& bundle);
std::optional<int> run_pidof(Sim& sim, DeviceSession& session, const QStringList& words);

// hilog.cpp: the device's log buffer, `hilog` and its readers.
void hilog_add(const Device& device, qint32 pid, char level, const QString& domain, const QString& process, const QString& tag,
               const QString& message);
std::optional<int> run_hilog(Sim& sim, DeviceSession& session, const QStringList& words);

// The lines of one process in the device's log buffer, oldest first.
QStringList hilog_lines_of(const Device& device, qint32 pid);

// faults.cpp: an app that faults after its start ("crash_on_start": {"BUNDLE": {"seconds": S,
// "kind": "jscrash" | "cppcrash" | "appfreeze" | "exit"}}): `aa start` plans it, and the first
// call on the device after its time applies it (the process ends, its log lines, the fault log
// in /data/log/faultlog/faultlogger as the device lab writes it). `ls` and `head -c` read it.
void plan_fault(DeviceSession& session, const QString& bundle, qint32 pid);
void apply_due_faults(DeviceSession& session);
std::optional<int> run_file_tools(Sim& sim, DeviceSession& session, const QStringList& words);

// snapshot.cpp, param.cpp, file_recv.cpp
std::optional<int> run_snapshot_display(Sim& sim, DeviceSession& session, const QStringList& words);
std::optional<int> run_param(Sim& sim, DeviceSession& session, const QStringList& words);
void run_file_recv(Sim& sim, DeviceSession& session, const QStringList& args);

}  // namespace hdc_sim
