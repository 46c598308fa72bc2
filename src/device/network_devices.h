#pragma once

#include "device/device_list.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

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

// `tconn ADDRESS` through the runner's server. Logs the runner's lines.
ConnectResult connect_network_device(HdcRunner runner, const QString& address);

// What the user reads of a failed connect: what failed, the client's line and what to check.
QString explain_connect_failure(const ConnectResult& result, const QString& address, const QString& server);

// `tconn ADDRESS -remove`: the connection is dropped (hdc then lists the device Offline). False,
// with the client's words, when there was no such connection.
bool disconnect_network_device(HdcRunner runner, const QString& address, QString* said = nullptr);

// A remembered network device: "HOST:PORT", or "HOST:PORT@SERVER" when it was connected through
// another machine's hdc server. The same form as a device's id.
bool is_network_device_id(const QString& id);

// Lists the devices of `servers` (empty: the local one). A remembered network device of one of
// those servers that is listed Offline or not at all gets one `tconn` (bounded by
// `connect_timeout_ms`), said in the log, and the devices are listed again when one came back.
DeviceList list_devices_reconnecting(HdcRunner runner, const QStringList& servers, const QStringList& remembered,
                                     int connect_timeout_ms = 10000);

}  // namespace quillfern
