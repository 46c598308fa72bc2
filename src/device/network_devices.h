#pragma once

#include "device/device_list.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace quillfern {

// A device reached over the network: `hdc tconn HOST:PORT`, through the local hdc server or
// another machine's. The client never reconnects a TCP device by itself: after the device's
// daemon restarted (a reboot, a dropped Wi-Fi link) it stays Offline until `tconn` again.

// What `hdc tconn` answered.
struct ConnectResult {
    enum class Outcome { Connected, AlreadyConnected, NoAnswer, Failed };
    Outcome outcome = Outcome::Failed;
    QString said;  // the client's own words
    bool ok() const { return outcome == Outcome::Connected || outcome == Outcome::AlreadyConnected; }
};

// Reads the client's answer: "Connect OK", "[Info]Target is connected, repeat operation",
// "[Fail]Connect failed" (nothing answers there), or anything else.
ConnectResult read_connect_answer(const HdcOutput& output);

// `tconn ADDRESS` through the runner's server. Logs the runner's lines. A device on 127.0.0.1
// that the client calls failed is connected all the same when the listing shows it connected
// within a few seconds.
ConnectResult connect_network_device(HdcRunner runner, const QString& address);

// What the user reads of a failed connect: what failed, the client's line and what to check.
QString explain_connect_failure(const ConnectResult& result, const QString& address, const QString& server);

// `tconn ADDRESS -remove`: the connection is dropped (hdc then lists the device Offline). False,
// with the client's words, when there was no such connection.
bool disconnect_network_device(HdcRunner runner, const QString& address, QString* said = nullptr);

// A remembered network device as the settings file keeps it: "HOST:PORT", or "HOST:PORT@SERVER"
// when it was connected through another machine's hdc server (the same form as its id). Nothing
// when the text is not one.
std::optional<DeviceRef> parse_network_device_id(const QString& id);

// What this run of the program has learned of the network devices between listings: which
// were seen connected, and which could not be reconnected a moment ago (not tried again for a
// while: a device that is switched off costs a whole `tconn` time-out at every listing). Any
// thread may use it.
class DeviceMemory final {
public:
    explicit DeviceMemory(int reconnect_pause_ms = 60000) : pause_ms_(reconnect_pause_ms) {}

    int reconnect_pause_ms() const { return pause_ms_; }
    // A device that failed to reconnect within the pause; `first_skip` tells whether this is the
    // first time it is passed over since it failed (the log says so once).
    bool paused(const DeviceRef& device, bool* first_skip = nullptr);
    void reconnect_failed(const DeviceRef& device);
    // Listed connected, or connected by hand: tried again at once should it go away.
    void seen_connected(const DeviceRef& device);
    bool was_seen_connected(const DeviceRef& device) const;

private:
    struct Failure {
        QDeadlineTimer until;
        bool said = false;
    };
    int pause_ms_;
    mutable std::mutex mutex_;
    std::map<QString, Failure> failures_;  // by id
    std::set<QString> seen_;               // ids
};

// Where a listing looks for devices, besides the runner.
struct DeviceSources {
    QStringList servers;                // the hdc servers with the devices; empty: the local one
    std::vector<DeviceRef> remembered;  // remembered network devices, connected again when they went away
    std::shared_ptr<DeviceMemory> memory;          // what this run has learned of them; none: nothing is remembered
    std::shared_ptr<UnansweredServers> unanswered;  // the job's servers that did not answer; none: every listing asks
    int connect_timeout_ms = 10000;     // one bound for all the reconnections of one listing together
};

// Lists the devices of the sources' servers. The remembered network devices of those servers
// that are listed Offline or not at all get one `tconn` each, all at once and bounded together
// by `connect_timeout_ms` (said in the log), and the devices are listed again. Entries hdc keeps of addresses no `tconn` reached, which the user never connected
// (not remembered, not seen connected in this run), go to `never_connected`.
DeviceList list_devices_reconnecting(HdcRunner runner, const DeviceSources& sources);

}  // namespace quillfern
