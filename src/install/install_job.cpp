#include "install/install_job.h"

#include "common/ui_thread.h"
#include "device/device_commands.h"
#include "device/device_list.h"
#include "device/network_devices.h"
#include "device/hdc_error.h"
#include "device/shell_quote.h"
#include "download/downloader.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QCoreApplication>
#include <QtCore/QLockFile>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>

#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <libproc.h>
#else
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

namespace quillfern {
namespace {

using LogFn = std::function<void(const QString&)>;

enum class OnFailure { GoOn, End, Verify };

struct Step {
    QString name;
    QStringList command;
    OnFailure on_failure;
    std::optional<Confirmation> confirmation = {};
    qint64 bytes = 0;  // what the step moves or unpacks: it gets time for that on top of the usual limit
};

// The slowest link a transfer is given time for (a lab network, a slow USB hub): a 300 MB build
// must not be cut off by the limit meant for short commands.
constexpr qint64 kSlowestBytesPerSecond = 1024 * 1024;

// `file send` exits 0 and prints no failure when the device goes away half-way; only this line
// says the file arrived whole.
const QString kTransferDone = QStringLiteral("FileTransfer finish");
const QString kFolderReady = QStringLiteral("quillfern-deploy-folder-ready");
const char* const kNoDevice = QT_TRANSLATE_NOOP("InstallJob", "未检测到已连接设备，请通过 USB 连接鸿蒙设备后重试。");

// aa says in words that the ability started; a device lost meanwhile leaves an empty answer.
Confirmation start_confirmation() {
    return {QStringLiteral("start ability successfully"), QCoreApplication::translate("InstallJob", "启动未完成：与设备的连接可能已中断，aa 没有报告启动成功。")};
}

// `file send` never makes folders: into a missing folder it writes a file of the folder's name,
// which then stands in the way of every later try. So the folder is made first, after removing
// such a file, and the command says so only when the folder is there.
QStringList deploy_folder_command(const QString& deploy_path) {
    QString folder = deploy_path;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    const QString quoted = shell_quote(folder);
    return device_shell({QStringLiteral("[ -d"), quoted, QStringLiteral("] || rm -f"), quoted + u';', QStringLiteral("mkdir -p"),
                         quoted, QStringLiteral("&& [ -d"), quoted, QStringLiteral("] && echo"), kFolderReady});
}

// Waits on the worker, giving up early when the program closes.
void pause_ms(int ms, const CancelToken& cancel) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !stop_requested(cancel)) QThread::msleep(20);
}

// How far the job is, as the progress bar shows it: the downloads fill the first half, the
// device steps of every device the second. The value shown only grows within a job, also when
// several devices report at the same moment.
class ProgressMeter final {
public:
    explicit ProgressMeter(const JobUi& ui) : ui_(ui) {}
    void downloads(qint64 done, qint64 total) {
        std::lock_guard lock(mutex_);
        show(total > 0 ? static_cast<int>(std::min<qint64>(kHalf, done * kHalf / total)) : -1);
    }
    void start_steps(int devices, int units_per_device) {
        std::lock_guard lock(mutex_);
        units_ = std::max(1, devices * units_per_device);
        done_ = 0;
    }
    // A job without downloads: the device steps fill the whole bar.
    void no_downloads() { steps_from_ = 0; }
    void units_done(int count) {
        std::lock_guard lock(mutex_);
        done_ += count;
        const int span = 2 * kHalf - steps_from_;
        show(steps_from_ + static_cast<int>(std::min<qint64>(span, qint64(done_) * span / units_)));
    }

private:
    static constexpr int kHalf = 500;
    // Called under the lock, so values reach the bar in the order they were taken. -1 (cannot be
    // told) only until a value was shown.
    void show(int permille) {
        if (permille < 0 ? shown_ >= 0 : permille <= shown_) return;
        shown_ = permille;
        if (ui_.progress) ui_.progress(permille);
    }
    const JobUi& ui_;
    std::mutex mutex_;
    int units_ = 1;
    int done_ = 0;
    int shown_ = -2;
    int steps_from_ = kHalf;
};

// One device's share of the steps: what it did not count when its steps ended (a failure, a
// cancel) is counted then, so the bar is full once every device is done.
class DeviceProgress final {
public:
    DeviceProgress(ProgressMeter& meter, int units) : meter_(meter), units_(units) {}
    ~DeviceProgress() { meter_.units_done(units_ - done_); }
    DeviceProgress(const DeviceProgress&) = delete;
    DeviceProgress& operator=(const DeviceProgress&) = delete;
    void unit_done() {
        ++done_;
        meter_.units_done(1);
    }

private:
    ProgressMeter& meter_;
    const int units_;
    int done_ = 0;
};

// Runs work(i) for every i below count, at most `parallel` at a time, and returns when all ended.
void for_each_in_parallel(int count, int parallel, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min(count, std::max(parallel, 1)); ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) work(i);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// What the device steps need, worked out once per job.
struct Plan {
    QString version;
    QString bundle;  // as the catalogue (or the entry package) gives it
    QString deploy_path;
    QStringList start_command;
    std::vector<Step> steps;
};

// A runner for one device (its server and key), or for the listing (no device).
HdcRunner make_runner(const InstallContext& context, const DeviceInfo* device, LogFn log) {
    HdcRunner runner;
    runner.hdc_path = context.hdc_path;
    if (device) {
        runner.server = device->server;
        runner.target = device->key;
    }
    runner.log = std::move(log);
    runner.timeout_ms = context.hdc_timeout_ms;
    runner.cancel = context.cancel;
    return runner;
}

// Remembers what the user was last told went wrong, for the job's report.
class FailureNotes final {
public:
    explicit FailureNotes(const JobUi& ui) : ui_(ui) {}
    JobUi wrapped() {
        JobUi ui = ui_;
        ui.log = [this](const QString& line) {
            if (line.startsWith(QStringLiteral("❌ "))) last_ = line.mid(2);
            ui_.log(line);
        };
        ui.show_error = [this](const QString& title, const QString& message) {
            last_ = message;
            ui_.show_error(title, message);
        };
        return ui;
    }
    const QString& last() const { return last_; }

private:
    const JobUi& ui_;
    QString last_;
};

// The user stopped the job: one line, and no dialog after it.
JobReport cancelled_report(const JobUi& ui, JobReport report) {
    report.end = JobReport::End::Cancelled;
    report.message = QCoreApplication::translate("InstallJob", "安装已取消");
    ui.log(QCoreApplication::translate("InstallJob", "⏹️ 安装已取消"));
    return report;
}

// One package the device steps send: the step's name, the file here, its name on the device.
struct Upload {
    QString step;
    QString local;
    QString name;
    qint64 bytes = 0;
};

// The device steps for `plan.bundle` in `plan.deploy_path`: the app stopped and removed, the
// folder made, every package sent and confirmed, one `bm install` with all of them, the start.
void plan_device_steps(Plan& plan, const std::vector<Upload>& uploads, const QString& ability, const QString& module) {
    const QString bundle = shell_quote(plan.bundle);
    plan.start_command = device_shell({QStringLiteral("aa"), QStringLiteral("start"), QStringLiteral("-a"), shell_quote(ability),
                                       QStringLiteral("-b"), bundle, QStringLiteral("-m"), shell_quote(module)});
    const Confirmation transfer{kTransferDone, QCoreApplication::translate("InstallJob", "文件传输未完成：与设备的连接可能已中断，hdc 没有报告传输完成。")};
    QStringList clean{QStringLiteral("rm"), QStringLiteral("-f")};
    QStringList install{QStringLiteral("bm"), QStringLiteral("install")};
    qint64 total_bytes = 0;
    for (const Upload& upload : uploads) {
        const QString remote = shell_quote(plan.deploy_path + u'/' + upload.name);
        clean.append(remote);
        install.append({QStringLiteral("-p"), remote});
        total_bytes += upload.bytes;
    }
    plan.steps = {
        {QCoreApplication::translate("InstallJob", "停止应用"), device_shell({QStringLiteral("aa"), QStringLiteral("force-stop"), bundle}), OnFailure::GoOn,
         Confirmation{QStringLiteral("force stop process successfully"), QCoreApplication::translate("InstallJob", "停止未完成：aa 没有报告停止成功。")}},
        {QCoreApplication::translate("InstallJob", "彻底卸载旧版本"), uninstall_command(plan.bundle), OnFailure::GoOn, uninstall_confirmation()},
        {QCoreApplication::translate("InstallJob", "创建部署目录"), deploy_folder_command(plan.deploy_path), OnFailure::End,
         Confirmation{kFolderReady, QCoreApplication::translate("InstallJob", "无法在设备上创建部署目录: %1").arg(plan.deploy_path)}},
        {QCoreApplication::translate("InstallJob", "清理安装包缓存"), device_shell(clean), OnFailure::End},
    };
    for (const Upload& upload : uploads) {
        plan.steps.push_back({upload.step, {QStringLiteral("file"), QStringLiteral("send"), upload.local, plan.deploy_path},
                              OnFailure::End, transfer, upload.bytes});
    }
    // bm prints nothing before it is done: a device lost meanwhile leaves an empty answer, and
    // bm goes on without it on the device, so the outcome is unknown, not failed.
    plan.steps.push_back({QCoreApplication::translate("InstallJob", "安装应用"), device_shell(install), OnFailure::End,
                          Confirmation{QStringLiteral("install bundle successfully"),
                                       QCoreApplication::translate("InstallJob", "安装结果未知：与设备的连接在安装过程中中断，bm 没有报告结果，安装可能仍会在设备上完成。\n\n"
                                                                                 "请重新连接设备并点击“刷新”，然后再安装一次。")},
                          total_bytes});
    plan.steps.push_back({QCoreApplication::translate("InstallJob", "启动应用"), plan.start_command, OnFailure::Verify, start_confirmation()});
}

// The job up to the device steps: downloads, local files and the plan. Nothing when the job
// ended; the user has been told (a dialog, or the cancel line) and `report` says how it ended.
std::optional<Plan> prepare(const InstallContext& context, const json& version_info, ProgressMeter& meter, JobReport& report) {
    FailureNotes notes(context.ui);
    const JobUi ui = notes.wrapped();
    auto end = [&](JobReport::End how) {
        report.end = how;
        report.message = notes.last();
        return std::nullopt;
    };
    DownloadContext download{context.download_dir, context.base_url, context.api_key, context.app, ui.log, ui.show_error};
    download.cancel = context.cancel;
    download.version_details = context.version_details;
    if (ui.progress) download.progress = [&meter](qint64 done, qint64 total) { meter.downloads(done, total); };
    Downloader downloader(std::move(download));
    if (!downloader.download_version_files(version_info)) {
        if (downloader.was_cancelled() || stop_requested(context.cancel)) {
            report = cancelled_report(context.ui, report);
            return std::nullopt;
        }
        return end(downloader.failed_locally() ? JobReport::End::Failed : JobReport::End::Catalogue);
    }

    const std::optional<QString> dir = downloader.app_download_dir(version_info);
    const json& files = version_info.at("files");
    Plan plan;
    plan.version = member_text(version_info, "version");
    const QString hap_name = text_form(files.at("hap"));
    const QString hsp_name = text_form(files.at("hsp"));
    const QString hap_file = QDir::toNativeSeparators(QFileInfo(QDir(*dir).filePath(hap_name)).absoluteFilePath());
    const QString hsp_file = QDir::toNativeSeparators(QFileInfo(QDir(*dir).filePath(hsp_name)).absoluteFilePath());
    ui.log(QCoreApplication::translate("InstallJob", "📁 HAP文件绝对路径: %1").arg(hap_file));
    ui.log(QCoreApplication::translate("InstallJob", "📁 HSP文件绝对路径: %1").arg(hsp_file));

    const std::optional<QString> deploy_path = deploy_path_for(context.app, version_info);
    if (!deploy_path) {
        const QString error = QCoreApplication::translate("InstallJob", "deploy_path 不是文本");
        ui.log(QCoreApplication::translate("InstallJob", "❌ 安装异常: %1").arg(error));
        ui.show_error(QCoreApplication::translate("InstallJob", "安装错误"), QCoreApplication::translate("InstallJob", "安装异常：%1").arg(error));
        return end(JobReport::End::Catalogue);
    }
    plan.deploy_path = *deploy_path;
    ui.log(QStringLiteral("Deploy path (Android format): %1").arg(plan.deploy_path));

    const struct {
        const char* label;
        const QString& file;
    } locals[] = {{"HAP", hap_file}, {"HSP", hsp_file}};
    for (const auto& local : locals) {
        if (QFileInfo::exists(local.file)) continue;
        ui.log(QCoreApplication::translate("InstallJob", "❌ %1文件不存在: %2").arg(QLatin1String(local.label), local.file));
        ui.show_error(QCoreApplication::translate("InstallJob", "错误"), QCoreApplication::translate("InstallJob", "%1文件不存在:\n%2\n\n请检查下载是否完成或文件是否被删除。")
                                                  .arg(QLatin1String(local.label), local.file));
        return end(JobReport::End::Failed);
    }
    ui.log(QCoreApplication::translate("InstallJob", "✅ 文件检查通过: HAP=%1, HSP=%2").arg(hap_name, hsp_name));

    plan.bundle = member_text(context.app, "bundle_name");
    plan_device_steps(plan, {{QCoreApplication::translate("InstallJob", "上传HSP"), hsp_file, hsp_name, QFileInfo(hsp_file).size()},
                             {QCoreApplication::translate("InstallJob", "上传HAP"), hap_file, hap_name, QFileInfo(hap_file).size()}},
                      member_text(context.app, "main_ability"), QStringLiteral("entry"));
    return plan;
}

// The device steps and the verification, as units of the progress bar.
int progress_units(const Plan& plan) { return static_cast<int>(plan.steps.size()) + 1; }

// The hdc steps, the verification and the first start on one device.
DeviceOutcome run_device_steps(const Plan& plan, const HdcRunner& runner, const LogFn& log, int verify_delay_ms,
                               ProgressMeter& meter) {
    DeviceProgress progress(meter, progress_units(plan));
    DeviceOutcome outcome;
    outcome.device = device_id(runner.target, runner.server);
    auto cancelled = [&] {
        if (!stop_requested(runner.cancel)) return false;
        outcome.kind = DeviceOutcome::Kind::Cancelled;
        return true;
    };
    for (const Step& step : plan.steps) {
        if (cancelled()) return outcome;
        log(QStringLiteral("📋 %1...").arg(step.name));
        HdcRunner step_runner = runner;
        step_runner.timeout_ms += static_cast<int>(std::min<qint64>(step.bytes * 1000 / kSlowestBytesPerSecond, 24 * 3600 * 1000));
        const HdcResult result = step_runner.run(step.command, true, step.confirmation);
        // A child killed by the cancel is no failure of the step.
        if (cancelled()) return outcome;
        if (!result.output.isEmpty()) log(QCoreApplication::translate("InstallJob", "𝓋 输出: %1").arg(result.output.trimmed()));
        progress.unit_done();
        if (result.success) continue;
        log(QCoreApplication::translate("InstallJob", "❌ %1失败").arg(step.name));
        switch (step.on_failure) {
            case OnFailure::GoOn: log(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但继续执行").arg(step.name)); break;
            case OnFailure::Verify: log(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但安装可能成功").arg(step.name)); break;
            case OnFailure::End:
                outcome.step = step.name;
                outcome.explanation = format_hdc_error(result.output);
                // hdc says the device is gone, or the step's proof never came (how a device lost
                // in the middle of it shows).
                outcome.device_gone = says_device_gone(result.output) ||
                                      (step.confirmation && result.output.startsWith(step.confirmation->failure));
                return outcome;
        }
    }

    log(QStringLiteral("Verifying installation result..."));
    pause_ms(verify_delay_ms, runner.cancel);
    const QString bundle = shell_quote(plan.bundle);
    const HdcResult a = runner.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-n"), bundle}), true);
    const HdcResult b = runner.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-a")}), false);
    if (cancelled()) return outcome;
    progress.unit_done();
    const QString a_low = a.output.toLower();
    const QString b_low = b.output.toLower();
    outcome.kind = DeviceOutcome::Kind::NotVerified;
    if (a.success && !a.output.isEmpty() && !a_low.contains(u"error:") && !a_low.contains(u"[fail]") &&
        !a_low.contains(u"need connect-key")) {
        outcome.kind = DeviceOutcome::Kind::Installed;
        log(QStringLiteral("App installation verification successful (bm dump)"));
    } else if (b.success && !b.output.isEmpty() && !b_low.contains(u"[fail]") && !b_low.contains(u"need connect-key") &&
               b.output.contains(plan.bundle)) {
        outcome.kind = DeviceOutcome::Kind::Installed;
        log(QStringLiteral("App installation verification successful (bm dump -a)"));
    }
    if (outcome.kind == DeviceOutcome::Kind::NotVerified) {
        log(QStringLiteral("Installation verification failed"));
        log(QStringLiteral("bm dump output: %1").arg(a.output));
        log(QStringLiteral("bm dump -a output: %1").arg(b.output));
    } else {
        log(QStringLiteral("Installation completed successfully"));
    }
    return outcome;
}

void start_again(const Plan& plan, const HdcRunner& runner, const LogFn& log) {
    if (stop_requested(runner.cancel)) return;  // cancelled while the result was on screen
    log(QStringLiteral("Attempting to start the app..."));
    const HdcResult started = runner.run(plan.start_command, true, start_confirmation());
    if (stop_requested(runner.cancel)) {
        log(QCoreApplication::translate("InstallJob", "⏹️ 安装已取消"));
    } else if (started.success) {
        log(QStringLiteral("App started successfully"));
    } else {
        log(QStringLiteral("App start failed, but installation succeeded: %1").arg(started.output));
    }
}

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
// The executable a living process runs; empty when the process is gone or cannot be asked.
QString process_image(qint64 pid) {
    if (pid <= 0) return {};
#if defined(Q_OS_WIN)
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return {};
    QString image;
    DWORD code = 0;
    wchar_t buffer[32768];
    DWORD size = static_cast<DWORD>(std::size(buffer));
    if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE && QueryFullProcessImageNameW(process, 0, buffer, &size)) {
        image = QString::fromWCharArray(buffer, static_cast<qsizetype>(size));
    }
    CloseHandle(process);
    return image;
#elif defined(Q_OS_MACOS)
    char buffer[PROC_PIDPATHINFO_MAXSIZE];
    const int size = proc_pidpath(static_cast<int>(pid), buffer, sizeof buffer);
    return size > 0 ? QString::fromLocal8Bit(buffer, size) : QString();
#else
    char buffer[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
    if (size > 0) {
        // A program replaced on disk (an upgrade) while it runs is still that program.
        QString image = QString::fromLocal8Bit(buffer, static_cast<qsizetype>(size));
        if (image.endsWith(QStringLiteral(" (deleted)"))) image.chop(10);
        return image;
    }
    // Another user's process: its executable is hidden, its name is not.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
#endif
}

// Whether a process is one of this program's (the window or the command line).
bool is_quillfern_process(qint64 pid) {
    QString name = QFileInfo(process_image(pid)).fileName();
#ifdef Q_OS_WIN
    name = name.toLower();
    if (name.endsWith(QStringLiteral(".exe"))) name.chop(4);
#endif
    return name == u"quillfern" || name == u"quillfern-cli";
}
#else
// No way to ask which program a process runs here: any living one counts.
bool is_quillfern_process(qint64 pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }
#endif

// One job at a time on a download folder, across processes too: another window or the command
// line would otherwise write the same package files and drive the same devices.
class JobLock final {
public:
    explicit JobLock(const QString& download_dir)
        : path_(QDir(download_dir).filePath(QStringLiteral(".quillfern-job.lock"))), lock_(path_) {
        QDir().mkpath(download_dir);
        lock_.setStaleLockTime(0);  // only a living process holds it; a crashed one's lock is taken over
        // QLockFile also takes a lock whose process does not carry the name it wrote (the window
        // is "Quillfern", its program "quillfern"); where the system's file locks do not work
        // (some network shares) that would run two jobs. A living Quillfern program on this
        // machine counts; any other process with that PID (after a reboot) holds nothing.
        qint64 pid = 0;
        QString host;
        QString name;
        if (lock_.getLockInfo(&pid, &host, &name) && host == QSysInfo::machineHostName() &&
            pid != QCoreApplication::applicationPid() && is_quillfern_process(pid)) {
            busy_ = true;
            return;
        }
        busy_ = !lock_.tryLock(0) && lock_.error() == QLockFile::LockFailedError;
    }
    // Held by another job. A folder that cannot hold a lock file is left to the download to report.
    bool busy() const { return busy_; }
    QString path() const { return path_; }

private:
    const QString path_;
    QLockFile lock_;
    bool busy_ = false;
};

// Ends a job that found the download folder in use.
bool refuse_when_busy(const JobLock& lock, const InstallContext& context, JobReport& report) {
    if (!lock.busy()) return false;
    report.end = JobReport::End::Busy;
    report.message = QCoreApplication::translate("InstallJob", "另一个安装任务（其他窗口或命令行）正在使用下载目录：\n%1\n\n请等待它完成后再试。"
                                                               "（确认没有其他任务时，可删除 %2）")
                         .arg(context.download_dir, QDir::toNativeSeparators(lock.path()));
    context.ui.log(QCoreApplication::translate("InstallJob", "❌ 另一个安装任务正在使用下载目录: %1").arg(context.download_dir));
    context.ui.show_error(QCoreApplication::translate("InstallJob", "错误"), report.message);
    return true;
}

// No device to work on: the dialog says why.
JobReport no_device_report(const JobUi& ui, JobReport report, const QString& message) {
    report.end = JobReport::End::NoDevice;
    report.message = message;
    ui.show_error(QCoreApplication::translate("InstallJob", "错误"), message);
    return report;
}

// What every job does first: say what it installs, take the download folder, list the devices.
// `body` goes on from there with the listing.
JobReport run_job(const InstallContext& context, const QString& first_line,
                  const std::function<JobReport(const DeviceList&, JobReport&)>& body) {
    JobReport report;
    context.ui.log(first_line);
    const JobLock lock(context.download_dir);
    if (refuse_when_busy(lock, context, report)) return report;
    const DeviceList devices = list_devices_reconnecting(make_runner(context, nullptr, context.ui.log), context.hdc_servers,
                                                         context.network_devices);
    if (stop_requested(context.cancel)) return cancelled_report(context.ui, report);
    if (!devices.ok) {
        const HdcFailure failure = explain_hdc_failure(devices.error, devices.error_server);
        report.end = JobReport::End::HdcFailed;
        report.message = failure.text();
        context.ui.log(QStringLiteral("❌ ") + failure.one_line());
        context.ui.show_error(QCoreApplication::translate("InstallJob", "错误"), report.message);
        return report;
    }
    for (const auto& [server, error] : devices.failed_servers) context.ui.log(unanswered_server_line(server, error));
    return body(devices, report);
}

const char* const kNotVerified = QT_TRANSLATE_NOOP("InstallJob", "应用安装完成但验证失败。\n\n应用可能未正确安装。\n\n请在设备上手动检查。");

}  // namespace

std::optional<QString> deploy_path_for(const json& app, const json& version_info) {
    QString path;
    if (has_member(version_info, "deploy_path")) {
        const json& value = version_info.at("deploy_path");
        if (!value.is_string()) return std::nullopt;
        path = text_form(value);
    } else {
        path = QStringLiteral("data/local/tmp/%1").arg(member_text(app, "id"));
    }
    return path.replace(u'\\', u'/');
}

namespace {

// What a job does before the device steps (downloads, checks of its files) and the plan it
// makes; nothing when it ended there, after telling the user.
using Prepare = std::function<std::optional<Plan>(ProgressMeter&, JobReport&)>;

// The job on the chosen device, once the devices are listed.
JobReport install_on_one(const InstallContext& context, const Prepare& prepare, const DeviceList& devices, JobReport& report) {
    const JobUi& ui = context.ui;
    const std::optional<DeviceInfo> device = pick_device(devices, context.device);
    if (!device) return no_device_report(ui, report, device_problem(devices, context.device, QCoreApplication::translate("InstallJob", kNoDevice)));
    ui.log(QCoreApplication::translate("InstallJob", "📱 目标设备: %1").arg(device->id()));

    ProgressMeter meter(ui);
    const std::optional<Plan> plan = prepare(meter, report);
    if (!plan) return report;
    const HdcRunner runner = make_runner(context, &*device, ui.log);
    meter.start_steps(1, progress_units(*plan));
    report.end = JobReport::End::DeviceSteps;
    report.outcomes.push_back(run_device_steps(*plan, runner, ui.log, context.verify_delay_ms, meter));
    const DeviceOutcome& outcome = report.outcomes.back();
    switch (outcome.kind) {
        case DeviceOutcome::Kind::Cancelled: return cancelled_report(ui, report);
        case DeviceOutcome::Kind::Failed:
            ui.show_error(QCoreApplication::translate("InstallJob", "错误"), QCoreApplication::translate("InstallJob", "%1失败:\n%2").arg(outcome.step, outcome.explanation));
            break;
        case DeviceOutcome::Kind::NotVerified: ui.show_warning(QCoreApplication::translate("InstallJob", "安装警告"), QCoreApplication::translate("InstallJob", kNotVerified)); break;
        case DeviceOutcome::Kind::Installed:
            ui.show_success(QCoreApplication::translate("InstallJob", "安装成功"), QCoreApplication::translate("InstallJob", "应用版本 %1 安装成功！\n\n请在设备上验证").arg(plan->version));
            start_again(*plan, runner, ui.log);
            break;
    }
    return report;
}

// The job on every usable device (or the ones asked for), once the devices are listed.
JobReport install_on_several(const InstallContext& context, const Prepare& prepare, const DeviceList& list, JobReport& report) {
    const JobUi& ui = context.ui;
    std::vector<DeviceInfo> devices = list.usable();
    if (!context.devices.isEmpty()) {
        // Only the devices asked for; one that is not usable fails the job before anything runs.
        for (const QString& id : context.devices) {
            if (!pick_device(list, id)) return no_device_report(ui, report, device_problem(list, id, QCoreApplication::translate("InstallJob", kNoDevice)));
        }
        std::erase_if(devices, [&](const DeviceInfo& d) {
            return std::none_of(context.devices.begin(), context.devices.end(), [&](const QString& id) {
                const DeviceInfo* asked = list.find(id);
                return asked && asked->id() == d.id();
            });
        });
    }
    if (devices.empty()) return no_device_report(ui, report, device_problem(list, {}, QCoreApplication::translate("InstallJob", kNoDevice)));
    QStringList keys;
    for (const DeviceInfo& d : devices) keys.append(d.id());
    ui.log(QCoreApplication::translate("InstallJob", "📱 目标设备 (%1 台): %2").arg(QString::number(keys.size()), keys.join(QStringLiteral(", "))));

    // The packages are fetched once, for every device.
    ProgressMeter meter(ui);
    const std::optional<Plan> plan = prepare(meter, report);
    if (!plan) return report;

    // Each device's lines carry its key, so they stay readable when interleaved.
    auto device_log = [&ui](const QString& key) { return [log = ui.log, key](const QString& line) { log(u'[' + key + QStringLiteral("] ") + line); }; };
    std::vector<DeviceOutcome> outcomes(devices.size());
    meter.start_steps(static_cast<int>(devices.size()), progress_units(*plan));
    for_each_in_parallel(static_cast<int>(devices.size()), context.parallel_devices, [&](int i) {
        const LogFn log = device_log(devices[i].id());
        outcomes[i] = run_device_steps(*plan, make_runner(context, &devices[i], log), log, context.verify_delay_ms, meter);
    });
    if (stop_requested(context.cancel)) {
        report.outcomes = std::move(outcomes);
        return cancelled_report(ui, report);
    }

    const InstallSummary summary = summarize(outcomes, plan->version);
    ui.log(QStringLiteral("📊 %1").arg(summary.message.section(u'\n', 0, 0)));
    if (summary.variant == u"info") ui.show_success(summary.title, summary.message);
    else if (summary.variant == u"warning") ui.show_warning(summary.title, summary.message);
    else ui.show_error(summary.title, summary.message);

    for_each_in_parallel(static_cast<int>(devices.size()), context.parallel_devices, [&](int i) {
        if (outcomes[i].kind != DeviceOutcome::Kind::Installed) return;
        const LogFn log = device_log(devices[i].id());
        start_again(*plan, make_runner(context, &devices[i], log), log);
    });
    report.end = JobReport::End::DeviceSteps;
    report.outcomes = std::move(outcomes);
    return report;
}

Prepare catalogue_prepare(const InstallContext& context, const json& version_info) {
    return [&context, &version_info](ProgressMeter& meter, JobReport& report) { return prepare(context, version_info, meter, report); };
}

// A job on packages from this computer: they were read when the user chose them; here they
// need only still be there.
Prepare local_prepare(const InstallContext& context, const PackageSet& set) {
    return [&context, &set](ProgressMeter& meter, JobReport& report) -> std::optional<Plan> {
        const JobUi& ui = context.ui;
        meter.no_downloads();
        Plan plan;
        plan.version = set.version_name();
        plan.bundle = set.bundle_name();
        plan.deploy_path = local_deploy_path(plan.bundle);
        std::vector<Upload> uploads;
        QStringList names;
        for (const PackageInfo& package : set.packages) {
            ui.log(QCoreApplication::translate("InstallJob", "📁 %1文件绝对路径: %2").arg(package.kind(), package.path));
            if (!QFileInfo(package.path).isFile()) {
                report.end = JobReport::End::Failed;
                report.message = QCoreApplication::translate("InstallJob", "%1文件不存在:\n%2\n\n请检查文件是否被移动或删除。").arg(package.kind(), package.path);
                ui.log(QCoreApplication::translate("InstallJob", "❌ %1文件不存在: %2").arg(package.kind(), package.path));
                ui.show_error(QCoreApplication::translate("InstallJob", "错误"), report.message);
                return std::nullopt;
            }
            uploads.push_back({QCoreApplication::translate("InstallJob", "上传%1 %2").arg(package.kind(), package.file_name), package.path,
                               package.file_name, QFileInfo(package.path).size()});
            names.append(package.file_name);
        }
        ui.log(QStringLiteral("Deploy path (Android format): %1").arg(plan.deploy_path));
        ui.log(QCoreApplication::translate("InstallJob", "✅ 文件检查通过: %1").arg(names.join(QStringLiteral(", "))));
        const PackageInfo& entry = set.entry();
        plan_device_steps(plan, uploads, entry.main_element, entry.module_name);
        return plan;
    };
}

}  // namespace

JobReport install_app_version(const InstallContext& context, const json& version_info) {
    const QString first_line =
        QCoreApplication::translate("InstallJob", "🚀 开始安装版本ID %1 版本号 %2").arg(member_text(version_info, "id"), member_text(version_info, "version"));
    return run_job(context, first_line, [&](const DeviceList& devices, JobReport& report) {
        return install_on_one(context, catalogue_prepare(context, version_info), devices, report);
    });
}

JobReport install_on_all_devices(const InstallContext& context, const json& version_info) {
    const QString first_line =
        QCoreApplication::translate("InstallJob", "🚀 开始在全部设备上安装版本ID %1 版本号 %2").arg(member_text(version_info, "id"), member_text(version_info, "version"));
    return run_job(context, first_line, [&](const DeviceList& list, JobReport& report) {
        return install_on_several(context, catalogue_prepare(context, version_info), list, report);
    });
}

JobReport install_packages(const InstallContext& context, const PackageSet& set) {
    const QString first_line =
        QCoreApplication::translate("InstallJob", "🚀 开始安装本地包 %1 版本号 %2").arg(set.bundle_name(), set.version_name());
    return run_job(context, first_line, [&](const DeviceList& devices, JobReport& report) {
        return install_on_one(context, local_prepare(context, set), devices, report);
    });
}

JobReport install_packages_on_all_devices(const InstallContext& context, const PackageSet& set) {
    const QString first_line =
        QCoreApplication::translate("InstallJob", "🚀 开始在全部设备上安装本地包 %1 版本号 %2").arg(set.bundle_name(), set.version_name());
    return run_job(context, first_line, [&](const DeviceList& list, JobReport& report) {
        return install_on_several(context, local_prepare(context, set), list, report);
    });
}

InstallSummary summarize(const std::vector<DeviceOutcome>& outcomes, const QString& version) {
    int installed = 0;
    int failed = 0;
    QStringList entries;
    for (const DeviceOutcome& o : outcomes) {
        switch (o.kind) {
            case DeviceOutcome::Kind::Installed:
                ++installed;
                entries.append(QCoreApplication::translate("InstallJob", "✅ %1：安装成功").arg(o.device));
                break;
            case DeviceOutcome::Kind::NotVerified:
                entries.append(QCoreApplication::translate("InstallJob", "⚠️ %1：安装完成但验证失败，请在设备上手动检查").arg(o.device));
                break;
            case DeviceOutcome::Kind::Failed:
                ++failed;
                entries.append(QCoreApplication::translate("InstallJob", "❌ %1：%2失败\n%3").arg(o.device, o.step, o.explanation));
                break;
            case DeviceOutcome::Kind::Cancelled:
                ++failed;
                entries.append(QCoreApplication::translate("InstallJob", "⏹️ %1：已取消").arg(o.device));
                break;
        }
    }
    InstallSummary summary;
    summary.title = QCoreApplication::translate("InstallJob", "安装结果");
    summary.message = QCoreApplication::translate("InstallJob", "应用版本 %1：%2 台设备中 %3 台安装成功\n\n%4")
                          .arg(version, QString::number(outcomes.size()), QString::number(installed), entries.join(QStringLiteral("\n\n")));
    summary.variant = failed > 0 ? QStringLiteral("error")
                      : installed == static_cast<int>(outcomes.size()) ? QStringLiteral("info")
                                                                       : QStringLiteral("warning");
    return summary;
}

}  // namespace quillfern
