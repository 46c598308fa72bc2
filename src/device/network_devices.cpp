#include "device/network_devices.h"

#include "device/hdc_error.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quillfern {

ConnectResult read_connect_answer(const HdcOutput& output) {
    ConnectResult result;
    const QString printed = (output.out.trimmed() + u'\n' + output.err.trimmed()).trimmed();
    result.said = output.finished ? printed : output.failure;
    if (!output.finished) return result;
    // A failure anywhere in the answer outweighs a success beside it.
    if (output.out.contains(QStringLiteral("[Fail]Connect failed"))) {
        result.outcome = ConnectResult::Outcome::NoAnswer;
    } else if (output.out.contains(QStringLiteral("[Fail]"), Qt::CaseInsensitive)) {
        result.outcome = ConnectResult::Outcome::Failed;
    } else if (output.out.contains(QStringLiteral("Connect OK"))) {
        result.outcome = ConnectResult::Outcome::Connected;
    } else if (output.out.contains(QStringLiteral("Target is connected, repeat operation"))) {
        result.outcome = ConnectResult::Outcome::AlreadyConnected;
    }
    if (result.said.isEmpty()) result.said = QCoreApplication::translate("NetworkDevices", "（没有输出）");
    return result;
}

namespace {

// Whether the runner's server lists `address` as connected within `wait_ms`.
bool listed_connected_within(const HdcRunner& runner, const QString& address, int wait_ms) {
    const QDeadlineTimer deadline(wait_ms);
    for (;;) {
        const HdcOutput listing = runner.capture({QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")});
        if (!listing.finished) return false;
        for (const DeviceInfo& device : parse_device_list(listing.out)) {
            if (device.key == address && device.connected()) return true;
        }
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(300, deadline.remainingTime())));
    }
}

}  // namespace

ConnectResult connect_network_device(HdcRunner runner, const QString& address) {
    runner.target.clear();
    ConnectResult result = read_connect_answer(runner.capture({QStringLiteral("tconn"), address}));
    // The client gives a device on 127.0.0.1 (an emulator, a forwarded port) only about a second
    // for its handshake, then says "[Fail]Connect failed" and connects it all the same when a
    // slower handshake ends (seen with the Windows client). The listing has the last word.
    if (result.outcome == ConnectResult::Outcome::NoAnswer && address.startsWith(QLatin1String("127.0.0.1:")) &&
        listed_connected_within(runner, address, 2500)) {
        result.outcome = ConnectResult::Outcome::Connected;
    }
    return result;
}

QString explain_connect_failure(const ConnectResult& result, const QString& address, const QString& server) {
    if (result.outcome == ConnectResult::Outcome::NoAnswer) {
        return QCoreApplication::translate("NetworkDevices", "%1 没有响应（hdc：%2）。\n\n请检查：\n1) 地址和端口是否正确\n2) 设备是否已开启网络调试（无线调试）\n"
                                                             "3) 设备与%3是否在同一网络")
            .arg(address, result.said, server.isEmpty() ? QCoreApplication::translate("NetworkDevices", "本机") : QCoreApplication::translate("NetworkDevices", "HDC 服务器 %1").arg(server));
    }
    if (result.said.contains(QStringLiteral("Connect server failed"), Qt::CaseInsensitive) || result.said == QCoreApplication::translate("HdcRunner", "命令执行超时")) {
        return explain_hdc_failure(result.said, server).text();
    }
    return QCoreApplication::translate("NetworkDevices", "无法连接 %1（hdc：%2）。\n\n请检查地址是否为“IP:端口”的形式，然后重试。").arg(address, result.said);
}

bool disconnect_network_device(HdcRunner runner, const QString& address, QString* said) {
    runner.target.clear();
    const HdcOutput output = runner.capture({QStringLiteral("tconn"), address, QStringLiteral("-remove")});
    const QString printed = (output.out.trimmed() + u'\n' + output.err.trimmed()).trimmed();
    if (said) *said = output.finished ? printed : output.failure;
    // The client prints nothing when it dropped the connection.
    return output.finished && printed.isEmpty();
}

std::optional<DeviceRef> parse_network_device_id(const QString& id) {
    const DeviceRef ref = DeviceRef::from_id(id);
    if (!is_hdc_server_address(ref.key)) return std::nullopt;
    return ref;
}

bool DeviceMemory::paused(const DeviceRef& device, bool* first_skip) {
    std::lock_guard lock(mutex_);
    const auto it = failures_.find(device.id());
    if (it == failures_.end() || it->second.until.hasExpired()) return false;
    if (first_skip) *first_skip = !it->second.said;
    it->second.said = true;
    return true;
}

void DeviceMemory::reconnect_failed(const DeviceRef& device) {
    std::lock_guard lock(mutex_);
    failures_[device.id()] = {QDeadlineTimer(pause_ms_), false};
}

void DeviceMemory::seen_connected(const DeviceRef& device) {
    std::lock_guard lock(mutex_);
    failures_.erase(device.id());
    seen_.insert(device.id());
}

bool DeviceMemory::was_seen_connected(const DeviceRef& device) const {
    std::lock_guard lock(mutex_);
    return seen_.count(device.id()) > 0;
}

namespace {

// An entry the hdc server keeps after a `tconn` that reached nothing: Offline, no device name.
bool unreached_address(const DeviceInfo& d) {
    return d.state.compare(QStringLiteral("Offline"), Qt::CaseInsensitive) == 0 && d.name.startsWith(QStringLiteral("unknown"));
}

// The remembered devices to connect again: those of a server that answered, listed neither
// connected nor waiting for authorisation, and not paused after a failure a moment ago.
std::vector<DeviceRef> to_reconnect(const DeviceList& list, const DeviceSources& sources, const std::function<void(const QString&)>& say) {
    const QStringList in_use = sources.servers.isEmpty() ? QStringList{QString()} : sources.servers;
    std::vector<DeviceRef> chosen;
    for (const DeviceRef& device : sources.remembered) {
        if (!in_use.contains(device.server)) continue;
        if (std::any_of(list.failed_servers.begin(), list.failed_servers.end(), [&](const auto& f) { return f.first == device.server; })) continue;
        const DeviceInfo* listed = list.find(device);
        if (listed && (listed->connected() || listed->unauthorized())) continue;
        if (std::find(chosen.begin(), chosen.end(), device) != chosen.end()) continue;
        bool first_skip = false;
        if (sources.memory && sources.memory->paused(device, &first_skip)) {
            if (first_skip) {
                say(QCoreApplication::translate("NetworkDevices", "⏸️ 网络设备 %1 刚才无法连接，%2 秒内不再自动重新连接")
                        .arg(device.id(), QString::number((sources.memory->reconnect_pause_ms() + 999) / 1000)));
            }
            continue;
        }
        chosen.push_back(device);
    }
    return chosen;
}

}  // namespace

DeviceList list_devices_reconnecting(HdcRunner runner, const DeviceSources& sources) {
    DeviceList list = list_devices(runner, sources.servers, sources.unanswered.get());
    if (!list.ok) return list;
    auto say = [&runner](const QString& line) {
        if (runner.log) runner.log(line);
    };
    const std::vector<DeviceRef> reconnect = to_reconnect(list, sources, say);
    if (!reconnect.empty()) {
        // All at once, bounded together: three devices that are switched off cost one time-out,
        // not three. Each one's lines are logged after, in order.
        for (const DeviceRef& device : reconnect) say(QCoreApplication::translate("NetworkDevices", "🔄 重新连接网络设备 %1...").arg(device.id()));
        if (runner.before_wait) runner.before_wait();
        struct Attempt {
            QStringList lines;
            ConnectResult result;
        };
        std::vector<Attempt> attempts(reconnect.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < reconnect.size(); ++i) {
            HdcRunner connector = runner;
            connector.server = reconnect[i].server;
            connector.timeout_ms = sources.connect_timeout_ms;
            connector.before_wait = nullptr;
            connector.log = [&lines = attempts[i].lines](const QString& line) { lines.append(line); };
            threads.emplace_back([&attempt = attempts[i], connector, key = reconnect[i].key] { attempt.result = connect_network_device(connector, key); });
        }
        for (std::thread& thread : threads) thread.join();
        for (size_t i = 0; i < reconnect.size(); ++i) {
            for (const QString& line : attempts[i].lines) say(line);
            const QString id = reconnect[i].id();
            if (attempts[i].result.ok()) {
                say(QCoreApplication::translate("NetworkDevices", "✅ 网络设备 %1 已重新连接").arg(id));
            } else {
                say(QCoreApplication::translate("NetworkDevices", "⚠️ 网络设备 %1 无法连接（hdc：%2）").arg(id, attempts[i].result.said));
                if (sources.memory) sources.memory->reconnect_failed(reconnect[i]);
            }
        }
        // Listed again: a device that came back is Connected now, and hdc keeps an entry for
        // one it could not reach.
        list = list_devices(runner, sources.servers, sources.unanswered.get());
    }
    // What hdc keeps of an address no `tconn` reached is no device the user has, unless they
    // connected it: remembered, or seen connected in this run.
    for (auto it = list.devices.begin(); it != list.devices.end();) {
        const DeviceRef device = it->ref();
        if (sources.memory && it->connected()) sources.memory->seen_connected(device);
        const bool known = std::find(sources.remembered.begin(), sources.remembered.end(), device) != sources.remembered.end() ||
                           (sources.memory && sources.memory->was_seen_connected(device));
        if (unreached_address(*it) && !known) {
            list.never_connected.push_back(*it);
            it = list.devices.erase(it);
        } else {
            ++it;
        }
    }
    return list;
}

}  // namespace quillfern
