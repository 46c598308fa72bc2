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

struct DeviceList {
    bool ok = false;  // hdc answered with a listing, perhaps an empty one
    QString error;    // why not, when !ok
    std::vector<DeviceInfo> devices;

    std::vector<DeviceInfo> usable() const;
    const DeviceInfo* find(const QString& key) const;
};

// Asks hdc for every device: the verbose listing first, the plain one when hdc gives no
// verbose listing (older clients). Not a device command, so no target is passed.
DeviceList list_devices(HdcRunner runner);

// The device a job works on: `chosen` when it is listed and usable; the first usable device
// when nothing was chosen; nothing otherwise.
std::optional<DeviceInfo> pick_device(const DeviceList& list, const QString& chosen);

// Why no device could be picked, in the words of a dialog: `no_device` when none is usable,
// else what is wrong with the chosen one.
QString device_problem(const DeviceList& list, const QString& chosen, const QString& no_device);

}  // namespace quillfern
