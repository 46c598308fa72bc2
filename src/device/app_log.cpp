#include "device/app_log.h"

#include "device/follow_resume.h"
#include "device/hdc_error.h"
#include "device/hdc_stream.h"
#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSaveFile>
#include <QtCore/QThread>

namespace quillfern {
namespace {

// Said by the command itself when pidof finds nothing, so that an empty answer is known to be a
// lost device.
const QString kNotRunning = QStringLiteral("quillfern-not-running");

// How long one PID question may take: a follow must notice a lost device soon.
constexpr int kPidTimeoutMs = 10000;
// A hilog that ends this soon after it started, this often in a row, cannot run at all.
constexpr int kQuickEndMs = 2000;
constexpr int kQuickEndsToGiveUp = 3;

// Waits `ms`, in slices, giving up as soon as `done` says so.
void pause_ms(int ms, const std::function<bool()>& done) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !done()) QThread::msleep(std::min<qint64>(20, std::max<qint64>(deadline.remainingTime(), 1)));
}

// hdc's own failures in a run judged here: device output says "error:" freely (it is the app's
// log), so the runner's rules for commands do not apply; only hdc's "[Fail]" lines and its
// standard error count.
std::optional<QString> hdc_failure(const HdcOutput& output) {
    if (!output.finished) return output.failure;
    for (const QString& line : output.out.split(u'\n')) {
        if (line.startsWith(QStringLiteral("[Fail]"))) return line.trimmed();
    }
    if (output.err.contains(QStringLiteral("Connect server failed"), Qt::CaseInsensitive)) return output.err.trimmed();
    return std::nullopt;
}

// A runner for the quiet, frequent questions: no log lines, a short limit.
HdcRunner quiet(const HdcRunner& runner) {
    HdcRunner r = runner;
    r.log = nullptr;
    r.before_wait = nullptr;
    r.timeout_ms = std::min(runner.timeout_ms, kPidTimeoutMs);
    return r;
}

}  // namespace

QStringList pidof_command(const QString& bundle) {
    return device_shell({QStringLiteral("pidof"), shell_quote(bundle), QStringLiteral("||"), QStringLiteral("echo"), kNotRunning});
}

AppProcess read_pidof(const HdcResult& result) {
    AppProcess process;
    if (!result.success) {
        process.error = result.output.trimmed();
        process.device_gone = says_device_gone(result.output);
        return process;
    }
    const QString text = result.output.trimmed();
    if (text.isEmpty()) {
        process.error = QCoreApplication::translate("AppLog", "设备没有回答：与设备的连接可能已中断。");
        process.device_gone = true;
        return process;
    }
    if (text == kNotRunning) {
        process.state = AppProcess::State::NotRunning;
        return process;
    }
    // One line of PIDs (an app's main process has one); anything else is the shell's complaint.
    bool ok = false;
    const qint32 pid = text.section(u' ', 0, 0).toInt(&ok);
    if (ok && pid > 0 && !text.contains(u'\n')) {
        process.state = AppProcess::State::Running;
        process.pid = pid;
        return process;
    }
    process.error = text;
    return process;
}

AppProcess find_app_process(const HdcRunner& runner, const QString& bundle) {
    return read_pidof(runner.run(pidof_command(bundle), false));
}

QStringList hilog_command(const HilogQuery& query) {
    QStringList words;
    if (query.follow) words << QStringLiteral("exec");
    words << QStringLiteral("hilog");
    if (!query.follow) words << QStringLiteral("-x");
    if (query.pid > 0) words << QStringLiteral("-P") << QString::number(query.pid);
    if (query.tail >= 0) words << QStringLiteral("-z") << QString::number(query.tail);
    if (query.levels) words << QStringLiteral("-L") << level_list(*query.levels);
    return device_shell(words);
}

QStringList clear_log_command() { return device_shell({QStringLiteral("hilog"), QStringLiteral("-r")}); }

HdcResult clear_device_log(const HdcRunner& runner) {
    return runner.run(clear_log_command(), true,
                      Confirmation{QStringLiteral("buffer clear successfully"), QCoreApplication::translate("AppLog", "清空未完成：hilog 没有报告清空成功。")});
}

AppLogSnapshot read_app_log(const HdcRunner& runner, const QString& bundle, int tail, std::optional<LevelMask> levels) {
    AppLogSnapshot snapshot;
    snapshot.process = find_app_process(runner, bundle);
    if (snapshot.process.state != AppProcess::State::Running) return snapshot;
    const HdcOutput output = runner.capture(hilog_command({snapshot.process.pid, false, tail, levels}));
    if (const std::optional<QString> failure = hdc_failure(output)) {
        snapshot.error = *failure;
        return snapshot;
    }
    for (const QStringView line : QStringView(output.out).split(u'\n', Qt::SkipEmptyParts)) snapshot.lines.push_back(parse_hilog_line(line));
    return snapshot;
}

FollowStatus follow_app_log(const HdcRunner& runner, const AppLogFollowOptions& options, const AppLogCallbacks& callbacks,
                            const std::function<bool()>& stop) {
    FollowStatus status;
    auto stopping = [&] { return stop_requested(runner.cancel) || (stop && stop()); };
    auto set_status = [&](FollowStatus::State state, qint32 pid = -1, const QString& error = {}) {
        status = {state, pid, error};
        if (callbacks.status) callbacks.status(status);
        return status;
    };
    auto notice = [&](const QString& text) {
        if (!callbacks.lines) return;
        std::vector<LogEntry> batch;
        batch.push_back(LogEntry::notice(text));
        callbacks.lines(std::move(batch));
    };
    // A hilog started again for the same process shows its buffer first: the lines shown before
    // are left out.
    FollowResume resume;
    auto deliver = [&](std::vector<QByteArray>& raw) {
        if (!callbacks.lines) return;
        std::vector<LogEntry> batch;
        batch.reserve(raw.size());
        for (QByteArray& line : raw) {
            if (line.isEmpty()) continue;
            LogEntry entry = decode_hilog_line(std::move(line));
            if (!resume.admit(entry)) continue;
            if (options.max_line_bytes >= 0) entry.cut_to(options.max_line_bytes);
            batch.push_back(std::move(entry));
        }
        if (!batch.empty()) callbacks.lines(std::move(batch));
    };

    const HdcRunner asking = quiet(runner);
    set_status(FollowStatus::State::Starting);
    qint32 shown_pid = -1;  // the process whose lines were shown last
    bool said_not_running = false;
    int quick_ends = 0;
    while (!stopping()) {
        const AppProcess process = find_app_process(asking, options.bundle);
        if (stopping()) break;
        if (process.state == AppProcess::State::Unknown) {
            if (process.device_gone) {
                notice(QCoreApplication::translate("AppLog", "⚠️ 与设备的连接已中断，日志跟踪已结束"));
                return set_status(FollowStatus::State::DeviceLost, -1, process.error);
            }
            notice(QCoreApplication::translate("AppLog", "❌ 无法获取应用进程: %1").arg(process.error));
            return set_status(FollowStatus::State::Failed, -1, process.error);
        }
        if (process.state == AppProcess::State::NotRunning) {
            if (!said_not_running) {
                notice(QCoreApplication::translate("AppLog", "应用未运行"));
                set_status(FollowStatus::State::NotRunning);
                said_not_running = true;
            }
            pause_ms(options.pid_check_ms, stopping);
            continue;
        }
        said_not_running = false;
        if (process.pid == shown_pid) resume.resume();
        else resume.reset();
        if (shown_pid < 0) notice(QCoreApplication::translate("AppLog", "📌 应用进程 PID: %1").arg(process.pid));
        else if (process.pid != shown_pid) notice(QCoreApplication::translate("AppLog", "🔄 应用已重新启动，新的 PID: %1").arg(process.pid));
        shown_pid = process.pid;
        set_status(FollowStatus::State::Following, process.pid);

        // Beside the stream, the PID is asked again now and then: a restarted app logs under a
        // new one, which this hilog does not show.
        std::atomic<bool> stream_done{false};
        std::atomic<bool> pid_changed{false};
        std::thread checker([&] {
            auto done = [&] { return stream_done.load() || stopping(); };
            for (;;) {
                pause_ms(options.pid_check_ms, done);
                if (done()) return;
                const AppProcess now = find_app_process(asking, options.bundle);
                if (now.state == AppProcess::State::Running && now.pid == process.pid) continue;
                if (now.state == AppProcess::State::Unknown && !now.device_gone) continue;  // ask again next time
                pid_changed = true;
                return;
            }
        });
        QElapsedTimer started;
        started.start();
        const StreamEnd end = stream_hdc(runner, hilog_command({process.pid, true, options.tail, options.device_levels}), deliver,
                                         [&] { return stopping() || pid_changed.load(); });
        stream_done = true;
        checker.join();
        if (end.reason == StreamEnd::Reason::StartFailed) {
            notice(QCoreApplication::translate("AppLog", "❌ 无法运行 hilog: %1").arg(end.error));
            return set_status(FollowStatus::State::Failed, -1, end.error);
        }
        if (stopping()) break;
        if (pid_changed) continue;
        // hilog ended by itself: the device went away (the next PID question says so), or hilog
        // cannot run there.
        quick_ends = started.elapsed() < kQuickEndMs ? quick_ends + 1 : 0;
        if (quick_ends >= kQuickEndsToGiveUp) {
            const QString why = end.err.isEmpty() ? QCoreApplication::translate("AppLog", "hilog 启动后立即退出") : end.err;
            notice(QCoreApplication::translate("AppLog", "❌ 无法运行 hilog: %1").arg(why));
            return set_status(FollowStatus::State::Failed, -1, why);
        }
    }
    return set_status(FollowStatus::State::Stopped);
}

AppLogFollow::AppLogFollow(HdcRunner runner, AppLogFollowOptions options, AppLogCallbacks callbacks)
    : runner_(std::move(runner)), options_(std::move(options)), callbacks_(std::move(callbacks)) {}

AppLogFollow::~AppLogFollow() {
    stop();
    // Destroyed from one of its own callbacks: the thread ends by itself, soon.
    if (thread_.joinable()) thread_.detach();
}

void AppLogFollow::start() {
    if (running_ || thread_.joinable()) return;
    running_ = true;
    thread_ = std::thread([this, stop = stop_] {
        follow_app_log(runner_, options_, callbacks_, [stop] { return stop->load(); });
        running_ = false;
    });
}

void AppLogFollow::stop() {
    stop_->store(true);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

QString cut_note(const LogEntry& entry) {
    return entry.cut() ? QCoreApplication::translate("AppLog", " … [共 %1 字节]").arg(entry.full_size) : QString();
}

QString device_label(const LogEntry& entry, const QStringList& devices) {
    if (devices.size() < 2 || entry.device == 0) return {};
    return QStringLiteral("[%1] ").arg(devices.value(entry.device - 1));
}

bool save_log_text(const QString& path, const LogRing& ring, const LogFilter& filter, QString* error, bool crlf,
                   const QStringList& devices) {
    QSaveFile file(path);
    auto fail = [&] {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) return fail();
    QByteArray chunk;
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const LogEntry entry = ring.at(i);
        if (!filter.accepts(entry)) continue;
        if (devices.size() > 1) chunk += device_label(entry, devices).toUtf8();
        chunk += entry.utf8;
        if (entry.cut()) chunk += cut_note(entry).toUtf8();
        chunk += crlf ? QByteArrayView("\r\n") : QByteArrayView("\n");
        if (chunk.size() >= 1 << 20) {
            if (file.write(chunk) != chunk.size()) return fail();
            chunk.clear();
        }
    }
    if (file.write(chunk) != chunk.size()) return fail();
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace quillfern
