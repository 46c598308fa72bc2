#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QString>

#include <optional>

namespace quillfern {

// A `bm install` or `bm uninstall` cut short on this side (a cancel, a time-out) goes on on the
// device: killing the hdc client does not stop bm, which may still finish minutes later. So
// such a run's result is unknown, and the device is asked once what it holds now.

enum class BundleWork { Install, Uninstall };

// What the user reads first: the result is unknown, and why the device may still finish.
QString unknown_result_text(BundleWork work, HdcResult::Cut cut);

struct BundleOnDevice;

// The whole of it for a dialog: the result is unknown, what the device held right after, and
// what to do.
QString unknown_result_explanation(BundleWork work, HdcResult::Cut cut, const BundleOnDevice& holds, const QString& bundle);

// What `bm dump -n BUNDLE` says the device holds.
struct BundleOnDevice {
    enum class State { Installed, Absent, Unknown };
    State state = State::Unknown;
    QString version_name;  // when installed, as bm reports it
    QString version_code;
    QString said;  // why it could not be told, when unknown
    // One line: the version the device holds, none, or why it could not be told.
    QString text(const QString& bundle) const;
};

// Reads `bm dump -n`'s answer: "BUNDLE:" and its JSON (versionName, versionCode, or the same in
// applicationInfo); bm's "error: failed to get information…" for a bundle it does not hold.
BundleOnDevice read_bundle_dump(const HdcResult& dump);

// The check, once: `bm dump -n BUNDLE` on the runner's device, bounded by a few seconds, run even
// though the job was cancelled (a second Ctrl+C still ends it).
BundleOnDevice check_bundle(HdcRunner runner, const QString& bundle);

// `bm uninstall -n BUNDLE` on the runner's device, as the window and the command line run it on
// their own (not as a step of an install): cut short, the unknown result and the check are
// logged, and `holds` says what the device held right after.
struct UninstallRun {
    HdcResult result;
    std::optional<BundleOnDevice> holds;
    bool unknown() const { return holds.has_value(); }
    // The unknown result and what the device held, for a dialog.
    QString unknown_text(const QString& bundle) const;
};
UninstallRun uninstall_bundle(const HdcRunner& runner, const QString& bundle);

}  // namespace quillfern
