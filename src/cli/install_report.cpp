/*
 * Translates between the command line and the install job. On the way in, install_context fills
 * the job's settings from the CommandContext; on the way out, describe_outcome turns one device's
 * outcome into a JSON entry, a word and a line of detail. Tables, the watch's JSON lines and its
 * JUnit cases are all built from that one description, so they agree on the wording. The helpers
 * supply the nested parts: the fault, the launch check and what the device holds.
 */
#include "cli/install_report.h"

#include "device/fault_log.h"

#include <QtCore/QCoreApplication>

namespace quillfern::cli {
namespace {

// The fault the launch check found, as CI reads it.
ordered fault_entry(const FaultLog& f) {
    ordered frames = ordered::array();
    for (const QString& frame : f.frames) frames.push_back(frame.toStdString());
    return {{"kind", f.name.kind.toStdString()}, {"reason", f.reason.toStdString()}, {"error", f.error.toStdString()},
            {"message", f.message.toStdString()}, {"file", f.name.file.toStdString()}, {"time", f.time().toStdString()},
            {"frames", frames}};
}

// The words CI reads for the verdict; renaming one changes the JSON output.
const char* launch_check_state(const DeviceOutcome& o) {
    if (!o.launch) return "off";
    switch (o.launch->state) {
        case LaunchVerdict::State::Running: return "passed";
        case LaunchVerdict::State::Crashed: return "crashed";
        case LaunchVerdict::State::NotRunning: return "not_running";
        case LaunchVerdict::State::Unknown: return "unknown";
        case LaunchVerdict::State::NotFinished: return "not_finished";
    }
    // The switch has no default, so a state added later ends up here and reads "off" until it gets
    // a case.
    return "off";
}

}  // namespace

// Call it after prepare_hdc, as the install commands and the watch do, since hdc's path and
// servers are read from `ctx` here. The target devices and the package or app are left for the
// caller to set.
InstallContext install_context(CommandContext& ctx) {
    InstallContext context;
    context.download_dir = ctx.download_dir();
    context.hdc_path = ctx.hdc();
    context.hdc_servers = ctx.hdc_servers();
    context.network_devices = ctx.network_devices();
    context.device_memory = ctx.device_memory();
    context.unanswered_servers = ctx.unanswered_servers();
    context.ui.log = ctx.log().sink();
    const Invocation& in = ctx.invocation();
    // A given 0 wins over the settings, because only a missing option falls back: --launch-check 0
    // gives 0 ms, no option with 5 in the settings gives 5000.
    context.launch_check_ms = in.launch_check.value_or(ctx.settings().launch_check_seconds) * 1000;
    // The dialogs' texts come back in the report; there is nobody to click them away.
    context.ui.show_error = context.ui.show_warning = context.ui.show_success = [](const QString&, const QString&) {};
    return context;
}

// "state" is there in each shape, and the other members depend on it, so a reader has to look at
// it first.
ordered holds_entry(const InstalledVersion& holds) {
    switch (holds.state) {
        case InstalledVersion::State::Installed: return {{"state", "installed"}, {"version", holds.version_name.toStdString()}, {"version_code", holds.version_code}};
        case InstalledVersion::State::NotInstalled: return {{"state", "absent"}};
        case InstalledVersion::State::Unknown: break;
    }
    return {{"state", "unknown"}, {"error", holds.error.toStdString()}};
}

DescribedOutcome describe_outcome(const DeviceOutcome& o) {
    // Failed has no test of its own: it is what remains, as would be any kind not named here.
    const char* outcome = o.kind == DeviceOutcome::Kind::Installed     ? "installed"
                          : o.kind == DeviceOutcome::Kind::NotVerified ? "not_verified"
                          : o.kind == DeviceOutcome::Kind::Cancelled   ? "cancelled"
                          : o.kind == DeviceOutcome::Kind::Unknown     ? "unknown"
                          : o.kind == DeviceOutcome::Kind::Crashed     ? "crashed"
                          : o.kind == DeviceOutcome::Kind::NotRunning  ? "not_running"
                                                                       : "failed";
    // The watch skips this "key" and writes its own, next to the device's server.
    ordered entry{{"key", o.device.toStdString()}, {"outcome", outcome}};
    if (o.launch) entry["launch_check"] = launch_check_state(o);
    // Stays empty for a cancelled install. The table then shows an empty cell, and the watch's
    // JUnit case uses the outcome word as its message.
    QString detail;
    if (o.kind == DeviceOutcome::Kind::Failed || o.kind == DeviceOutcome::Kind::Unknown) {
        entry["step"] = o.step.toStdString();
        entry["error"] = o.explanation.toStdString();
        if (o.holds) entry["device_holds"] = holds_entry(*o.holds);
        // Only the explanation's first line fits a table row; the full text is in "error".
        detail = o.kind == DeviceOutcome::Kind::Failed
                     ? QCoreApplication::translate("Cli", "%1失败: %2").arg(o.step, o.explanation.section(u'\n', 0, 0))
                     : unknown_detail(o);
    } else if (o.kind == DeviceOutcome::Kind::Crashed || o.kind == DeviceOutcome::Kind::NotRunning) {
        entry["error"] = o.explanation.toStdString();
        if (o.launch && o.launch->fault) entry["fault"] = fault_entry(*o.launch->fault);
        // The fault's summary says more than the explanation, but an app can be found crashed or
        // not running with no fault log, and then the first line has to do.
        detail = o.launch && o.launch->fault ? fault_summary(*o.launch->fault) : o.explanation.section(u'\n', 0, 0);
    } else if (o.kind == DeviceOutcome::Kind::Installed && o.launch && o.launch->state == LaunchVerdict::State::NotFinished) {
        // The word remains "installed": the cut-short check shows only in this detail and in
        // "launch_check".
        detail = QCoreApplication::translate("Cli", "启动检查未完成（已中断）");
    } else if (o.kind == DeviceOutcome::Kind::NotVerified) {
        entry["error"] = QCoreApplication::translate("Cli", "应用安装完成但验证失败。").toStdString();
        detail = QCoreApplication::translate("Cli", "应用安装完成但验证失败，请在设备上手动检查");
    }
    return {std::move(entry), QString::fromLatin1(outcome), detail};
}

// The explanation's first line says why; a third, after a blank line, what the device holds.
QString unknown_detail(const DeviceOutcome& o) {
    // For "timed out", a blank line and "holds 1.2" this gives "timed out: holds 1.2"; with no
    // third line, just "timed out".
    const QString why = o.explanation.section(u'\n', 0, 0);
    const QString holds = o.explanation.section(u'\n', 2, 2);
    return holds.isEmpty() ? why : QStringLiteral("%1: %2").arg(why, holds);
}

}  // namespace quillfern::cli
