#include "install/device_steps.h"

#include "common/front_end.h"
#include "device/device_commands.h"
#include "device/device_list.h"
#include "device/hdc_error.h"
#include "device/shell_batch.h"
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
    // The app stopped, its old version removed and the folder made ready: one round trip.
    for (size_t i = 1; i < plan.steps.size(); ++i) plan.steps[i].shares_trip = true;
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

namespace {

// A step's time limit: the usual one, and time for what it moves or unpacks.
int step_timeout_ms(const Step& step, const HdcRunner& runner) {
    return runner.timeout_ms + static_cast<int>(std::min<qint64>(step.bytes * 1000 / kSlowestBytesPerSecond, 24 * 3600 * 1000));
}

// What one round trip printed for each of its steps (those that ran, in order), and whether the
// last of them ran to its end. A step alone runs as it always does; steps together, and a rider,
// run as one device command whose parts are told apart.
struct Trip {
    QStringList command;
    std::vector<HdcOutput> parts;
    bool last_ended = true;
};

enum class RiderAt { Front, Back };

Trip run_trip(const std::vector<const Step*>& steps, std::optional<Rider>& rider, RiderAt at, HdcRunner runner) {
    Trip trip;
    // Short commands together take about the time of one; a device that hangs in one of them
    // is given up on as soon as it would be when they ran alone, and a step cut short by the limit
    // is judged as one that ran alone and timed out.
    int timeout_ms = 0;
    for (const Step* step : steps) timeout_ms = std::max(timeout_ms, step_timeout_ms(*step, runner));
    runner.timeout_ms = timeout_ms;
    if (steps.size() == 1 && !rider) {
        trip.command = steps.front()->command;
        trip.parts.push_back(runner.capture(trip.command));
        return trip;
    }
    QStringList texts;
    for (const Step* step : steps) texts.append(step->command.value(1));
    if (rider) {
        runner.timeout_ms += rider->timeout_ms;
        if (at == RiderAt::Front) texts.prepend(rider->words);
        else texts.append(rider->words);
    }
    trip.command = batch_command(texts);
    BatchAnswers answers = split_batch(runner.capture(trip.command), texts.size());
    if (rider) {
        // The rider answers once, whole or not; a trip cut short before the steps ran is made
        // again without it.
        const qsizetype index = at == RiderAt::Front ? 0 : texts.size() - 1;
        if (index < static_cast<qsizetype>(answers.parts.size())) rider->answer(answers.parts[index]);
        if (at == RiderAt::Front) {
            answers.parts.erase(answers.parts.begin());
        } else if (static_cast<qsizetype>(answers.parts.size()) == texts.size()) {
            answers.parts.pop_back();
            answers.ended = true;
        }
        rider.reset();
    }
    trip.parts = std::move(answers.parts);
    trip.last_ended = answers.ended;
    return trip;
}

// The verdict on a step's part of a trip, with its log line. A part cut short proves nothing,
// also when its words print nothing when they work.
HdcResult judge_step(const Step& step, const Trip& trip, size_t index, const HdcRunner& runner, std::optional<Confirmation>& proof) {
    proof = step.confirmation;
    const bool ended = index + 1 < trip.parts.size() || trip.last_ended;
    if (!ended && !proof) proof = part_end_confirmation(QCoreApplication::translate("InstallJob", "步骤未完成：与设备的连接可能已中断，设备没有回答完这一步。"));
    return runner.judge(trip.parts[index], trip.command, true, proof);
}

}  // namespace

DeviceOutcome run_device_steps(const Plan& plan, const HdcRunner& runner, const LogFn& log, int verify_delay_ms, ProgressMeter& meter,
                               std::optional<Rider> first) {
    DeviceProgress progress(meter, progress_units(plan));
    DeviceOutcome outcome;
    outcome.device = device_id(runner.target, runner.server);
    auto cancelled = [&] {
        if (!stop_requested(runner.cancel)) return false;
        outcome.kind = DeviceOutcome::Kind::Cancelled;
        return true;
    };
    // On to the next step (true), or the end of the steps on this device (the outcome says how).
    auto go_on = [&](const Step& step, const HdcResult& result, const std::optional<Confirmation>& proof) {
        // bm cut short goes on on the device: its result is unknown until the device is asked.
        if (step.bundle_work && result.cut != HdcResult::Cut::No) {
            const QString unknown = unknown_result_text(*step.bundle_work, result.cut);
            log(QStringLiteral("⚠️ ") + unknown);
            const InstalledVersion holds = check_bundle(runner, plan.bundle);
            log(QStringLiteral("🔎 ") + holds_text(holds, plan.bundle));
            if (result.cut == HdcResult::Cut::TimedOut && step.on_failure == OnFailure::GoOn) {
                log(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但继续执行").arg(step.name));
                progress.unit_done();
                return true;
            }
            outcome.kind = DeviceOutcome::Kind::Unknown;
            outcome.step = step.name;
            outcome.holds = holds;
            outcome.explanation = unknown_result_explanation(*step.bundle_work, result.cut, holds, plan.bundle);
            return false;
        }
        // A child killed by the cancel is no failure of the step.
        if (cancelled()) return false;
        if (!result.output.isEmpty()) log(QCoreApplication::translate("InstallJob", "𝓋 输出: %1").arg(result.output.trimmed()));
        progress.unit_done();
        if (result.success) return true;
        log(QCoreApplication::translate("InstallJob", "❌ %1失败").arg(step.name));
        switch (step.on_failure) {
            case OnFailure::GoOn: log(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但继续执行").arg(step.name)); return true;
            case OnFailure::Verify: log(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但安装可能成功").arg(step.name)); return true;
            case OnFailure::End: break;
        }
        outcome.step = step.name;
        outcome.explanation = format_hdc_error(result.output);
        // hdc says the device is gone, or the step's proof never came (how a device lost in the
        // middle of it shows).
        outcome.device_gone = says_device_gone(result.output) || (proof && result.output.startsWith(proof->failure));
        return false;
    };
    for (size_t next = 0; next < plan.steps.size();) {
        if (cancelled()) return outcome;
        std::vector<const Step*> together{&plan.steps[next]};
        while (next + together.size() < plan.steps.size() && plan.steps[next + together.size()].shares_trip) {
            together.push_back(&plan.steps[next + together.size()]);
        }
        log(QStringLiteral("📋 %1...").arg(together.front()->name));
        const Trip trip = run_trip(together, first, RiderAt::Front, runner);
        for (size_t i = 0; i < trip.parts.size(); ++i) {
            const Step& step = *together[i];
            if (i > 0) log(QStringLiteral("📋 %1...").arg(step.name));
            std::optional<Confirmation> proof;
            const HdcResult result = judge_step(step, trip, i, runner, proof);
            if (!go_on(step, result, proof)) return outcome;
        }
        // The steps after one that was cut short never ran: the next trip begins with them.
        next += trip.parts.size();
    }

    log(QStringLiteral("Verifying installation result..."));
    pause_ms(verify_delay_ms, runner.cancel);
    const QString bundle = shell_quote(plan.bundle);
    const HdcResult a = runner.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-n"), bundle}), true);
    if (cancelled()) return outcome;
    const QString a_low = a.output.toLower();
    outcome.kind = DeviceOutcome::Kind::NotVerified;
    if (a.success && !a.output.isEmpty() && !a_low.contains(u"error:") && !a_low.contains(u"[fail]") &&
        !a_low.contains(u"need connect-key")) {
        outcome.kind = DeviceOutcome::Kind::Installed;
        progress.unit_done();
        log(QStringLiteral("App installation verification successful (bm dump)"));
        log(QStringLiteral("Installation completed successfully"));
        return outcome;
    }
    // The listing of every bundle is asked only when the bundle's own dump cannot tell.
    const HdcResult b = runner.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-a")}), false);
    if (cancelled()) return outcome;
    progress.unit_done();
    const QString b_low = b.output.toLower();
    if (b.success && !b.output.isEmpty() && !b_low.contains(u"[fail]") && !b_low.contains(u"need connect-key") &&
        b.output.contains(plan.bundle)) {
        outcome.kind = DeviceOutcome::Kind::Installed;
        log(QStringLiteral("App installation verification successful (bm dump -a)"));
        log(QStringLiteral("Installation completed successfully"));
        return outcome;
    }
    log(QStringLiteral("Installation verification failed"));
    log(QStringLiteral("bm dump output: %1").arg(a.output));
    log(QStringLiteral("bm dump -a output: %1").arg(b.output));
    return outcome;
}

void start_again(const Plan& plan, const HdcRunner& runner, const LogFn& log, std::optional<Rider> after) {
    // The install is done by now: a cancel skips only the start.
    if (stop_requested(runner.cancel)) return;
    log(QStringLiteral("Attempting to start the app..."));
    const Step start{{}, plan.start_command, OnFailure::Verify, start_confirmation()};
    const Trip trip = run_trip({&start}, after, RiderAt::Back, runner);
    std::optional<Confirmation> proof;
    const HdcResult started = judge_step(start, trip, 0, runner, proof);
    if (stop_requested(runner.cancel)) {
        log(QCoreApplication::translate("InstallJob", "⏹️ 已取消，第二次启动未完成"));
    } else if (started.success) {
        log(QStringLiteral("App started successfully"));
    } else {
        log(QStringLiteral("App start failed, but installation succeeded: %1").arg(started.output));
    }
}

}  // namespace quillfern
