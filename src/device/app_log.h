#pragma once

#include "common/platform.h"
#include "device/hdc_runner.h"
#include "device/hilog_line.h"
#include "device/log_filter.h"
#include "device/log_ring.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quillfern {

// The app's process on a device, as `pidof BUNDLE` tells it.
struct AppProcess {
    enum class State { Running, NotRunning, Unknown };
    State state = State::Unknown;
    qint32 pid = -1;
    QString error;  // Unknown: why
    bool device_gone = false;
    bool operator==(const AppProcess&) const = default;
};

// `pidof` prints nothing both when the app is not running and when the device went away in the
// middle, so the command says the first in words of its own.
QStringList pidof_command(const QString& bundle);
AppProcess read_pidof(const HdcResult& result);
AppProcess find_app_process(const HdcRunner& runner, const QString& bundle);

// What hilog is asked for: one process's lines, the buffer only (-x) or the buffer and then
// whatever comes (a follow, run with `exec` so that it ends with the client), at most `tail`
// lines of the buffer (-z; -1: all of them), only these levels (-L).
struct HilogQuery {
    qint32 pid = -1;
    bool follow = false;
    int tail = -1;
    std::optional<LevelMask> levels;
};
QStringList hilog_command(const HilogQuery& query);

// A follow in one round trip: the app's first process (pidof), then hilog for it (-P, -z, -L
// as in hilog_command) run with `exec` in the shell's place. Its first line says which process
// ("quillfern-pid PID"), or that the app is not running.
QStringList follow_command(const QString& bundle, int tail = -1, std::optional<LevelMask> levels = std::nullopt);
// What the follow command printed before hilog's lines: up to its line naming the process, or
// all of it when it ended without one (read then as pidof_command's answer is: nothing at all is
// a lost device); `err` is what hdc said on standard error.
AppProcess read_follow_start(const QString& printed, const QString& err = {});

// `hilog -r`: the device's log buffer emptied ("清空"); hilog says so in words.
QStringList clear_log_command();
HdcResult clear_device_log(const HdcRunner& runner);

// The app's log once: the lines of its current process that the device's buffer holds.
struct AppLogSnapshot {
    AppProcess process;
    std::vector<LogEntry> lines;
    QString error;  // the buffer could not be read (the process was found)
    bool ok() const { return process.state == AppProcess::State::Running && error.isEmpty(); }
};
AppLogSnapshot read_app_log(const HdcRunner& runner, const QString& bundle, int tail = -1,
                            std::optional<LevelMask> levels = std::nullopt);

// Where a follow is, for a status line.
struct FollowStatus {
    enum class State {
        Starting,    // asking for the app's PID
        NotRunning,  // the app is not running; asked again every pid_check_ms
        Following,   // hilog runs for `pid`
        DeviceLost,  // the device went away: the follow has ended
        Failed,      // hilog could not be run or kept ending at once: the follow has ended
        Stopped,     // stop() (or the program closing) ended it
    };
    State state = State::Starting;
    qint32 pid = -1;
    QString error;  // DeviceLost, Failed: what was said
    bool ended() const { return state == State::DeviceLost || state == State::Failed || state == State::Stopped; }
};

struct AppLogFollowOptions {
    QString bundle;
    std::optional<LevelMask> device_levels;  // -L on the device; nothing: every level
    int pid_check_ms = 2000;  // how often the PID is asked again, to notice a restart
    int tail = -1;            // the buffer lines shown first for each process (-1: all)
    // Longer lines are handed over cut (a window keeps no more of them): nothing waits whole.
    qsizetype max_line_bytes = -1;
};

struct AppLogCallbacks {
    // The lines as they arrive, a batch per read, with the program's notices among them ("应用未运行",
    // the new PID after a restart). Called from the follow's own threads, never concurrently.
    std::function<void(std::vector<LogEntry>&& batch)> lines;
    // Every change of state. Same threads as `lines`.
    std::function<void(const FollowStatus& status)> status;
    // When set, the device's lines come here instead, as one text per read of whole lines each
    // ended by LF (valid UTF-8, none empty, not cut), and only the notices come to `lines`: for a
    // reader that writes them out as they are, with nothing to do for each line. Same threads.
    std::function<void(QByteArrayView text)> text;
};

// Follows the app's log on the runner's device until `stop` says so or the follow cannot go on:
// runs follow_command (again when the app restarts, with a line saying so, or hilog ended) and
// delivers hilog's lines, each once however often hilog starts again for the same process.
// Blocks the calling thread; returns the last status. Nothing is left running on the device
// when it returns.
FollowStatus follow_app_log(const HdcRunner& runner, const AppLogFollowOptions& options, const AppLogCallbacks& callbacks,
                            const std::function<bool()>& stop);

// follow_app_log on threads of its own, for a window: start() returns at once, stop() returns
// promptly (the client is killed, the threads joined) and no callback runs after it returned.
// Destroying it stops it.
class AppLogFollow final {
public:
    AppLogFollow(HdcRunner runner, AppLogFollowOptions options, AppLogCallbacks callbacks);
    ~AppLogFollow();
    AppLogFollow(const AppLogFollow&) = delete;
    AppLogFollow& operator=(const AppLogFollow&) = delete;

    void start();
    // Called from inside a callback it only asks the follow to stop, and returns.
    void stop();
    bool running() const { return running_.load(); }

private:
    HdcRunner runner_;
    AppLogFollowOptions options_;
    AppLogCallbacks callbacks_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// What a line kept cut says after its text: " … [共 65536 字节]".
QString cut_note(const LogEntry& entry);

// The ring's lines that pass the filter (what the log window shows) as a UTF-8 text file
// ("保存"), written atomically (never a half file under the name); each line ends in CR LF when
// `crlf` (the system's rule for saved text), else LF. A line kept cut says so. When `devices`
// names more than one device (entry.device N is devices[N - 1]), each line starts with its
// device in brackets, as the window shows it.
bool save_log_text(const QString& path, const LogRing& ring, const LogFilter& filter, QString* error,
                   bool crlf = platform::saved_text_uses_crlf(), const QStringList& devices = {});
// "[DEVICE] " for a line of a log that holds several devices' lines; empty otherwise.
QString device_label(const LogEntry& entry, const QStringList& devices);

}  // namespace quillfern
