#pragma once

#include "catalogue/catalogue_client.h"
#include "install/install_job.h"
#include "install/watch_plan.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace quillfern {

// What a watch works with, copied when it starts.
struct WatchSettings {
    // The install job's context: download folder, hdc, its servers, remembered network devices,
    // the log and the launch check. Its app and devices are the watch's, set at each poll.
    InstallContext install;
    CatalogueConnection catalogue;
    QString app_id;
    enum class Devices {
        Given,  // `given`, as the user wrote them (an id, or a key that only one server lists)
        All,    // every usable device of every server, those that come later included
        Only,   // the only usable device, fixed once it is seen
    };
    Devices devices = Devices::Only;
    QStringList given;
    // The watch's own lines (a problem said once, a device gone or back, nothing new); the
    // install job's lines go to `install.ui.log`.
    std::function<void(const QString&)> say;
    qint64 quiet_ms = 60000;  // "nothing new" is said at most this often
};

// One device install of a watch, as it ended.
struct WatchInstall {
    CatalogueApp app;
    json app_id;  // as the catalogue wrote them: a number stays a number
    CatalogueVersion version;
    json version_id;
    DeviceRef device;
    DeviceOutcome outcome;
    QDateTime ended;
    // The app was not installed and kept running there.
    bool failed() const { return outcome.kind != DeviceOutcome::Kind::Installed; }
};

// How a poll ended.
struct WatchPollEnd {
    enum class Kind {
        Done,         // it looked, and installed what was due (maybe nothing)
        Catalogue,    // the catalogue gave no newest version now: asked again at the next poll
        Hdc,          // hdc listed no devices now
        NoDevice,     // none of the chosen devices is there now
        Busy,         // another job works on the download folder now
        Interrupted,  // Ctrl+C, SIGTERM, or the cancel
        Usage,        // several devices and none chosen: the watch cannot go on
        NoSuchApp,    // the catalogue has no such app, or none the devices can be asked for
    };
    Kind kind = Kind::Done;
    QString message;
    QStringList devices;  // Usage: the usable devices, none of them chosen
};

// A watch of one app: at each poll, the first version of page 1 onto every chosen device that
// does not hold it, with the install job (one download, every due device at once). Between
// polls it keeps only what the next one needs: one entry per device, so it stays the same size
// however long it runs, and no hdc client left running.
class WatchSession final {
public:
    explicit WatchSession(WatchSettings settings);

    // One poll; blocks on the catalogue, hdc and the job. `ended` gets each device install as it
    // ends, one call at a time, from the job's workers. `now_ms`: a monotonic clock's
    // milliseconds, for how long a failed version is left alone.
    WatchPollEnd poll(qint64 now_ms, const std::function<void(const WatchInstall&)>& ended);

private:
    // A problem said once, until it is over (then that is said once).
    class Said final {
    public:
        void problem(const std::function<void(const QString&)>& say, const QString& line);
        void over(const std::function<void(const QString&)>& say, const QString& line);

    private:
        QString said_;
    };

    std::optional<WatchPollEnd> load_app();
    std::optional<json> newest_record(WatchPollEnd& end);
    std::optional<DeviceList> list_devices(WatchPollEnd& end);
    std::vector<DeviceRef> reconnected() const;
    std::optional<std::vector<DeviceRef>> choose_devices(const DeviceList& list, WatchPollEnd& end);
    void note_presence(const std::vector<DeviceRef>& present);
    void run_job(const CatalogueVersion& version, const json& record, const std::vector<DeviceRef>& due, qint64 now_ms,
                 const std::function<void(const WatchInstall&)>& ended, WatchPollEnd& end);
    void prune(const QString& keep_id);
    HdcRunner quiet_runner() const;
    QString version_dir(const CatalogueVersion& version) const;
    void say(const QString& line) const;

    WatchSettings settings_;
    std::optional<CatalogueApp> app_;
    json app_id_;
    WatchMemory memory_;
    Said catalogue_said_;
    Said download_said_;  // the catalogue answered the page but gave no packages
    Said busy_said_;      // another job holds the download folder
    Said hdc_said_;
    Said devices_said_;
    std::set<QString> servers_unanswered_;  // said once each, until they answer again
    std::set<QString> present_;              // the chosen devices seen at the last poll
    bool first_listing_ = true;
    std::map<QString, InstalledVersion> holds_;  // what each device held when last asked
    std::vector<DeviceRef> network_seen_;         // network devices seen connected: connected again after a server restart
    std::optional<DeviceRef> only_;                // Devices::Only, once seen
    bool pruned_ = false;
    QElapsedTimer since_nothing_new_;
};

}  // namespace quillfern
