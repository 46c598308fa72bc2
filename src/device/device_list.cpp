#include "device/device_list.h"

#include "common/front_end.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <thread>

namespace quillfern {

QString device_id(const QString& key, const QString& server) { return server.isEmpty() ? key : key + u'@' + server; }

QString DeviceRef::id() const { return device_id(key, server); }

DeviceRef DeviceRef::from_id(const QString& id) {
    // A USB serial may hold "@"; a server address never does, so only an address after the
    // last one makes it a separator.
    const qsizetype at = id.lastIndexOf(u'@');
    if (at <= 0 || !is_hdc_server_address(id.mid(at + 1))) return {id, {}};
    return {id.left(at), id.mid(at + 1)};
}

QString key_problem(const QString& key) {
    if (key.startsWith(u'-')) return QCoreApplication::translate("DeviceList", "名称以“-”开头，hdc 会把它当作选项");
    if (!DeviceRef::from_id(key).server.isEmpty()) {
        return QCoreApplication::translate("DeviceList", "名称形如“设备@HDC 服务器”，无法与那台服务器上的设备区分");
    }
    for (const QChar c : key) {
        // U+2028 and U+2029 break lines too; every other blank is a separator for hdc.
        if (c.isSpace()) return QCoreApplication::translate("DeviceList", "名称含空白，hdc 会在空白处把它拆开");
    }
    for (const QChar c : key) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return QCoreApplication::translate("DeviceList", "名称含控制字符");
        }
    }
    return {};
}

bool DeviceInfo::connected() const {
    return state.compare(QStringLiteral("Connected"), Qt::CaseInsensitive) == 0 ||
           state.compare(QStringLiteral("Ready"), Qt::CaseInsensitive) == 0;
}

bool DeviceInfo::usable() const { return connected() && problem().isEmpty(); }

bool DeviceInfo::unauthorized() const { return state.compare(QStringLiteral("Unauthorized"), Qt::CaseInsensitive) == 0; }

QString DeviceInfo::state_text() const {
    if (const QString why = problem(); !why.isEmpty()) return QCoreApplication::translate("DeviceList", "无法使用：%1").arg(why);
    if (usable()) return QCoreApplication::translate("DeviceList", "已连接");
    if (unauthorized()) return QCoreApplication::translate("DeviceList", "未授权");
    if (state.compare(QStringLiteral("Offline"), Qt::CaseInsensitive) == 0) return QCoreApplication::translate("DeviceList", "离线");
    return state;
}

std::vector<DeviceInfo> parse_device_list(const QString& output, int* serial_ports) {
    std::vector<DeviceInfo> devices;
    if (serial_ports) *serial_ports = 0;
    for (const QString& line : output.split(u'\n')) {
        // The key comes first, as hdc printed it. A line without one names no device: the
        // client's name, which the verbose listing appends after every line feed, also after the
        // CR that ends "[Empty]" ("[Empty]\r\thdc"). Nor do hdc's own lines ("[Empty]",
        // "[Fail]…", "[F][date] …"), which open with a bracket as an IPv6 device's address does.
        const QStringList fields = line.split(u'\t');
        DeviceInfo device;
        device.key = fields[0];
        if (device.key.trimmed().isEmpty()) continue;
        if (device.key.startsWith(u'[') && !is_hdc_server_address(device.key)) continue;
        if (fields.size() == 1) {
            device.state = QStringLiteral("Connected");  // the plain listing names connected devices only
        } else if (fields.size() == 2) {
            device.state = fields[1].trimmed();  // "KEY\tUnauthorized"
        } else {
            // "KEY\t\tCONNECTION\tSTATE\tNAME\thdc"
            device.connection = fields.value(2).trimmed();
            device.state = fields.value(3).trimmed();
            device.name = fields.value(4).trimmed();
            // "Ready" like a device, yet nothing a device command could reach.
            if (device.connection.compare(QStringLiteral("UART"), Qt::CaseInsensitive) == 0) {
                if (serial_ports) ++*serial_ports;
                continue;
            }
        }
        devices.push_back(device);
    }
    return devices;
}

std::optional<QString> UnansweredServers::error_of(const QString& server) const {
    std::lock_guard lock(mutex_);
    const auto it = errors_.find(server);
    return it == errors_.end() ? std::nullopt : std::optional<QString>(it->second);
}

void UnansweredServers::note(const QString& server, const QString& error) {
    std::lock_guard lock(mutex_);
    errors_.emplace(server, error);
}

std::vector<DeviceInfo> DeviceList::usable() const {
    std::vector<DeviceInfo> result;
    for (const DeviceInfo& d : devices) {
        if (d.usable()) result.push_back(d);
    }
    return result;
}

const DeviceInfo* DeviceList::find(const DeviceRef& device) const {
    for (const DeviceInfo& d : devices) {
        if (d.key == device.key && d.server == device.server) return &d;
    }
    return nullptr;
}

const DeviceInfo* DeviceList::find(const QString& id) const {
    if (const DeviceInfo* exact = find(DeviceRef::from_id(id))) return exact;
    const DeviceInfo* by_key = nullptr;
    int with_key = 0;
    for (const DeviceInfo& d : devices) {
        if (d.key == id) {
            by_key = &d;
            ++with_key;
        }
    }
    return with_key == 1 ? by_key : nullptr;
}

namespace {

// A listing: some device (or serial port), or hdc's word for none.
bool is_listing(const HdcOutput& output, const std::vector<DeviceInfo>& devices, int serial_ports) {
    return output.finished && !output.crashed &&
           (!devices.empty() || serial_ports > 0 || output.out.contains(QStringLiteral("[Empty]"), Qt::CaseInsensitive));
}

}  // namespace

namespace {

// One server's listing.
DeviceList list_one(HdcRunner runner) {
    runner.target.clear();
    DeviceList list;
    HdcOutput output = runner.capture({QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")});
    int serial_ports = 0;
    std::vector<DeviceInfo> devices = parse_device_list(output.out, &serial_ports);
    // An older client answers -v with something other than a listing; then the plain form. Not
    // when it printed nothing or explained itself on standard error ("Connect server failed"
    // after 12 s): asking again would only double the wait.
    const bool other_answer = !output.out.trimmed().isEmpty() && output.err.trimmed().isEmpty();
    if (output.finished && !is_listing(output, devices, serial_ports) && other_answer) {
        output = runner.capture({QStringLiteral("list"), QStringLiteral("targets")});
        devices = parse_device_list(output.out, &serial_ports);
    }
    if (is_listing(output, devices, serial_ports)) {
        list.ok = true;
        for (DeviceInfo& d : devices) d.server = runner.server;
        list.devices = std::move(devices);
        return list;
    }
    list.error_server = runner.server;
    if (!output.finished) {
        list.error = output.failure;
    } else {
        const QString printed = (output.err.trimmed() + u'\n' + output.out.trimmed()).trimmed();
        list.error = printed.isEmpty() ? QCoreApplication::translate("DeviceList", "HDC执行失败") : printed;
    }
    return list;
}

}  // namespace

DeviceList list_devices(HdcRunner runner, const QStringList& servers, UnansweredServers* unanswered) {
    const QStringList all = servers.isEmpty() ? QStringList{QString()} : servers;
    // Every server at once: a slow or absent one (12 s for "Connect server failed") holds up
    // no other. The lines of each are kept and logged after, in the servers' order, on the
    // caller's thread (which may be the UI thread). One that gave no listing earlier in the job
    // is not waited for again.
    struct Asked {
        QString server;
        std::optional<QString> earlier;  // its error from earlier in the job
        DeviceList list;
        QStringList lines;
    };
    std::vector<Asked> asked;
    for (const QString& server : all) asked.push_back({server, unanswered ? unanswered->error_of(server) : std::nullopt, {}, {}});
    const bool several = std::count_if(asked.begin(), asked.end(), [](const Asked& a) { return !a.earlier; }) > 1;
    if (several && runner.before_wait) runner.before_wait();
    std::vector<std::thread> threads;
    for (Asked& a : asked) {
        if (a.earlier) {
            a.list.error_server = a.server;
            a.list.error = *a.earlier;
            continue;
        }
        HdcRunner one = runner;
        one.server = a.server;
        if (!several) {
            a.list = list_one(one);  // on this thread, logging as it goes
            continue;
        }
        threads.emplace_back([&a, one]() mutable {
            one.before_wait = nullptr;
            one.log = [&a](const QString& line) { a.lines.append(line); };
            a.list = list_one(one);
        });
    }
    for (std::thread& thread : threads) thread.join();
    DeviceList list;
    for (Asked& a : asked) {
        if (runner.log) {
            for (const QString& line : a.lines) runner.log(line);
        }
        if (a.list.ok) {
            list.ok = true;
            list.devices.insert(list.devices.end(), a.list.devices.begin(), a.list.devices.end());
        } else {
            if (unanswered && !a.earlier) unanswered->note(a.server, a.list.error);
            list.failed_servers.emplace_back(a.list.error_server, a.list.error);
        }
    }
    if (!list.ok && !list.failed_servers.empty()) {
        list.error_server = list.failed_servers.front().first;
        list.error = list.failed_servers.front().second;
        list.failed_servers.clear();
    }
    return list;
}

std::optional<DeviceInfo> pick_device(const DeviceList& list, const std::optional<DeviceRef>& chosen) {
    if (chosen) {
        const DeviceInfo* device = list.find(*chosen);
        if (device && device->usable()) return *device;
        return std::nullopt;
    }
    const std::vector<DeviceInfo> usable = list.usable();
    if (usable.empty()) return std::nullopt;
    return usable.front();
}

QString device_problem(const DeviceList& list, const std::optional<DeviceRef>& chosen, const QString& no_device) {
    const bool command_line = front_end().command_line;
    auto unauthorized = [command_line](const QString& key) {
        if (command_line) return QCoreApplication::translate("DeviceList", "设备 %1 尚未授权。\n\n请在设备上确认 HDC 调试授权提示，然后重试。").arg(key);
        return QCoreApplication::translate("DeviceList", "设备 %1 尚未授权。\n\n请在设备上确认 HDC 调试授权提示，然后点击“刷新”重试。").arg(key);
    };
    const DeviceInfo* picked = chosen ? list.find(*chosen) : nullptr;
    if (picked && picked->unauthorized()) return unauthorized(picked->id());
    if (picked && !picked->problem().isEmpty()) {
        return QCoreApplication::translate("DeviceList", "设备 %1 无法使用：%2。").arg(picked->id(), picked->problem());
    }
    if (list.usable().empty()) {
        for (const DeviceInfo& d : list.devices) {
            if (d.unauthorized()) return unauthorized(d.id());
        }
        return no_device;
    }
    const QString id = chosen ? chosen->id() : QString();
    if (command_line) {
        return QCoreApplication::translate("DeviceList", "所选设备 %1 已断开连接。\n\n请重新连接该设备，或用 --device 选择其他设备"
                                                         "（quillfern-cli devices 列出 HDC 看到的设备）。")
            .arg(id);
    }
    return QCoreApplication::translate("DeviceList", "所选设备 %1 已断开连接。\n\n请重新连接该设备，或点击“刷新”后选择其他设备。").arg(id);
}

}  // namespace quillfern
