#pragma once

#include "catalogue/records.h"
#include "device/device_list.h"
#include "device/hdc_runner.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace quillfern {

// What one device holds of a bundle, as `bm dump -n BUNDLE` tells it.
struct InstalledVersion {
    enum class State {
        Installed,     // bm printed the bundle's information
        NotInstalled,  // bm said it knows no such bundle
        Unknown,       // no answer that says either: the device went away, hdc failed, a time-out
    };
    State state = State::Unknown;
    QString device;        // the device's id
    QString version_name;  // "3.1.0"; empty when the dump did not say (or not installed)
    qint64 version_code = -1;  // 1000100; -1 when the dump did not say
    QString error;         // Unknown: hdc's (or the runner's) words
    bool device_gone = false;  // Unknown because the device is not there (any more)

    // As the user reads it: "3.1.0 (1000100)", "未安装", "设备已断开" or "未知".
    QString text() const;
    bool operator==(const InstalledVersion&) const = default;
};

// The device-shell command that asks for the bundle.
QStringList bundle_dump_command(const QString& bundle);

// Reads a finished `bm dump -n` run (the runner's verdict and what it printed) the way the
// install job's verification does: a non-empty answer without a failure marker means installed,
// bm's "failed to get information" means not installed, anything else (an empty answer from a
// device lost half-way, hdc's own failure) is unknown. The version comes from the dump's JSON.
InstalledVersion read_bundle_dump(const HdcResult& result);

// One device (the runner's target), bounded by the runner's time-out and cancel.
InstalledVersion query_installed_version(const HdcRunner& runner, const QString& bundle);

// Every device in `devices` at once, `parallel` at a time, each bounded by the runner's
// time-out; the results in the order of `devices`. `runner` gives hdc, the time-out, the cancel
// and the log; each device its own target and server. Blocks: call it from a worker.
std::vector<InstalledVersion> query_installed_versions(const HdcRunner& runner, const std::vector<DeviceRef>& devices, const QString& bundle,
                                                       int parallel = 8);

// The catalogue version a device holds: the same version code when both give one, else the same
// version name.
bool is_same_version(const InstalledVersion& installed, const QString& version_name, qint64 version_code = -1);

// The positions of the catalogue versions the device holds: those numbered ("编号", which some
// catalogues fill with the version code and others with a build number or the name) with its
// version code when there are any, else those of its version name.
std::vector<int> versions_held(const InstalledVersion& installed, const std::vector<CatalogueVersion>& versions);

}  // namespace quillfern
