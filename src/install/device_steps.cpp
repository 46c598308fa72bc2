#include "install/device_steps.h"

#include "common/front_end.h"
#include "device/device_commands.h"
#include "device/device_list.h"
#include "device/hdc_error.h"
#include "device/shell_batch.h"
#include "device/shell_quote.h"
#include "install/progress_meter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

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

bool installed_by_dump(const HdcResult& a) {
    const QString low = a.output.toLower();
    return a.success && !a.output.isEmpty() && !low.contains(u"error:") && !low.contains(u"[fail]") && !low.contains(u"need connect-key");
}

bool installed_by_listing(const HdcResult& b, const QString& bundle) {
    const QString low = b.output.toLower();
    return b.success && !b.output.isEmpty() && !low.contains(u"[fail]") && !low.contains(u"need connect-key") && b.output.contains(bundle);
}

// The device steps on one device, each taking its part of a round trip as the part ends.
class StepsOnDevice final {
public:
    StepsOnDevice(const Plan& plan, const HdcRunner& runner, const LogFn& log, ProgressMeter& meter)
        : plan_(plan), runner_(runner), log_(log), progress_(meter, progress_units(plan)) {
        outcome_.device = device_id(runner.target, runner.server);
    }

    DeviceOutcome run(int verify_delay_ms, const DeviceQuestions& questions) {
        std::vector<TripUnit> units;
        if (questions.before) units.push_back(*questions.before);
        for (const Step& step : plan_.steps) {
            // The question ahead rides on the first step's trip.
            const bool shares = step.shares_trip || (questions.before && &step == &plan_.steps.front());
            units.push_back({step.command, step_timeout_ms(step, runner_), shares, QStringLiteral("📋 %1...").arg(step.name),
                             [this, &step](const HdcOutput& part, bool ended, const QStringList& trip) { return take_step(step, part, ended, trip); }});
        }
        // The first start, the pause, the verification and the second start: one trip. The pause
        // is waited on the device, right after the first start: the dump comes as late as after a
        // pause here, and its own trip costs nothing on top. A second start that the verification
        // would not have asked for finds the app as the first start left it.
        const QString bundle = shell_quote(plan_.bundle);
        QStringList dump{QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-n"), bundle};
        if (verify_delay_ms > 0) dump = QStringList{QStringLiteral("sleep"), QString::number(verify_delay_ms / 1000.0) + u';'} + dump;
        units.push_back({device_shell(dump), runner_.timeout_ms + verify_delay_ms, true, QStringLiteral("Verifying installation result..."),
                         [this](const HdcOutput& part, bool ended, const QStringList& trip) { return take_dump(part, ended, trip); }});
        units.push_back({plan_.start_command, runner_.timeout_ms, true, {},
                         [this](const HdcOutput& part, bool ended, const QStringList& trip) { return take_second_start(part, ended, trip); }});
        if (questions.after_start) units.push_back(*questions.after_start);
        run_units(runner_, units);
        // Stopped by the cancel before any unit said how it ended.
        if (!decided_) decide(DeviceOutcome::Kind::Cancelled);
        return outcome_;
    }

private:
    // Records how the steps ended here; false, for a unit that ends them.
    bool decide(DeviceOutcome::Kind kind) {
        outcome_.kind = kind;
        decided_ = true;
        return false;
    }

    static Confirmation unfinished() {
        return part_end_confirmation(QCoreApplication::translate("InstallJob", "步骤未完成：与设备的连接可能已中断，设备没有回答完这一步。"));
    }

    // On to the next unit (true), or the end of the steps on this device (the outcome says how).
    bool take_step(const Step& step, const HdcOutput& part, bool ended, const QStringList& trip) {
        // A part cut short proves nothing, also when its words print nothing when they work.
        std::optional<Confirmation> proof = step.confirmation;
        if (!ended && !proof) proof = unfinished();
        const HdcResult result = runner_.judge(part, trip, true, proof);
        // bm cut short goes on on the device: its result is unknown until the device is asked.
        if (step.bundle_work && result.cut != HdcResult::Cut::No) {
            const QString unknown = unknown_result_text(*step.bundle_work, result.cut);
            log_(QStringLiteral("⚠️ ") + unknown);
            const InstalledVersion holds = check_bundle(runner_, plan_.bundle);
            log_(QStringLiteral("🔎 ") + holds_text(holds, plan_.bundle));
            if (result.cut == HdcResult::Cut::TimedOut && step.on_failure == OnFailure::GoOn) {
                log_(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但继续执行").arg(step.name));
                progress_.unit_done();
                return true;
            }
            decide(DeviceOutcome::Kind::Unknown);
            outcome_.step = step.name;
            outcome_.holds = holds;
            outcome_.explanation = unknown_result_explanation(*step.bundle_work, result.cut, holds, plan_.bundle);
            return false;
        }
        // A child killed by the cancel is no failure of the step.
        if (stop_requested(runner_.cancel)) return decide(DeviceOutcome::Kind::Cancelled);
        if (!result.output.isEmpty()) log_(QCoreApplication::translate("InstallJob", "𝓋 输出: %1").arg(result.output.trimmed()));
        progress_.unit_done();
        if (result.success) return true;
        log_(QCoreApplication::translate("InstallJob", "❌ %1失败").arg(step.name));
        switch (step.on_failure) {
            case OnFailure::GoOn: log_(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但继续执行").arg(step.name)); return true;
            case OnFailure::Verify: log_(QCoreApplication::translate("InstallJob", "⚠️ %1失败，但安装可能成功").arg(step.name)); return true;
            case OnFailure::End: break;
        }
        decide(DeviceOutcome::Kind::Failed);
        outcome_.step = step.name;
        outcome_.explanation = format_hdc_error(result.output);
        // hdc says the device is gone, or the step's proof never came (how a device lost in the
        // middle of it shows).
        outcome_.device_gone = says_device_gone(result.output) || (proof && result.output.startsWith(proof->failure));
        return false;
    }

    // The verification: the bundle's own dump (half of one, from a device lost meanwhile, is no
    // answer), and the listing of every bundle only when that cannot tell. The second start, on
    // its way in the same trip, counts as the install's once the app counts as installed.
    bool take_dump(const HdcOutput& part, bool ended, const QStringList& trip) {
        const HdcResult a = runner_.judge(part, trip, true, ended ? std::nullopt : std::optional<Confirmation>(unfinished()));
        if (stop_requested(runner_.cancel)) return decide(DeviceOutcome::Kind::Cancelled);
        if (installed_by_dump(a)) {
            installed(QStringLiteral("App installation verification successful (bm dump)"));
            return true;
        }
        const HdcResult b = runner_.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-a")}), false);
        if (stop_requested(runner_.cancel)) return decide(DeviceOutcome::Kind::Cancelled);
        if (installed_by_listing(b, plan_.bundle)) {
            installed(QStringLiteral("App installation verification successful (bm dump -a)"));
            return true;
        }
        progress_.unit_done();
        decide(DeviceOutcome::Kind::NotVerified);
        log_(QStringLiteral("Installation verification failed"));
        log_(QStringLiteral("bm dump output: %1").arg(a.output));
        log_(QStringLiteral("bm dump -a output: %1").arg(b.output));
        // A second start already on its way is said; none is made afresh.
        return ended;
    }

    void installed(const QString& how) {
        progress_.unit_done();
        decide(DeviceOutcome::Kind::Installed);
        log_(how);
        log_(QStringLiteral("Installation completed successfully"));
        log_(QStringLiteral("Attempting to start the app..."));
    }

    bool take_second_start(const HdcOutput& part, bool ended, const QStringList& trip) {
        const bool verified = outcome_.kind == DeviceOutcome::Kind::Installed;
        const HdcResult started = runner_.judge(part, trip, verified, start_confirmation());
        if (!verified) {
            // It went with the verification: said after the verification's own lines.
            log_(QStringLiteral("aa start output: %1").arg(started.output.trimmed()));
        } else if (stop_requested(runner_.cancel)) {
            log_(QCoreApplication::translate("InstallJob", "⏹️ 已取消，第二次启动未完成"));
        } else if (started.success) {
            log_(QStringLiteral("App started successfully"));
        } else {
            log_(QStringLiteral("App start failed, but installation succeeded: %1").arg(started.output));
        }
        return ended;
    }

    const Plan& plan_;
    const HdcRunner& runner_;
    const LogFn& log_;
    DeviceProgress progress_;
    DeviceOutcome outcome_;
    bool decided_ = false;  // a unit said how the steps ended here
};

}  // namespace

DeviceOutcome run_device_steps(const Plan& plan, const HdcRunner& runner, const LogFn& log, int verify_delay_ms, ProgressMeter& meter,
                               const DeviceQuestions& questions) {
    return StepsOnDevice(plan, runner, log, meter).run(verify_delay_ms, questions);
}

}  // namespace quillfern
