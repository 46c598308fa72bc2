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
// The follow command's first line when the app runs, before its PID.
const QString kFollowing = QStringLiteral("quillfern-pid");

// How long one PID question may take: a follow must notice a lost device soon.
constexpr int kPidTimeoutMs = 10000;
// A hilog that ends this soon after it started, this often in a row, cannot run at all.
constexpr int kQuickEndMs = 2000;
constexpr int kQuickEndsToGiveUp = 3;
// What is kept of the shell's words before the follow command's answer.
constexpr qsizetype kAnswerChars = 4096;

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

// hilog's words for a query, its process given as `pid` (a number, or a word the shell expands).
QStringList hilog_words(const HilogQuery& query, const QString& pid) {
    QStringList words;
    if (query.follow) words << QStringLiteral("exec");
    words << QStringLiteral("hilog");
    if (!query.follow) words << QStringLiteral("-x");
    if (!pid.isEmpty()) words << QStringLiteral("-P") << pid;
    if (query.tail >= 0) words << QStringLiteral("-z") << QString::number(query.tail);
    if (query.levels) words << QStringLiteral("-L") << level_list(*query.levels);
    return words;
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
    return device_shell(hilog_words(query, query.pid > 0 ? QString::number(query.pid) : QString()));
}

QStringList follow_command(const QString& bundle, int tail, std::optional<LevelMask> levels) {
    // The first PID pidof prints; hilog takes the shell's place, so the loop never goes on.
    QStringList hilog = hilog_words({-1, true, tail, levels}, QStringLiteral("$p"));
    hilog.last() += u';';
    return device_shell(QStringList{QStringLiteral("for p in $(pidof"), shell_quote(bundle) + QStringLiteral("); do echo"), kFollowing,
                                    QStringLiteral("$p;")} +
                        hilog + QStringList{QStringLiteral("done; echo"), kNotRunning});
}

AppProcess read_follow_start(const QString& printed, const QString& err) {
    const QString last = printed.trimmed().section(u'\n', -1);
    if (last.startsWith(kFollowing + u' ')) {
        bool ok = false;
        const qint32 pid = last.mid(kFollowing.size() + 1).toInt(&ok);
        if (ok && pid > 0) return {AppProcess::State::Running, pid, {}, false};
    }
    HdcOutput output;
    output.finished = true;
    output.out = printed;
    output.err = err;
    if (const std::optional<QString> failure = hdc_failure(output)) return read_pidof({false, *failure});
    return read_pidof({true, printed});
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

namespace {

// One follow, across the hilog runs it makes.
class Follow final {
public:
    Follow(const HdcRunner& runner, const AppLogFollowOptions& options, const AppLogCallbacks& callbacks, const std::function<bool()>& stop)
        : runner_(runner), asking_(quiet(runner)), options_(options), callbacks_(callbacks), stop_(stop) {}

    FollowStatus run() {
        set_status(FollowStatus::State::Starting);
        int quick_ends = 0;
        while (!stopping()) {
            QElapsedTimer started;
            started.start();
            const StreamEnd end = run_command();
            if (stopping()) break;
            if (!following_) {
                // The command ended before hilog ran: the app is not running, or no answer came.
                const AppProcess process = end.reason == StreamEnd::Reason::StartFailed
                                               ? AppProcess{AppProcess::State::Unknown, -1, end.error, false}
                                               : read_follow_start(answer_, end.err);
                if (process.state == AppProcess::State::NotRunning) {
                    if (!said_not_running_) {
                        notice(QCoreApplication::translate("AppLog", "应用未运行"));
                        set_status(FollowStatus::State::NotRunning);
                        said_not_running_ = true;
                    }
                    pause_ms(options_.pid_check_ms, [this] { return stopping(); });
                    continue;
                }
                if (process.device_gone) {
                    notice(QCoreApplication::translate("AppLog", "⚠️ 与设备的连接已中断，日志跟踪已结束"));
                    return set_status(FollowStatus::State::DeviceLost, -1, process.error);
                }
                notice(QCoreApplication::translate("AppLog", "❌ 无法获取应用进程: %1").arg(process.error));
                return set_status(FollowStatus::State::Failed, -1, process.error);
            }
            if (pid_changed_) continue;
            // hilog ended by itself: the device went away (the next command says so), or hilog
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

private:
    bool stopping() const { return stop_requested(runner_.cancel) || (stop_ && stop_()); }

    FollowStatus set_status(FollowStatus::State state, qint32 pid = -1, const QString& error = {}) {
        status_ = {state, pid, error};
        if (callbacks_.status) callbacks_.status(status_);
        return status_;
    }

    void notice(const QString& text) {
        if (!callbacks_.lines) return;
        std::vector<LogEntry> batch;
        batch.push_back(LogEntry::notice(text));
        callbacks_.lines(std::move(batch));
    }

    // One follow command, to its end: its answer, then hilog's lines.
    StreamEnd run_command() {
        following_ = false;
        pid_changed_ = false;
        stream_done_ = false;
        answer_.clear();
        LineSplitter splitter;
        const LineSplitter::Text text = [this](QByteArrayView lines) { following_ ? deliver(lines) : read_answer(lines); };
        const StreamEnd end = stream_hdc(runner_, follow_command(options_.bundle, options_.tail, options_.device_levels),
                                         [&](const QByteArray& chunk) {
                                             splitter.feed(chunk, text);
                                             // Freed only once the next one came: the heap does not hand the room of
                                             // each read back to the system only to ask for it again.
                                             held_ = chunk;
                                         },
                                         [this] { return stopping() || pid_changed_.load(); });
        if (end.reason == StreamEnd::Reason::Ended) splitter.finish(text);
        stream_done_ = true;
        if (checker_.joinable()) checker_.join();
        return end;
    }

    // The command's first lines: which process it follows (hilog's lines come after that).
    void read_answer(QByteArrayView lines) {
        while (!lines.isEmpty() && !following_) {
            const qsizetype lf = lines.indexOf('\n');
            const QByteArrayView line = lines.first(lf);
            lines = lines.sliced(lf + 1);
            if (answer_.size() < kAnswerChars) answer_ += QString::fromUtf8(line) + u'\n';
            if (!line.startsWith(kFollowing.toLatin1())) continue;
            const AppProcess process = read_follow_start(QString::fromUtf8(line));
            if (process.state == AppProcess::State::Running) following(process.pid);
        }
        if (following_ && !lines.isEmpty()) deliver(lines);
    }

    void following(qint32 pid) {
        following_ = true;
        said_not_running_ = false;
        // A hilog started again for the same process shows its buffer first: the lines shown
        // before are left out.
        if (pid == shown_pid_) resume_.resume();
        else resume_.reset();
        if (shown_pid_ < 0) notice(QCoreApplication::translate("AppLog", "📌 应用进程 PID: %1").arg(pid));
        else if (pid != shown_pid_) notice(QCoreApplication::translate("AppLog", "🔄 应用已重新启动，新的 PID: %1").arg(pid));
        shown_pid_ = pid;
        set_status(FollowStatus::State::Following, pid);
        // Beside the stream, the PID is asked again now and then: a restarted app logs under a
        // new one, which this hilog does not show.
        checker_ = std::thread([this, pid] {
            auto done = [this] { return stream_done_.load() || stopping(); };
            for (;;) {
                pause_ms(options_.pid_check_ms, done);
                if (done()) return;
                const AppProcess now = find_app_process(asking_, options_.bundle);
                if (now.state == AppProcess::State::Running && now.pid == pid) continue;
                if (now.state == AppProcess::State::Unknown && !now.device_gone) continue;  // ask again next time
                pid_changed_ = true;
                return;
            }
        });
    }

    // hilog's lines: those not shown before, to the reader.
    void deliver(QByteArrayView text) {
        const QByteArrayView fresh = resume_.admit(text, kept_);
        if (fresh.isEmpty()) return;
        if (callbacks_.text) return callbacks_.text(fresh);
        if (!callbacks_.lines) return;
        std::vector<LogEntry> batch;
        for_each_line(fresh, [&](QByteArrayView line) {
            LogEntry entry = parse_hilog_line(line.toByteArray());
            if (options_.max_line_bytes >= 0) entry.cut_to(options_.max_line_bytes);
            batch.push_back(std::move(entry));
        });
        callbacks_.lines(std::move(batch));
    }

    const HdcRunner& runner_;
    const HdcRunner asking_;
    const AppLogFollowOptions& options_;
    const AppLogCallbacks& callbacks_;
    const std::function<bool()>& stop_;
    FollowStatus status_;
    FollowResume resume_;
    QByteArray kept_;
    QByteArray held_;  // the last read
    qint32 shown_pid_ = -1;  // the process whose lines were shown last
    bool said_not_running_ = false;
    // The command running now: what it said before hilog's lines, whether hilog runs, the check
    // of its PID beside it.
    QString answer_;
    bool following_ = false;
    std::thread checker_;
    std::atomic<bool> stream_done_{false};
    std::atomic<bool> pid_changed_{false};
};

}  // namespace

FollowStatus follow_app_log(const HdcRunner& runner, const AppLogFollowOptions& options, const AppLogCallbacks& callbacks,
                            const std::function<bool()>& stop) {
    return Follow(runner, options, callbacks, stop).run();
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
