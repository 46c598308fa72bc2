#include "device/device_list.h"

#include "common/front_end.h"

#include <QtCore/QCoreApplication>

#include <thread>

namespace quillfern {

QString device_id(const QString& key, const QString& server) { return server.isEmpty() ? key : key + u'@' + server; }

QString DeviceInfo::id() const { return device_id(key, server); }

DeviceRef DeviceRef::from_id(const QString& id) {
    // A key holds no "@"; a server address does not either, so the last one splits them.
    const qsizetype at = id.lastIndexOf(u'@');
    if (at <= 0) return {id, {}};
    return {id.left(at), id.mid(at + 1)};
}

bool DeviceInfo::usable() const {
    return state.compare(QStringLiteral("Connected"), Qt::CaseInsensitive) == 0 ||
           state.compare(QStringLiteral("Ready"), Qt::CaseInsensitive) == 0;
}

bool DeviceInfo::unauthorized() const { return state.compare(QStringLiteral("Unauthorized"), Qt::CaseInsensitive) == 0; }

QString DeviceInfo::state_text() const {
    if (usable()) return QCoreApplication::translate("DeviceList", "已连接");
    if (unauthorized()) return QCoreApplication::translate("DeviceList", "未授权");
    if (state.compare(QStringLiteral("Offline"), Qt::CaseInsensitive) == 0) return QCoreApplication::translate("DeviceList", "离线");
    return state;
}

std::vector<DeviceInfo> parse_device_list(const QString& output) {
    std::vector<DeviceInfo> devices;
    for (const QString& line : output.split(u'\n')) {
        // The key comes first. A line without one names no device: hdc's own lines ("[Empty]",
        // "[Fail]…") and the client's name, which the verbose listing appends after every line
        // feed, also after the CR that ends "[Empty]" ("[Empty]\r\thdc").
        const QStringList fields = line.split(u'\t');
        DeviceInfo device;
        device.key = fields[0].trimmed();
        if (device.key.isEmpty() || device.key.startsWith(u'[')) continue;
        if (fields.size() == 1) {
            device.state = QStringLiteral("Connected");  // the plain listing names connected devices only
        } else if (fields.size() == 2) {
            device.state = fields[1].trimmed();  // "KEY\tUnauthorized"
        } else {
            // "KEY\t\tCONNECTION\tSTATE\tNAME\thdc"
            device.connection = fields.value(2).trimmed();
            device.state = fields.value(3).trimmed();
            device.name = fields.value(4).trimmed();
        }
        devices.push_back(device);
    }
    return devices;
}

std::vector<DeviceInfo> DeviceList::usable() const {
    std::vector<DeviceInfo> result;
    for (const DeviceInfo& d : devices) {
        if (d.usable()) result.push_back(d);
    }
    return result;
}

const DeviceInfo* DeviceList::find(const QString& id) const {
    const DeviceInfo* by_key = nullptr;
    int with_key = 0;
    for (const DeviceInfo& d : devices) {
        if (d.id() == id) return &d;
        if (d.key == id) {
            by_key = &d;
            ++with_key;
        }
    }
    return with_key == 1 ? by_key : nullptr;
}

namespace {

// A listing: some device, or hdc's word for none.
bool is_listing(const HdcOutput& output, const std::vector<DeviceInfo>& devices) {
    return output.finished && !output.crashed &&
           (!devices.empty() || output.out.contains(QStringLiteral("[Empty]"), Qt::CaseInsensitive));
}

}  // namespace

namespace {

// One server's listing.
DeviceList list_one(HdcRunner runner) {
    runner.target.clear();
    DeviceList list;
    HdcOutput output = runner.capture({QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")});
    std::vector<DeviceInfo> devices = parse_device_list(output.out);
    // An older client answers -v with something other than a listing; then the plain form. Not
    // when it printed nothing or explained itself on standard error ("Connect server failed"
    // after 12 s): asking again would only double the wait.
    const bool other_answer = !output.out.trimmed().isEmpty() && output.err.trimmed().isEmpty();
    if (output.finished && !is_listing(output, devices) && other_answer) {
        output = runner.capture({QStringLiteral("list"), QStringLiteral("targets")});
        devices = parse_device_list(output.out);
    }
    if (is_listing(output, devices)) {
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

DeviceList list_devices(HdcRunner runner, const QStringList& servers) {
    if (servers.size() <= 1) {
        if (!servers.isEmpty()) runner.server = servers.constFirst();
        return list_one(runner);
    }
    // Every server at once: a slow or absent one (12 s for "Connect server failed") holds up
    // no other. The lines of each are kept and logged after, in the servers' order, on the
    // caller's thread (which may be the UI thread).
    struct Asked {
        DeviceList list;
        QStringList lines;
    };
    std::vector<Asked> asked(static_cast<size_t>(servers.size()));
    if (runner.before_wait) runner.before_wait();
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        threads.emplace_back([&, i] {
            HdcRunner one = runner;
            one.server = servers[i];
            one.before_wait = nullptr;
            QStringList& lines = asked[static_cast<size_t>(i)].lines;
            one.log = [&lines](const QString& line) { lines.append(line); };
            asked[static_cast<size_t>(i)].list = list_one(one);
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

std::optional<DeviceInfo> pick_device(const DeviceList& list, const QString& chosen) {
    if (!chosen.isEmpty()) {
        const DeviceInfo* device = list.find(chosen);
        if (device && device->usable()) return *device;
        return std::nullopt;
    }
    const std::vector<DeviceInfo> usable = list.usable();
    if (usable.empty()) return std::nullopt;
    return usable.front();
}

QString device_problem(const DeviceList& list, const QString& chosen, const QString& no_device) {
    const bool command_line = front_end().command_line;
    auto unauthorized = [command_line](const QString& key) {
        if (command_line) return QCoreApplication::translate("DeviceList", "设备 %1 尚未授权。\n\n请在设备上确认 HDC 调试授权提示，然后重试。").arg(key);
        return QCoreApplication::translate("DeviceList", "设备 %1 尚未授权。\n\n请在设备上确认 HDC 调试授权提示，然后点击“刷新”重试。").arg(key);
    };
    const DeviceInfo* picked = chosen.isEmpty() ? nullptr : list.find(chosen);
    if (picked && picked->unauthorized()) return unauthorized(chosen);
    if (list.usable().empty()) {
        for (const DeviceInfo& d : list.devices) {
            if (d.unauthorized()) return unauthorized(d.id());
        }
        return no_device;
    }
    if (command_line) {
        return QCoreApplication::translate("DeviceList", "所选设备 %1 已断开连接。\n\n请重新连接该设备，或用 --device 选择其他设备"
                                                         "（quillfern-cli devices 列出 HDC 看到的设备）。")
            .arg(chosen);
    }
    return QCoreApplication::translate("DeviceList", "所选设备 %1 已断开连接。\n\n请重新连接该设备，或点击“刷新”后选择其他设备。").arg(chosen);
}

}  // namespace quillfern
