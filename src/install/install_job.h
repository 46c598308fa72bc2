#pragma once

#include "catalogue/records.h"
#include "common/cancel.h"
#include "device/hdc_runner.h"
#include "device/network_devices.h"
#include "install/device_steps.h"
#include "install/job_ui.h"
#include "install/package_reader.h"

#include <QtCore/QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Everything an install job reads, copied when it starts.
struct InstallContext {
    CatalogueApp app;  // the catalogue's app; unused by a job on local packages
    QString download_dir;
    QString base_url;
    QString api_key;
    // The version's info when the caller has it (the details pane's); otherwise the job asks
    // for it, for the checksums it may publish.
    std::optional<CatalogueVersion> version_details;
    std::optional<QString> hdc_path;
    QStringList hdc_servers;      // the hdc servers with the devices; empty: the local one
    std::vector<DeviceRef> network_devices;       // remembered network devices, connected again when they went away
    std::shared_ptr<DeviceMemory> device_memory;  // what the program learned of them before; none: nothing
    // Servers that did not answer earlier in this job (the command line lists the devices before
    // the job does): not waited for again. None: the job starts afresh.
    std::shared_ptr<UnansweredServers> unanswered_servers;
    // The devices as the caller listed them right before (the command line does, to check what
    // it was asked for): the job does not ask hdc again. None: the job lists them.
    std::optional<DeviceList> listed;
    std::optional<DeviceRef> device;  // the chosen device; none: the first usable one
    std::vector<DeviceRef> devices;   // an install on several devices: these (empty: every usable device)
    JobUi ui;
    // Each device's outcome once its verdict is in, from the worker that reached it (several at
    // once); the report still holds them all at the end. Not called for a device the job ended
    // before judging (cancelled while others were still installing).
    std::function<void(const DeviceOutcome&)> device_ended;
    CancelToken cancel;  // "取消": the job stops at its next safe point, with no dialog
    int verify_delay_ms = 2000;
    // How long the app is watched after its starts (0: not at all), and how often it is asked.
    int launch_check_ms = kDefaultLaunchCheckSeconds * 1000;
    int launch_poll_ms = 500;
    int hdc_timeout_ms = 30000;
    int parallel_devices = 4;  // devices worked on at once by an install on every device
};

// The device folder for the packages: the version's deploy_path with slashes, or
// data/local/tmp/{app id}. Nothing when deploy_path is present but not text.
std::optional<QString> deploy_path_for(const CatalogueApp& app, const CatalogueVersion& version);

// How a job ended, for callers that report it themselves (the command line).
struct JobReport {
    enum class End {
        DeviceSteps,  // the steps ran on every target device: see outcomes
        NoDevice,     // no usable device, or the chosen one is gone
        HdcFailed,    // hdc itself could not list the devices (its server out of reach, a crash, ...)
        Catalogue,    // the packages could not be fetched, or the catalogue's data cannot be used
        Busy,         // another job (another window, the command line) works on the same download folder
        Cancelled,    // stopped by the user (or the program closing); nothing more was shown
        Failed,       // anything else that ended the job before the device steps
    };
    End end = End::Failed;
    QString message;  // what the user was told when the job ended early
    // End::Catalogue: the catalogue did not give the packages now (an error answer, none, a cut
    // transfer), so a later try may pass; else the version's own data or packages are at fault.
    bool catalogue_unavailable = false;
    std::vector<DeviceOutcome> outcomes;
    // The job found a device missing or lost one: what the program shows of the devices is stale.
    bool devices_changed() const {
        return end == End::NoDevice || end == End::HdcFailed || std::any_of(outcomes.begin(), outcomes.end(), [](const DeviceOutcome& o) { return o.device_gone; });
    }
};

// install_app_version: device check, downloads, the hdc steps, verification and start, on the
// chosen device; each failure ends in its dialog.
JobReport install_app_version(const InstallContext& context, const CatalogueVersion& version);

// The same job on every usable device: the packages are downloaded once, the device steps run
// on several devices at once, and one summary dialog reports each device.
JobReport install_on_all_devices(const InstallContext& context, const CatalogueVersion& version);

// The same jobs on packages from this computer (already read as a set): no downloads, the
// bundle's folder data/local/tmp/{bundle}, the entry module's main ability started.
JobReport install_packages(const InstallContext& context, const PackageSet& set);
JobReport install_packages_on_all_devices(const InstallContext& context, const PackageSet& set);

// The summary of an install on several devices: title, message and dialog variant.
struct InstallSummary {
    QString title;
    QString message;
    QString variant;  // "info", "warning" or "error"
};
InstallSummary summarize(const std::vector<DeviceOutcome>& outcomes, const QString& version);

}  // namespace quillfern
