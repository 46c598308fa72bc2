#pragma once

#include "cli/command_context.h"
#include "device/installed_version.h"
#include "install/device_steps.h"
#include "install/install_job.h"

#include <QtCore/QString>

namespace quillfern::cli {

// What every install job of the command line reads from it: the download folder, hdc and its
// servers, the network devices, the log and the launch check.
InstallContext install_context(CommandContext& ctx);

// One device's outcome as the install commands report it: its entry of the JSON document, its
// word ("installed", "crashed", ...) and the one line a table or a test report shows of it.
struct DescribedOutcome {
    ordered entry;
    QString outcome;
    QString detail;
};
DescribedOutcome describe_outcome(const DeviceOutcome& o);

// An unknown outcome in one line: why, and what the device was found to hold where that is known.
QString unknown_detail(const DeviceOutcome& o);

// What a device held after bm was cut short.
ordered holds_entry(const InstalledVersion& holds);

}  // namespace quillfern::cli
