#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QString>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace quillfern {

// A device as hdc knows it: its connect key on one hdc server. Carried as the pair wherever a
// command is made for it: an id is for people to read and type, and a key may itself hold "@".
struct DeviceRef {
    QString key;
    QString server;  // the hdc server it hangs off, HOST:PORT; empty: the local one

    // How the program names it: the key, with "@HOST:PORT" when it hangs off another machine's
    // hdc server (two lab machines may each have a device of the same key).
    QString id() const;
    // An id as a person writes it (--device, the settings file): split at its last "@" only where
    // what follows is an hdc server address; otherwise the whole text is the key.
    static DeviceRef from_id(const QString& id);
    bool operator==(const DeviceRef&) const = default;
};

// Why hdc cannot be given `key` as its `-t`: the client joins its options with blanks and splits
// them again, so a key with whitespace reaches another device or server, one starting with "-"
// reads as an option, and control characters have no place in one. Nor can the program use a key
// that reads as another server's device ("KEY@HOST:PORT"). Empty: the key is usable.
QString key_problem(const QString& key);

// One device as `hdc list targets` names it.
struct DeviceInfo {
    QString key;         // the connect key: a serial, or host:port for a TCP device
    QString connection;  // "USB", "TCP", ...; empty when hdc did not say
    QString state;       // "Connected", "Offline", "Unauthorized", ...
    QString name;
    QString server;      // the hdc server it hangs off, HOST:PORT; empty: the local one

    DeviceRef ref() const { return {key, server}; }
    QString id() const { return ref().id(); }
    // Connected, with a key hdc can be given.
    bool usable() const;
    bool connected() const;
    bool unauthorized() const;
    // Why its key cannot be used (key_problem); empty when it can.
    QString problem() const { return key_problem(key); }
    // The state as the user reads it: "已连接", "未授权", "离线", hdc's own word, or why the
    // device cannot be used.
    QString state_text() const;
    bool operator==(const DeviceInfo&) const = default;
};

// `list targets` and `list targets -v` alike: one device per line, fields split by tabs
// ("KEY", "KEY\tUnauthorized", "KEY\t\tUSB\tConnected\tNAME\thdc"). Lines hdc prints about
// itself ("[Empty]", "[Fail]…", "[F][date]…", the client's "\thdc" after the CR of "[Empty]")
// name no device; a bracketed IPv6 address ("[::1]:5555") does. Nor does a serial port, which the
// Windows client lists beside the devices ("COM1\t\tUART\tReady\t…"): `serial_ports` counts
// those. Keys are kept as hdc printed them.
std::vector<DeviceInfo> parse_device_list(const QString& output, int* serial_ports = nullptr);

// A device's id: its key, with "@SERVER" when it hangs off another machine's hdc server.
QString device_id(const QString& key, const QString& server);

struct DeviceList {
    bool ok = false;  // hdc answered with a listing, perhaps an empty one (from one server at least)
    QString error;    // why not, when !ok
    QString error_server;  // the server that gave `error`
    std::vector<DeviceInfo> devices;
    // Entries hdc keeps of addresses a `tconn` never reached (Offline, device name "unknown..."):
    // listed by hdc, but never a device here. Their servers' other devices are in `devices`.
    std::vector<DeviceInfo> never_connected;
    // Servers that gave no listing while others did: HOST:PORT and hdc's words. Their devices
    // are missing from `devices`.
    std::vector<std::pair<QString, QString>> failed_servers;

    std::vector<DeviceInfo> usable() const;
    // By id as a person writes it (DeviceRef::from_id), or by key alone when only one listed
    // device has that key.
    const DeviceInfo* find(const QString& id) const;
    const DeviceInfo* find(const DeviceRef& device) const;
};

// The hdc servers that gave no listing during one job, with what was said: the rest of the job
// does not wait for them again (a server out of reach costs 12 s each time it is asked).
// Any thread may use it.
class UnansweredServers final {
public:
    std::optional<QString> error_of(const QString& server) const;
    void note(const QString& server, const QString& error);

private:
    mutable std::mutex mutex_;
    std::map<QString, QString> errors_;
};

// Asks hdc for every device: the verbose listing first, the plain one when hdc gives no
// verbose listing (older clients). Not a device command, so no target is passed. With several
// servers (HOST:PORT; empty for the local one) each is asked at once, in parallel, each bounded
// by the runner's time-out; their lines are logged afterwards, server by server. A server in
// `unanswered` is not asked again; one that gives no listing now is added to it.
DeviceList list_devices(HdcRunner runner, const QStringList& servers = {}, UnansweredServers* unanswered = nullptr);

// The device a job works on: `chosen` when it is listed and usable; the first usable device when
// nothing was chosen; nothing otherwise.
std::optional<DeviceInfo> pick_device(const DeviceList& list, const std::optional<DeviceRef>& chosen);

// Why no device could be picked, in the words of a dialog: `no_device` when none is usable,
// else what is wrong with the chosen one.
QString device_problem(const DeviceList& list, const std::optional<DeviceRef>& chosen, const QString& no_device);

}  // namespace quillfern
