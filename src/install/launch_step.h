#pragma once

#include "device/launch_check.h"
#include "install/device_steps.h"
#include "install/job_ui.h"

#include <QtCore/QString>

#include <functional>
#include <vector>

namespace quillfern {

// The install job's last step on a device: the launch check after both starts, and what its
// verdict makes of the device's outcome and of the dialogs that report it.

// The question for the bundle's fault logs on the device before the install touches it, riding
// on the device steps' first round trip; the answer lands in `baseline` (said in a detail line):
// a fault log counts as new when its name is not among them.
TripUnit baseline_question(const QString& bundle, FaultBaseline& baseline, const std::function<void(const QString&)>& log);

// Watches the app on the runner's device (`options` without its baseline) and turns the verdict
// into the outcome: Crashed, NotRunning, Unknown (the device went away), or Installed as it was
// (it ran, or a cancel cut the check short). Logs the check and its verdict.
void judge_launch(LaunchCheckOptions options, const HdcRunner& runner, const FaultBaseline& baseline, DeviceOutcome& outcome,
                  const std::function<void(const QString&)>& log);

// What the check found wrong, for a dialog and a summary: the fault's kind, reason, error, first
// frame and log, or what is known without one.
QString launch_problem(const DeviceOutcome& outcome);
// The note a successful outcome gets when a cancel cut its check short; empty otherwise.
QString unfinished_check_note(const DeviceOutcome& outcome);
// The error dialog of a crash, offering the fault logs the devices gave.
void show_crash(const JobUi& ui, const QString& title, const QString& message, const std::vector<DeviceOutcome>& outcomes);

}  // namespace quillfern
