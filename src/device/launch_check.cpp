#include "device/launch_check.h"

#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <algorithm>

namespace quillfern {
namespace {

const QString kNotRunning = QStringLiteral("quillfern-not-running");
// One look may take this long at most: a check must notice a hung device soon.
constexpr int kPollTimeoutMs = 10000;
// A fault log still being written may lack its header: read once more after this.
constexpr int kRereadMs = 300;

// Waits until `clock` reaches `ms`; false when the work was cancelled meanwhile.
bool wait_until(const QElapsedTimer& clock, qint64 ms, const CancelToken& cancel) {
    while (clock.elapsed() < ms) {
        if (stop_requested(cancel)) return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(20, ms - clock.elapsed())));
    }
    return !stop_requested(cancel);
}

QString seconds_text(qint64 ms) { return QString::number(ms / 1000.0, 'f', 1); }

LaunchVerdict not_finished(qint64 watched_ms) {
    LaunchVerdict v;
    v.state = LaunchVerdict::State::NotFinished;
    v.watched_ms = watched_ms;
    v.explanation = QCoreApplication::translate("LaunchCheck", "启动检查未完成：已取消");
    return v;
}

}  // namespace

FaultBaseline read_fault_baseline(const HdcOutput& answer, const QString& bundle) {
    const FaultLogListing listing = read_fault_listing(answer, bundle);
    FaultBaseline baseline;
    baseline.ok = listing.ok;
    baseline.bundle = bundle;
    baseline.taken = QDateTime::currentDateTime();
    for (const FaultLogName& name : listing.logs) baseline.files.append(name.file);
    return baseline;
}

TripUnit fault_baseline_question(const QString& bundle, FaultBaseline& baseline) {
    return {fault_listing_command(), kPollTimeoutMs, true, {}, [&baseline, bundle](const HdcOutput& answer, bool, const QStringList&) {
                baseline = read_fault_baseline(answer, bundle);
                return true;
            }};
}

QStringList launch_poll_command(const QString& bundle) {
    return device_shell(QStringList{QStringLiteral("pidof"), shell_quote(bundle), QStringLiteral("||"), QStringLiteral("echo"), kNotRunning + u';'} +
                        fault_listing_words());
}

LaunchPoll read_launch_poll(const HdcOutput& output, const QString& bundle) {
    LaunchPoll poll;
    const std::optional<QStringList> lines = output.finished ? listed_lines(output.out) : std::nullopt;
    if (!lines) {
        poll.error = unanswered(output, poll.device_gone);
        return poll;
    }
    poll.answered = true;
    const QString first = lines->value(0).trimmed();
    if (first == kNotRunning) {
        // not running
    } else if (!first.isEmpty() && std::all_of(first.begin(), first.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u' '; })) {
        for (const QString& pid : first.split(u' ', Qt::SkipEmptyParts)) poll.pids.push_back(pid.toInt());
    } else {
        poll.pid_unreadable = true;
        poll.error = first;
    }
    poll.faults = fault_logs_of(*lines, bundle);
    for (qsizetype i = 1; i < lines->size(); ++i) {
        if (lines->at(i).contains(QStringLiteral("Permission denied"), Qt::CaseInsensitive)) poll.faults_unreadable = true;
    }
    return poll;
}

TripUnit first_look_question(const QString& bundle, std::optional<LaunchPoll>& look) {
    return {launch_poll_command(bundle), kPollTimeoutMs, true, {}, [&look, bundle](const HdcOutput& answer, bool, const QStringList&) {
                look = read_launch_poll(answer, bundle);
                return true;
            }};
}

LaunchWatch::LaunchWatch(std::optional<QStringList> baseline, qint64 check_ms, qint64 grace_ms)
    : baseline_(std::move(baseline)), check_ms_(check_ms), grace_ms_(grace_ms) {}

std::optional<LaunchVerdict> LaunchWatch::observe(const LaunchPoll& poll, qint64 elapsed_ms) {
    if (!poll.answered) {
        LaunchVerdict v;
        v.state = LaunchVerdict::State::Unknown;
        v.pid = first_pid_;
        v.watched_ms = elapsed_ms;
        v.explanation = poll.error;
        v.device_gone = poll.device_gone;
        return v;
    }
    if (!baseline_) {
        baseline_ = QStringList();
        for (const FaultLogName& name : poll.faults) baseline_->append(name.file);
    }
    // Newest first: the first one the folder did not hold is the fault to show.
    for (const FaultLogName& name : poll.faults) {
        if (baseline_->contains(name.file)) continue;
        LaunchVerdict v;
        v.state = LaunchVerdict::State::Crashed;
        v.pid = first_pid_;
        v.fault_name = name;
        v.watched_ms = elapsed_ms;
        return v;
    }
    faults_unreadable_ = faults_unreadable_ || poll.faults_unreadable;
    if (poll.pid_unreadable) {
        pid_unreadable_ = true;
        pid_error_ = poll.error;
    } else if (!poll.pids.empty()) {
        if (first_pid_ < 0) first_pid_ = poll.pids.front();
        // Ended, and perhaps started again under another PID.
        else if (std::find(poll.pids.begin(), poll.pids.end(), first_pid_) == poll.pids.end() && ended_at_ < 0) ended_at_ = elapsed_ms;
    } else if (first_pid_ >= 0 && ended_at_ < 0) {
        ended_at_ = elapsed_ms;
    }
    if (ended_at_ >= 0 && elapsed_ms - ended_at_ >= grace_ms_) return finish(elapsed_ms);
    return std::nullopt;
}

LaunchVerdict LaunchWatch::finish(qint64 elapsed_ms) const {
    LaunchVerdict v;
    v.pid = first_pid_;
    v.watched_ms = elapsed_ms;
    if (ended_at_ >= 0) {
        v.state = LaunchVerdict::State::Crashed;
        v.explanation = faults_unreadable_
                            ? QCoreApplication::translate("LaunchCheck", "应用的进程（PID %1）在检查开始后约 %2 秒结束；设备的故障日志目录无法读取（Permission denied）。")
                                  .arg(first_pid_)
                                  .arg(seconds_text(ended_at_))
                            : QCoreApplication::translate("LaunchCheck", "应用的进程（PID %1）在检查开始后约 %2 秒结束，设备上没有它新的故障日志。")
                                  .arg(first_pid_)
                                  .arg(seconds_text(ended_at_));
    } else if (pid_unreadable_ && first_pid_ < 0) {
        v.state = LaunchVerdict::State::Unknown;
        v.explanation = QCoreApplication::translate("LaunchCheck", "无法读取应用的进程：pidof 回答了 %1").arg(pid_error_);
    } else if (first_pid_ < 0) {
        v.state = LaunchVerdict::State::NotRunning;
        v.explanation = QCoreApplication::translate("LaunchCheck", "启动后没有找到应用的进程（pidof 没有找到它）。");
    } else {
        v.state = LaunchVerdict::State::Running;
    }
    return v;
}

LaunchVerdict check_launch(const HdcRunner& runner, const LaunchCheckOptions& options) {
    HdcRunner quiet = runner;
    quiet.log = {};
    quiet.timeout_ms = std::min(runner.timeout_ms, kPollTimeoutMs);
    LaunchWatch watch(options.baseline.ok ? std::optional<QStringList>(options.baseline.files) : std::nullopt, options.check_ms, options.grace_ms);
    const QStringList command = launch_poll_command(options.bundle);
    QElapsedTimer clock;
    clock.start();
    std::optional<LaunchVerdict> verdict;
    for (qint64 next = 0; !verdict;) {
        if (!wait_until(clock, next, runner.cancel)) return not_finished(clock.elapsed());
        const LaunchPoll poll = next == 0 && options.first_look ? *options.first_look : read_launch_poll(quiet.capture(command), options.bundle);
        if (stop_requested(runner.cancel)) return not_finished(clock.elapsed());
        const qint64 now = clock.elapsed();
        verdict = watch.observe(poll, now);
        if (!verdict && watch.over(now)) verdict = watch.finish(now);
        // Every poll_ms, and one look right at the check's end.
        const qint64 following = next + options.poll_ms;
        next = next < options.check_ms && following > options.check_ms ? options.check_ms : following;
    }
    if (verdict->fault_name) {
        HdcRunner fetcher = quiet;
        fetcher.stoppable = false;  // the log is what the user asks for next; its fetch is short
        FaultLogFetch fetch = fetch_fault_log(fetcher, *verdict->fault_name);
        if (fetch.ok && fetch.log.reason.isEmpty() && !fetch.log.cut) {
            QThread::msleep(kRereadMs);
            fetch = fetch_fault_log(fetcher, *verdict->fault_name);
        }
        if (fetch.ok) verdict->fault = fetch.log;
        else verdict->explanation = QCoreApplication::translate("LaunchCheck", "故障日志 %1 无法读取: %2").arg(verdict->fault_name->file, fetch.error);
    }
    return *verdict;
}

QString launch_verdict_line(const LaunchVerdict& verdict, int check_ms) {
    switch (verdict.state) {
        case LaunchVerdict::State::Running:
            return QCoreApplication::translate("LaunchCheck", "✅ 启动检查通过：应用（PID %1）持续运行了 %2 秒").arg(verdict.pid).arg(seconds_text(check_ms));
        case LaunchVerdict::State::Crashed:
            if (verdict.fault) {
                return QCoreApplication::translate("LaunchCheck", "💥 应用启动后崩溃（%1）: %2 — 故障日志 %3")
                    .arg(fault_kind_text(verdict.fault->name.kind), fault_error_text(*verdict.fault), verdict.fault->name.file);
            }
            if (verdict.fault_name) {
                return QCoreApplication::translate("LaunchCheck", "💥 应用启动后崩溃（%1）: %2")
                    .arg(fault_kind_text(verdict.fault_name->kind), verdict.explanation);
            }
            return QCoreApplication::translate("LaunchCheck", "💥 应用启动后退出: %1").arg(verdict.explanation);
        case LaunchVerdict::State::NotRunning: return QCoreApplication::translate("LaunchCheck", "❌ 应用启动后未运行: %1").arg(verdict.explanation);
        case LaunchVerdict::State::Unknown: return QCoreApplication::translate("LaunchCheck", "❓ 启动检查结果未知: %1").arg(verdict.explanation);
        case LaunchVerdict::State::NotFinished: return QCoreApplication::translate("LaunchCheck", "⏹️ %1，应用已安装，但没有检查完它启动后是否保持运行").arg(verdict.explanation);
    }
    return {};
}

}  // namespace quillfern
