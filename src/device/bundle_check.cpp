/*
 * Words the outcome of a bm install or uninstall that was cut short, and looks up what the device
 * holds afterwards. An uninstall runs first; only when its result carries a cut does a second,
 * bounded query fill `holds`, whose presence marks the outcome as unknown. The text functions
 * build on each other, so log lines and dialogs share the same wording.
 */
#include "device/bundle_check.h"

#include "device/device_commands.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace quillfern {

QString unknown_result_text(BundleWork work, HdcResult::Cut cut) {
    // Any cut other than TimedOut or TooLong reads as cancelled, even Cut::No, so call this only
    // for a run that was cut.
    const QString why = cut == HdcResult::Cut::TimedOut  ? QCoreApplication::translate("BundleCheck", "等待超时")
                        : cut == HdcResult::Cut::TooLong ? QCoreApplication::translate("BundleCheck", "输出过长")
                                                         : QCoreApplication::translate("BundleCheck", "已取消");
    return work == BundleWork::Install
               ? QCoreApplication::translate("BundleCheck", "安装结果未知：%1，但 bm install 已在设备上开始，设备可能仍会完成安装。").arg(why)
               : QCoreApplication::translate("BundleCheck", "卸载结果未知：%1，但 bm uninstall 已在设备上开始，设备可能仍会完成卸载。").arg(why);
}

QString holds_text(const InstalledVersion& holds, const QString& bundle) {
    switch (holds.state) {
        case InstalledVersion::State::Installed: return QCoreApplication::translate("BundleCheck", "设备上现在装有 %1 %2").arg(bundle, holds.text());
        case InstalledVersion::State::NotInstalled: return QCoreApplication::translate("BundleCheck", "设备上现在没有安装 %1").arg(bundle);
        case InstalledVersion::State::Unknown: break;
    }
    // Line feeds in the error become blanks to keep the answer on one line.
    return QCoreApplication::translate("BundleCheck", "无法查看设备上的 %1（%2）").arg(bundle, holds.error.isEmpty() ? holds.text() : QString(holds.error).replace(u'\n', u' '));
}

QString unknown_result_explanation(BundleWork work, HdcResult::Cut cut, const InstalledVersion& holds, const QString& bundle) {
    return work == BundleWork::Install
               ? QCoreApplication::translate("BundleCheck", "%1\n\n%2。\n\n请稍后在设备上查看，或再安装一次。").arg(unknown_result_text(work, cut), holds_text(holds, bundle))
               : QCoreApplication::translate("BundleCheck", "%1\n\n%2。\n\n请稍后在设备上查看，或再卸载一次。").arg(unknown_result_text(work, cut), holds_text(holds, bundle));
}

InstalledVersion check_bundle(HdcRunner runner, const QString& bundle) {
    // `bm dump -n` answers at once: no longer than the runner's own limit, nor than a few seconds.
    runner.stoppable = false;
    // The runner is a copy, so the caller's limit stays: 45000 becomes 10000 here, 3000 stays
    // 3000.
    runner.timeout_ms = std::min(runner.timeout_ms, 10000);
    return query_installed_version(runner, bundle);
}

// Call only when unknown() is true: `holds` is dereferenced unchecked.
QString UninstallRun::unknown_text(const QString& bundle) const {
    return unknown_result_explanation(BundleWork::Uninstall, result.cut, *holds, bundle);
}

UninstallRun uninstall_bundle(const HdcRunner& runner, const QString& bundle) {
    UninstallRun run;
    run.result = runner.run(uninstall_command(bundle), true, uninstall_confirmation());
    // A run that was not cut, failed or not, leaves `holds` empty; its outcome is in `result`.
    if (run.result.cut == HdcResult::Cut::No) return run;
    // Logged before the look, which may itself take seconds.
    if (runner.log) runner.log(QStringLiteral("⚠️ ") + unknown_result_text(BundleWork::Uninstall, run.result.cut));
    run.holds = check_bundle(runner, bundle);
    if (runner.log) runner.log(QStringLiteral("🔎 ") + holds_text(*run.holds, bundle));
    return run;
}

}  // namespace quillfern
