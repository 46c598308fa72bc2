#include "device/network_devices.h"

#include "device/hdc_error.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace quillfern {

ConnectResult read_connect_answer(const HdcOutput& output) {
    ConnectResult result;
    const QString printed = (output.out.trimmed() + u'\n' + output.err.trimmed()).trimmed();
    result.said = output.finished ? printed : output.failure;
    if (!output.finished) return result;
    if (output.out.contains(QStringLiteral("Connect OK"))) {
        result.outcome = ConnectResult::Outcome::Connected;
    } else if (output.out.contains(QStringLiteral("Target is connected, repeat operation"))) {
        result.outcome = ConnectResult::Outcome::AlreadyConnected;
    } else if (output.out.contains(QStringLiteral("[Fail]Connect failed"))) {
        result.outcome = ConnectResult::Outcome::NoAnswer;
    }
    if (result.said.isEmpty()) result.said = QCoreApplication::translate("NetworkDevices", "（没有输出）");
    return result;
}

ConnectResult connect_network_device(HdcRunner runner, const QString& address) {
    runner.target.clear();
    return read_connect_answer(runner.capture({QStringLiteral("tconn"), address}));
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

bool is_network_device_id(const QString& id) {
    const DeviceRef ref = DeviceRef::from_id(id);
    return is_hdc_server_address(ref.key) && (ref.server.isEmpty() || is_hdc_server_address(ref.server));
}

DeviceList list_devices_reconnecting(HdcRunner runner, const QStringList& servers, const QStringList& remembered,
                                     int connect_timeout_ms) {
    DeviceList list = list_devices(runner, servers);
    if (!list.ok) return list;
    auto say = [&runner](const QString& line) {
        if (runner.log) runner.log(line);
    };
    const QStringList in_use = servers.isEmpty() ? QStringList{QString()} : servers;
    bool reconnected = false;
    for (const QString& id : remembered) {
        const DeviceRef ref = DeviceRef::from_id(id);
        if (!in_use.contains(ref.server)) continue;
        if (std::any_of(list.failed_servers.begin(), list.failed_servers.end(), [&](const auto& f) { return f.first == ref.server; })) continue;
        const DeviceInfo* listed = list.find(id);
        if (listed && (listed->usable() || listed->unauthorized())) continue;
        say(QCoreApplication::translate("NetworkDevices", "🔄 重新连接网络设备 %1...").arg(id));
        HdcRunner connector = runner;
        connector.server = ref.server;
        connector.timeout_ms = connect_timeout_ms;
        const ConnectResult result = connect_network_device(connector, ref.key);
        if (result.ok()) {
            say(QCoreApplication::translate("NetworkDevices", "✅ 网络设备 %1 已重新连接").arg(id));
            reconnected = true;
        } else {
            say(QCoreApplication::translate("NetworkDevices", "⚠️ 网络设备 %1 无法连接（hdc：%2）").arg(id, result.said));
        }
    }
    return reconnected ? list_devices(runner, servers) : list;
}

}  // namespace quillfern
