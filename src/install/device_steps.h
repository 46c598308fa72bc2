#pragma once

#include "common/cancel.h"
#include "device/bundle_check.h"
#include "device/hdc_runner.h"
#include "device/launch_check.h"
#include "device/shell_batch.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

class ProgressMeter;

// How the device steps ended on one device.
struct DeviceOutcome {
    // Unknown: a cancel or a time-out cut `bm install` (or the old version's `bm uninstall`)
    // short, and the device may still finish it; `holds` is what it held right after. Also: the
    // device went away during the launch check. Crashed, NotRunning: installed, but the launch
    // check found the app crashed (or its process ended) or not running after its start.
    enum class Kind { Installed, NotVerified, Failed, Cancelled, Unknown, Crashed, NotRunning };
    Kind kind = Kind::Failed;
    QString device;
    QString step;         // the step that failed, or whose result is unknown
    QString explanation;  // what the user reads about it
    bool device_gone = false;  // the failure says (or may mean) that the device went away
    std::optional<InstalledVersion> holds;
    std::optional<LaunchVerdict> launch;  // the launch check after the starts, when it ran
    qint64 elapsed_ms = 0;  // the device's own steps and checks, from its first step to its verdict
    // The bundle's fault logs when the install began, kept once the install went through: what
    // came after them came after this install.
    std::optional<FaultBaseline> faults_before;
};

enum class OnFailure { GoOn, End, Verify };

struct Step {
    QString name;
    QStringList command;
    OnFailure on_failure;
    std::optional<Confirmation> confirmation = {};
    qint64 bytes = 0;  // what the step moves or unpacks: it gets time for that on top of the usual limit
    std::optional<BundleWork> bundle_work = {};  // bm's work, which goes on on the device when the step is cut short
    // Runs in one round trip with the step before it (both device-shell commands); its lines and
    // its verdict are its own all the same.
    bool shares_trip = false;
};

// What the device steps need, worked out once per job.
struct Plan {
    QString version;
    QString bundle;  // as the catalogue (or the entry package) gives it
    QString deploy_path;
    // The folder is the program's own (a local install's, named for its bundle): emptied whole
    // before the packages are sent, so no earlier version's files lie beside them.
    bool own_folder = false;
    QStringList start_command;
    std::vector<Step> steps;
};

// One package the device steps send: the step's name, the file here, its name on the device.
struct Upload {
    QString step;
    QString local;
    QString name;
    qint64 bytes = 0;
};

// The device steps for `plan.bundle` in `plan.deploy_path`: the app stopped and removed, the
// folder made, every package sent and confirmed, one `bm install` with all of them, the start.
void plan_device_steps(Plan& plan, const std::vector<Upload>& uploads, const QString& ability, const QString& module);

// The device steps and the verification, as units of the progress bar.
int progress_units(const Plan& plan);

// Questions for the device that ride on the steps' round trips: one ahead of everything (before
// the app is touched), one right behind the second start.
struct DeviceQuestions {
    std::optional<TripUnit> before;
    std::optional<TripUnit> after_start;
};

// The hdc steps, the verification and both starts on one device.
DeviceOutcome run_device_steps(const Plan& plan, const HdcRunner& runner, const std::function<void(const QString&)>& log,
                               int verify_delay_ms, ProgressMeter& meter, const DeviceQuestions& questions = {});

}  // namespace quillfern
