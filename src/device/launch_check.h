#pragma once

#include "device/fault_log.h"
#include "device/hdc_runner.h"
#include "device/shell_batch.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// After the app's starts the device is watched for a while: its PID must stay the one it had
// and no new fault log of the bundle may appear. A fault log counts as new when its name was
// not in the folder when the install began; the device's clock is never compared with ours.

inline constexpr int kDefaultLaunchCheckSeconds = 5;
inline constexpr int kMaxLaunchCheckSeconds = 60;

// The fault logs the device held of the bundle before the install touched it.
struct FaultBaseline {
    bool ok = false;  // false: the device did not answer; the check's first look stands in
    QString bundle;
    QStringList files;
    QDateTime taken;  // on this computer's clock
};
FaultBaseline read_fault_baseline(const HdcOutput& answer, const QString& bundle);
// The question for them, riding on the install's first round trip (ahead of the app's stop);
// its answer lands in `baseline`, which must outlive the trip.
TripUnit fault_baseline_question(const QString& bundle, FaultBaseline& baseline);

// One look at the device: the app's PID and the bundle's fault logs, in one shell round trip.
QStringList launch_poll_command(const QString& bundle);
struct LaunchPoll {
    bool answered = false;  // the whole answer came
    QString error;          // not answered: why
    bool device_gone = false;
    std::vector<qint32> pids;   // every PID pidof named (the app's process first); none: not running
    bool pid_unreadable = false;  // pidof answered neither a PID nor "not running"
    std::vector<FaultLogName> faults;  // the bundle's fault logs, newest first
    bool faults_unreadable = false;  // the folder is there but may not be read (no fault log can show)
};
LaunchPoll read_launch_poll(const HdcOutput& output, const QString& bundle);
// The check's first look, riding on the second start's round trip (right behind the start); the
// look lands in `look`, which must outlive the trip.
TripUnit first_look_question(const QString& bundle, std::optional<LaunchPoll>& look);

// How the app fared after its start.
struct LaunchVerdict {
    enum class State {
        Running,      // it ran with one PID for the whole check
        Crashed,      // its process ended, or a fault log of it appeared
        NotRunning,   // no PID at all after the start
        Unknown,      // the device went away (or could not be asked) during the check
        NotFinished,  // cancelled (Ctrl+C, "取消") before the check was over
    };
    State state = State::Unknown;
    qint32 pid = -1;                   // the PID first seen
    std::optional<FaultLog> fault;     // Crashed: the newest new fault log, read
    std::optional<FaultLogName> fault_name;  // Crashed: its name, also when it could not be read
    QString explanation;               // Unknown, NotFinished; Crashed without a log: what is known
    bool device_gone = false;          // Unknown: the device stopped answering
    qint64 watched_ms = 0;
};

// The rule, look by look, without a device: what a sequence of looks means.
class LaunchWatch final {
public:
    // `baseline`: the fault-log files the device held before; nothing: the first look's.
    LaunchWatch(std::optional<QStringList> baseline, qint64 check_ms, qint64 grace_ms);
    // One look, `elapsed_ms` after the check began; the verdict once it is decided.
    std::optional<LaunchVerdict> observe(const LaunchPoll& poll, qint64 elapsed_ms);
    // The check's time is up (and no fault log is awaited any longer): the verdict.
    LaunchVerdict finish(qint64 elapsed_ms) const;
    // The process ended and its fault log may still come: the check waits up to the grace time.
    bool awaiting_fault_log(qint64 elapsed_ms) const { return ended_at_ >= 0 && elapsed_ms - ended_at_ < grace_ms_; }
    bool over(qint64 elapsed_ms) const { return elapsed_ms >= check_ms_ && !awaiting_fault_log(elapsed_ms); }

private:
    std::optional<QStringList> baseline_;
    qint64 check_ms_;
    qint64 grace_ms_;
    qint32 first_pid_ = -1;
    qint64 ended_at_ = -1;
    bool pid_unreadable_ = false;
    QString pid_error_;
    bool faults_unreadable_ = false;
};

struct LaunchCheckOptions {
    QString bundle;
    int check_ms = kDefaultLaunchCheckSeconds * 1000;
    int poll_ms = 500;
    // After the process ended, how long its fault log is awaited.
    int grace_ms = 1500;
    FaultBaseline baseline;
    // The first look, when one was taken right before the check began: not asked again.
    std::optional<LaunchPoll> first_look;
};

// Watches the app on the runner's device (whose cancel ends the check, NotFinished) and reads
// the new fault log when one appeared. Every question is bounded by the runner's time-out;
// the whole check lasts check_ms (plus the grace and one fetch when the app faulted).
LaunchVerdict check_launch(const HdcRunner& runner, const LaunchCheckOptions& options);

// The verdict in one log line ("✅ 启动检查通过：…", "💥 …").
QString launch_verdict_line(const LaunchVerdict& verdict, int check_ms);

}  // namespace quillfern
