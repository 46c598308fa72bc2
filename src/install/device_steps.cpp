#include "install/device_steps.h"

#include "common/front_end.h"
#include "device/device_commands.h"
#include "device/device_list.h"
#include "device/hdc_error.h"
#include "device/shell_quote.h"
#include "install/progress_meter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QThread>

namespace quillfern {
namespace {

using LogFn = std::function<void(const QString&)>;

// The slowest link a transfer is given time for (a lab network, a slow USB hub): a 300 MB build
// must not be cut off by the limit meant for short commands.
constexpr qint64 kSlowestBytesPerSecond = 1024 * 1024;

// `file send` exits 0 and prints no failure when the device goes away half-way; only this line
// says the file arrived whole.
const QString kTransferDone = QStringLiteral("FileTransfer finish");
const QString kFolderReady = QStringLiteral("quillfern-deploy-folder-ready");
const QString kFolderEmpty = QStringLiteral("quillfern-deploy-folder-empty");

// aa says in words that the ability started; a device lost meanwhile leaves an empty answer.
Confirmation start_confirmation() {
    return {QStringLiteral("start ability successfully"), QCoreApplication::translate("InstallJob", "启动未完成：与设备的连接可能已中断，aa 没有报告启动成功。")};
}

// The device went away while bm installed; what to do next is said for the program in use.
QString install_unknown_text() {
    if (front_end().command_line) {
        return QCoreApplication::translate("InstallJob", "安装结果未知：与设备的连接在安装过程中中断，bm 没有报告结果，安装可能仍会在设备上完成。\n\n"
                                                         "请重新连接设备（quillfern-cli devices 列出 HDC 看到的设备），然后再安装一次。");
    }
    return QCoreApplication::translate("InstallJob", "安装结果未知：与设备的连接在安装过程中中断，bm 没有报告结果，安装可能仍会在设备上完成。\n\n"
                                                     "请重新连接设备并点击“刷新”，然后再安装一次。");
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

// The folder removed with all it holds and made again, empty; said only when it is there.
QStringList empty_folder_command(const QString& deploy_path) {
    QString folder = deploy_path;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    const QString quoted = shell_quote(folder);
    return device_shell({QStringLiteral("rm -rf"), quoted, QStringLiteral("&& mkdir -p"), quoted, QStringLiteral("&& [ -d"), quoted,
                         QStringLiteral("] && echo"), kFolderEmpty});
}

// Waits on the worker, giving up early when the program closes.
void pause_ms(int ms, const CancelToken& cancel) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !stop_requested(cancel)) QThread::msleep(20);
}

}  // namespace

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
        {QCoreApplication::translate("InstallJob", "彻底卸载旧版本"), uninstall_command(plan.bundle), OnFailure::GoOn, uninstall_confirmation(), 0,
         BundleWork::Uninstall},
        {QCoreApplication::translate("InstallJob", "创建部署目录"), deploy_folder_command(plan.deploy_path), OnFailure::End,
         Confirmation{kFolderReady, QCoreApplication::translate("InstallJob", "无法在设备上创建部署目录: %1").arg(plan.deploy_path)}},
        plan.own_folder ? Step{QCoreApplication::translate("InstallJob", "清理安装包缓存"), empty_folder_command(plan.deploy_path), OnFailure::End,
                               Confirmation{kFolderEmpty, QCoreApplication::translate("InstallJob", "无法清空设备上的部署目录: %1").arg(plan.deploy_path)}}
                        : Step{QCoreApplication::translate("InstallJob", "清理安装包缓存"), device_shell(clean), OnFailure::End},
    };
    for (const Upload& upload : uploads) {
        // The Windows client reads a local path with forward slashes as a folder to create on the
        // device: the file lands one level too deep. Native separators everywhere.
        plan.steps.push_back({upload.step, {QStringLiteral("file"), QStringLiteral("send"), QDir::toNativeSeparators(upload.local), plan.deploy_path},
                              OnFailure::End, transfer, upload.bytes});
    }
    // bm prints nothing before it is done: a device lost meanwhile leaves an empty answer, and
    // bm goes on without it on the device, so the outcome is unknown, not failed.
    plan.steps.push_back({QCoreApplication::translate("InstallJob", "安装应用"), device_shell(install), OnFailure::End,
                          Confirmation{QStringLiteral("install bundle successfully"), install_unknown_text()},
                          total_bytes, BundleWork::Install});
    plan.steps.push_back({QCoreApplication::translate("InstallJob", "启动应用"), plan.start_command, OnFailure::Verify, start_confirmation()});
}

int progress_units(const Plan& plan) { return static_cast<int>(plan.steps.size()) + 1; }

DeviceOutcome run_device_steps(const Plan& plan, const HdcRunner& runner, const LogFn& log, int verify_delay_ms, ProgressMeter& meter) {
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
        // bm cut short goes on on the device: its result is unknown until the device is asked.
        if (step.bundle_work && result.cut != HdcResult::Cut::No) {
            const QString unknown = unknown_result_text(*step.bundle_work, result.cut);
            log(QStringLiteral("⚠️ ") + unknown);
            const InstalledVersion holds = check_bundle(runner, plan.bundle);
            log(QStringLiteral("🔎 ") + holds_text(holds, plan.bundle));
            if (result.cut == HdcResult::Cut::TimedOut && step.on_failure == OnFailure::GoOn) {
                log(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但继续执行").arg(step.name));
                progress.unit_done();
                continue;
            }
            outcome.kind = DeviceOutcome::Kind::Unknown;
            outcome.step = step.name;
            outcome.holds = holds;
            outcome.explanation = unknown_result_explanation(*step.bundle_work, result.cut, holds, plan.bundle);
            return outcome;
        }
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
    // The install is done by now: a cancel skips only the start.
    if (stop_requested(runner.cancel)) return;
    log(QStringLiteral("Attempting to start the app..."));
    const HdcResult started = runner.run(plan.start_command, true, start_confirmation());
    if (stop_requested(runner.cancel)) {
        log(QCoreApplication::translate("InstallJob", "⏹️ 已取消，第二次启动未完成"));
    } else if (started.success) {
        log(QStringLiteral("App started successfully"));
    } else {
        log(QStringLiteral("App start failed, but installation succeeded: %1").arg(started.output));
    }
}

}  // namespace quillfern
