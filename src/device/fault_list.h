#pragma once

#include "device/fault_log.h"
#include "device/hdc_runner.h"
#include "device/last_install.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace quillfern {

// One app's fault logs on one device, as the fault-log tools list them: newest first, each with
// what its header says and whether it came after the app's last install. Only that app's files
// are read, each by its name; the rest of the folder is never fetched.

// A listing reads at most this many of an app's logs, the newest; older ones are only counted.
inline constexpr int kMaxListedFaultLogs = 100;
// Of each listed log this much is read: its header (reason, life time, error) comes first.
inline constexpr qint64 kFaultHeaderBytes = 4096;

// The device's clock, as `date +%s%z` prints it there ("1799101066+0800").
struct DeviceClock {
    qint64 now_ms = 0;
    int utc_offset_s = 0;
};
std::optional<DeviceClock> read_device_clock(const QString& line);
// A moment as the device's clock shows it in its own time zone, "2027-01-04 21:19:43".
QString device_wall_time(qint64 ms, const DeviceClock& clock);

// From when on fault logs are wanted, by the device's clock.
struct FaultSince {
    enum class Kind {
        Instant,  // an ISO date-time with Z or an offset: that moment
        Wall,     // an ISO date-time without: as the device's clock reads in its own time zone
        Back,     // a duration (90s, 30m, 1h, 2d, 1h30m): that long before the device's now
    };
    Kind kind = Kind::Back;
    qint64 ms = 0;  // Instant: since 1970 UTC; Wall: the wall time counted as if it were UTC; Back: the duration
};
std::optional<FaultSince> parse_fault_since(const QString& text);
// Milliseconds since 1970 by the device's clock; nothing when that needs the clock and it is unknown.
std::optional<qint64> resolve_since(const FaultSince& since, const std::optional<DeviceClock>& clock);

struct FaultListEntry {
    FaultLog log;       // what its header says; the text itself is not kept
    qint64 bytes = -1;  // its size on the device
    bool after_install = false;
};

struct FaultListRequest {
    QString bundle;
    // This program's own install of the bundle on the device, when it made one while running.
    std::optional<LastInstall> this_run;
    std::optional<FaultSince> since;
    int max_entries = kMaxListedFaultLogs;
};

struct FaultList {
    bool ok = false;
    QString error;  // not ok: why
    bool device_gone = false;
    QString bundle;
    LastInstall last_install;  // how "after the last install" was told
    std::optional<DeviceClock> clock;
    std::optional<qint64> since_ms;
    std::vector<FaultListEntry> entries;  // newest first
    int not_listed = 0;  // older logs beyond max_entries
    bool folder_unreadable = false;  // the folder is there but may not be read: no log can show
    int after_install_count() const;
};

// How "after the last install" was told, in one sentence for the user.
QString last_install_text(const FaultList& list);
// The install's time as the list shows it (the device's clock, or this computer's for an install
// of this run); empty when there is none.
QString last_install_time(const FaultList& list);

// One shell round trip for the device's clock, the bundle's dump and the folder's names, then
// the headers and sizes of the app's own logs, by name, a batch to a round trip. Each question
// is bounded by the runner's time-out; its cancel ends the listing (not ok, no error).
FaultList list_app_faults(const HdcRunner& runner, const FaultListRequest& request);

// What a bug report takes: the app's fault logs since its last install, the newest `max_logs`,
// each fetched whole up to `max_bytes`.
struct RecentFaults {
    bool ok = false;
    QString error;
    bool device_gone = false;
    LastInstall last_install;
    QString last_install_said;   // last_install_text() of the listing
    bool folder_unreadable = false;
    std::vector<FaultLog> logs;  // newest first
    int left_out = 0;            // logs after the install beyond max_logs
    QStringList unreadable;      // listed, but their fetch failed: "FILE: why"
};
RecentFaults recent_fault_logs(const HdcRunner& runner, const QString& bundle, const std::optional<LastInstall>& this_run, int max_logs = 5,
                               qint64 max_bytes = kFaultLogMaxBytes);

}  // namespace quillfern
