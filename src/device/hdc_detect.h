#pragma once

#include "device/device_list.h"
#include "device/hdc_runner.h"
#include "device/network_devices.h"

#include <QtCore/QString>

#include <optional>

namespace quillfern {

// The hdc build for a system: folder and file inside the resource directory.
struct HdcBuild {
    QString folder;
    QString file;
};
std::optional<HdcBuild> hdc_build_for(const QString& system, const QString& machine);

// The running system's name and machine name as the kernel reports them ("Linux", "x86_64").
QString system_name();
QString machine_name();

// The version probe: the build run directly with --version.
struct VersionProbe {
    enum class Outcome { Usable, Failed, TimedOut } outcome = Outcome::Failed;
    QString version;  // trimmed standard output
    QString error;    // the failure's description
};
VersionProbe probe_hdc_version(const QString& path, int timeout_ms = 5000, const QString& server = {});

// What a detection found, and how the header and the buttons show it.
struct Detection {
    enum class Outcome { Connected, NoDevice, Unauthorized, TimedOut, Unusable, Missing, HdcFailed };
    Outcome outcome = Outcome::Missing;
    std::optional<QString> hdc_path;
    DeviceList devices;  // what the device check listed
    QString status_text;
    QString color_role;
    QString indicator;  // "success", "warning", "danger"
    bool buttons_enabled = false;
};
Detection detection_view(Detection::Outcome outcome);

struct DetectionInput {
    QString resource_dir;
    bool packaged = false;
    QString system;
    QString machine;
    int probe_timeout_ms = 5000;
    int run_timeout_ms = 30000;
    QStringList hdc_servers;  // the hdc servers with the devices; empty: the local one
    std::vector<DeviceRef> network_devices;  // remembered network devices, connected again when they went away
    std::shared_ptr<DeviceMemory> device_memory;  // what the program learned of them before; none: nothing
    // Where to look when the bundled build is missing: the PATH and the SDK folders named by
    // OHOS_SDK_HOME and DEVECO_SDK_HOME (each with its variable; an empty path: not set).
    QString path_env;
    struct SdkHome {
        QString variable;
        QString path;
    };
    std::vector<SdkHome> sdk_homes;
    // QUILLFERN_HDC: the hdc to run, whatever else there is (the demo's simulated device).
    QString override_path;
    static DetectionInput from_environment(const QString& resource_dir, bool packaged);
};

// An hdc found outside the resource directory: on the PATH, then in an SDK's toolchains folder.
struct FoundHdc {
    QString path;
    QString where;  // "PATH" or the SDK folder
};
std::optional<FoundHdc> find_installed_hdc(const QString& path_env, const QStringList& sdk_homes);

// After "HDC工具未找到": the other places the search looked at (the PATH, the SDK variables,
// QUILLFERN_HDC) and how to point at one.
QString hdc_places_looked(const DetectionInput& input);

// The hdc to use: the one QUILLFERN_HDC names ("where" is "QUILLFERN_HDC"), else the bundled
// build for this system when it is there ("bundled"), else an installed one; nothing when there
// is none.
std::optional<FoundHdc> locate_hdc(const DetectionInput& input);
// detect_hdc_tool without the widgets: finds, probes and asks for a device, logging each step.
Detection detect_hdc(const DetectionInput& input, const std::function<void(const QString&)>& log,
                     const std::function<void()>& before_wait = {});

}  // namespace quillfern
