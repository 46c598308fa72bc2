#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QString>

#include <vector>

namespace quillfern {

// One device as `hdc list targets` names it.
struct DeviceInfo {
    QString key;         // the connect key: a serial, or host:port for a TCP device
    QString connection;  // "USB", "TCP", ...; empty when hdc did not say
    QString state;       // "Connected", "Offline", "Unauthorized", ...
    QString name;
    QString server;      // the hdc server it hangs off, HOST:PORT; empty: the local one

    // How the program names it: the key, with "@HOST:PORT" when it hangs off another machine's
    // hdc server (two lab machines may each have a device of the same key).
    QString id() const;
    bool usable() const;
    bool unauthorized() const;
    // The state as the user reads it: "已连接", "未授权", "离线", or hdc's own word.
    QString state_text() const;
    bool operator==(const DeviceInfo&) const = default;
};

// `list targets` and `list targets -v` alike: one device per line, fields split by tabs
// ("KEY", "KEY\tUnauthorized", "KEY\t\tUSB\tConnected\tNAME\thdc"). Lines hdc prints about
// itself ("[Empty]", "[Fail]…", the client's "\thdc" after the CR of "[Empty]") name no device.
std::vector<DeviceInfo> parse_device_list(const QString& output);

// A device's id: its key, with "@SERVER" when it hangs off another machine's hdc server.
QString device_id(const QString& key, const QString& server);

// A device's id split into its key and its hdc server.
struct DeviceRef {
    QString key;
    QString server;
    static DeviceRef from_id(const QString& id);
};

struct DeviceList {
    bool ok = false;  // hdc answered with a listing, perhaps an empty one (from one server at least)
    QString error;    // why not, when !ok
    QString error_server;  // the server that gave `error`
    std::vector<DeviceInfo> devices;
    // Servers that gave no listing while others did: HOST:PORT and hdc's words. Their devices
    // are missing from `devices`.
    std::vector<std::pair<QString, QString>> failed_servers;

    std::vector<DeviceInfo> usable() const;
    // By id, or by key alone when only one listed device has that key.
    const DeviceInfo* find(const QString& id) const;
};

// Asks hdc for every device: the verbose listing first, the plain one when hdc gives no
// verbose listing (older clients). Not a device command, so no target is passed. With several
// servers (HOST:PORT; empty for the local one) each is asked at once, in parallel, each bounded
// by the runner's time-out; their lines are logged afterwards, server by server.
DeviceList list_devices(HdcRunner runner, const QStringList& servers = {});

// The device a job works on: `chosen` (an id) when it is listed and usable; the first usable
// device when nothing was chosen; nothing otherwise.
std::optional<DeviceInfo> pick_device(const DeviceList& list, const QString& chosen);

// Why no device could be picked, in the words of a dialog: `no_device` when none is usable,
// else what is wrong with the chosen one.
QString device_problem(const DeviceList& list, const QString& chosen, const QString& no_device);

}  // namespace quillfern
