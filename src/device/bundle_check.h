#pragma once

#include "device/hdc_runner.h"
#include "device/installed_version.h"

#include <QtCore/QString>

#include <optional>

namespace quillfern {

// A `bm install` or `bm uninstall` cut short on this side (a cancel, a time-out) goes on on the
// device: killing the hdc client does not stop bm, which may still finish minutes later. So
// such a run's result is unknown, and the device is asked once what it holds now.

enum class BundleWork { Install, Uninstall };

// What the user reads first: the result is unknown, and why the device may still finish.
QString unknown_result_text(BundleWork work, HdcResult::Cut cut);

// One line: the version the device holds of `bundle` now, none, or why it could not be told.
QString holds_text(const InstalledVersion& holds, const QString& bundle);

// The whole of it for a dialog: the result is unknown, what the device held right after, and
// what to do.
QString unknown_result_explanation(BundleWork work, HdcResult::Cut cut, const InstalledVersion& holds, const QString& bundle);

// The look, once: `bm dump -n BUNDLE` on the runner's device, bounded by a few seconds, run even
// though the job was cancelled (a second Ctrl+C still ends it).
InstalledVersion check_bundle(HdcRunner runner, const QString& bundle);

// `bm uninstall -n BUNDLE` on the runner's device, as the window and the command line run it on
// their own (not as a step of an install): cut short, the unknown result and the look are
// logged, and `holds` says what the device held right after.
struct UninstallRun {
    HdcResult result;
    std::optional<InstalledVersion> holds;
    bool unknown() const { return holds.has_value(); }
    // The unknown result and what the device held, for a dialog.
    QString unknown_text(const QString& bundle) const;
};
UninstallRun uninstall_bundle(const HdcRunner& runner, const QString& bundle);

}  // namespace quillfern
