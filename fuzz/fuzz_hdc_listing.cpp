// What hdc prints, read as a device listing and as an answer to `tconn`. Whatever the bytes:
// - a listed key that hdc would split on its blanks, read as an option or that holds control
//   characters is marked unusable, with the reason;
// - every usable device's id reads back as its key and server, on the local server and on
//   another, and finds that device in the listing;
// - a serial port (the Windows client's "UART" lines) is never listed as a device;
// - an answer holding "[Fail]" never reads as connected.
#include "device/device_list.h"
#include "device/hdc_runner.h"
#include "device/network_devices.h"

#include <cstdlib>

using namespace quillfern;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool needs_marking(const QString& key) {
    if (key.startsWith(u'-')) return true;
    for (const QChar c : key) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return true;
    }
    return false;
}

void check_listing(const QString& output, const QString& server) {
    DeviceList list;
    list.ok = true;
    list.devices = parse_device_list(output);
    for (DeviceInfo& d : list.devices) d.server = server;
    for (const DeviceInfo& d : list.devices) {
        check(!d.key.trimmed().isEmpty());
        check(d.connection.compare(QStringLiteral("UART"), Qt::CaseInsensitive) != 0);
        if (needs_marking(d.key)) check(!d.usable() && !d.problem().isEmpty());
        if (!d.usable()) continue;
        check(DeviceRef::from_id(d.id()) == d.ref());
        const DeviceInfo* found = list.find(d.id());
        check(found && found->ref() == d.ref());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString printed = decode_output(bytes);
    check_listing(printed, {});
    check_listing(printed, QStringLiteral("10.0.0.9:8710"));

    HdcOutput output;
    output.finished = true;
    output.out = printed;
    const ConnectResult answer = read_connect_answer(output);
    if (printed.contains(QStringLiteral("[Fail]"), Qt::CaseInsensitive)) check(!answer.ok());
    return 0;
}
