#include "cli/command_groups.h"

#include "cli/table.h"
#include "common/cancel.h"
#include "device/device_commands.h"
#include "device/hdc_error.h"
#include "device/network_devices.h"
#include "device/seen_udids.h"

#include <QtCore/QCoreApplication>

namespace quillfern::cli {

int devices(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    if (const std::optional<int> exit = ctx.prepare_hdc()) return *exit;
    const DeviceList list = ctx.list_all();
    if (stop_requested({})) return ctx.interrupted();
    if (!list.ok) return ctx.hdc_failed(list);
    if (in.json) {
        auto entries = [](const std::vector<DeviceInfo>& from) {
            ordered devices = ordered::array();
            for (const DeviceInfo& d : from) {
                ordered entry{{"key", d.key.toStdString()},
                              {"server", d.server.isEmpty() ? ordered() : ordered(d.server.toStdString())},
                              {"state", d.state.toStdString()}, {"connection", d.connection.toStdString()},
                              {"name", d.name.toStdString()}, {"usable", d.usable()}};
                if (!d.problem().isEmpty()) entry["problem"] = d.problem().toStdString();
                devices.push_back(entry);
            }
            return devices;
        };
        ordered document{{"devices", entries(list.devices)}};
        for (const auto& [server, error] : list.failed_servers) {
            document["failed_servers"].push_back({{"server", server.toStdString()}, {"error", error.toStdString()}});
        }
        // What hdc keeps of addresses no `tconn` reached: no devices, but hdc lists them.
        if (!list.never_connected.empty()) document["never_connected"] = entries(list.never_connected);
        write_json(document);
        return kExitOk;
    }
    const bool several_servers = ctx.hdc_servers().size() > 1;
    QStringList headings{QStringLiteral("KEY"), QStringLiteral("STATE"), QStringLiteral("CONNECTION"), QStringLiteral("NAME")};
    if (several_servers) headings << QStringLiteral("SERVER");
    Table table(headings);
    for (const DeviceInfo& d : list.devices) {
        QStringList row{d.key, d.problem().isEmpty() ? d.state : d.state_text(), d.connection, d.name};
        if (several_servers) row << (d.server.isEmpty() ? QStringLiteral("local") : d.server);
        table.add(row);
    }
    write_out(table.text());
    return kExitOk;
}

namespace {

// Remembers or forgets a network device in the settings file; why not, when the file was not
// changed (one this build cannot read is left as it is).
std::optional<QString> change_remembered(CommandContext& ctx, const DeviceRef& device, bool remember) {
    QString failure;
    const LogFn note = [&failure](const QString& line) {
        failure = line.section(QStringLiteral(": "), 1);  // "❌ 设置保存失败: WHY"
    };
    const bool changed = remember ? ctx.store().remember_network_device(device, note) : ctx.store().forget_network_device(device, note);
    if (changed) return std::nullopt;
    return failure;
}

}  // namespace

// `tconn` through the first hdc server (or the local one), and the device remembered.
int connect_device(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const QString address = in.arguments.value(0).trimmed();
    if (!is_hdc_server_address(address)) return ctx.fail(kExitUsage, QCoreApplication::translate("Cli", "connect 需要 HOST:PORT 形式的地址，而不是“%1”").arg(address));
    if (const std::optional<int> exit = ctx.prepare_hdc()) return *exit;
    const DeviceRef device{address, ctx.hdc_servers().value(0)};
    const QString& server = device.server;
    const QString id = device.id();
    ctx.log().log(QCoreApplication::translate("Cli", "🔗 连接网络设备 %1...").arg(id));
    const ConnectResult result = connect_network_device(ctx.runner(), address);
    if (stop_requested({})) return ctx.interrupted();
    ordered document{{"address", address.toStdString()}, {"server", server.isEmpty() ? ordered() : ordered(server.toStdString())}};
    if (!result.ok()) {
        ctx.log().log(QCoreApplication::translate("Cli", "❌ 连接网络设备失败: %1（hdc：%2）").arg(id, result.said));
        document["outcome"] = result.outcome == ConnectResult::Outcome::NoAnswer ? "no_answer" : "failed";
        return ctx.fail(kExitJobFailed, explain_connect_failure(result, address, server), document);
    }
    const bool again = result.outcome == ConnectResult::Outcome::AlreadyConnected;
    ctx.log().log(again ? QCoreApplication::translate("Cli", "ℹ️ 网络设备 %1 已经连接").arg(id) : QCoreApplication::translate("Cli", "✅ 已连接网络设备 %1").arg(id));
    const std::optional<QString> not_kept = change_remembered(ctx, device, true);
    if (not_kept) ctx.log().log(QCoreApplication::translate("Cli", "⚠️ 网络设备 %1 已连接，但没有记住: %2").arg(id, *not_kept));
    document["outcome"] = again ? "already_connected" : "connected";
    document["remembered"] = !not_kept;
    if (in.json) write_json(document);
    else write_out(QStringLiteral("%1 %2%3\n").arg(id, again ? QStringLiteral("already connected") : QStringLiteral("connected"),
                                                  not_kept ? QStringLiteral(", not remembered") : QString()));
    return kExitOk;
}

// The connection dropped (`tconn -remove`) and the device forgotten.
int disconnect_device(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const QString address = in.arguments.value(0).trimmed();
    if (!is_hdc_server_address(address)) return ctx.fail(kExitUsage, QCoreApplication::translate("Cli", "disconnect 需要 HOST:PORT 形式的地址，而不是“%1”").arg(address));
    if (const std::optional<int> exit = ctx.prepare_hdc()) return *exit;
    const DeviceRef device{address, ctx.hdc_servers().value(0)};
    const QString& server = device.server;
    const QString id = device.id();
    QString said;
    const bool dropped = disconnect_network_device(ctx.runner(), address, &said);
    if (stop_requested({})) return ctx.interrupted();
    const std::optional<QString> still_kept = change_remembered(ctx, device, false);
    ctx.log().log(dropped ? QCoreApplication::translate("Cli", "🔌 已断开网络设备 %1").arg(id) : QCoreApplication::translate("Cli", "ℹ️ 网络设备 %1 没有连接（hdc：%2）").arg(id, said));
    if (still_kept) ctx.log().log(QCoreApplication::translate("Cli", "⚠️ 网络设备 %1 没有从设置中移除，之后可能会被重新连接: %2").arg(id, *still_kept));
    const ordered document{{"address", address.toStdString()},
                           {"server", server.isEmpty() ? ordered() : ordered(server.toStdString())},
                           {"outcome", dropped ? "disconnected" : "not_connected"},
                           {"forgotten", !still_kept}};
    if (in.json) write_json(document);
    else write_out(QStringLiteral("%1 %2%3\n").arg(id, dropped ? QStringLiteral("disconnected") : QStringLiteral("not connected"),
                                                  still_kept ? QStringLiteral(", still remembered") : QString()));
    return kExitOk;
}

int udid(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    if (const std::optional<int> exit = ctx.prepare_hdc()) return *exit;
    int exit = kExitOk;
    const std::optional<std::vector<DeviceRef>> devices = ctx.target_devices(false, exit);
    if (!devices) return exit;
    const DeviceRef& device = devices->front();
    const ordered document{{"device", device.id().toStdString()}};
    ctx.log().log(QCoreApplication::translate("Cli", "📱 获取设备UDID..."));
    const HdcResult result = ctx.runner(device).run(udid_command());
    if (stop_requested({})) return ctx.interrupted(document);
    if (!result.success) return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "获取UDID失败: %1").arg(format_hdc_error(result.output)), document);
    const QString udid = udid_from_output(result.output);
    if (udid.isEmpty()) {
        ctx.log().log(QCoreApplication::translate("Cli", "⚠️ 未获取到UDID"));
        return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "未获取到设备UDID，请确认设备已连接并完成 HDC 授权"), document);
    }
    remember_udid(device.id(), udid);
    ctx.log().log(QCoreApplication::translate("Cli", "🆔 设备UDID: %1").arg(udid));
    if (in.json) {
        ordered with_udid = document;
        with_udid["udid"] = udid.toStdString();
        write_json(with_udid);
    } else {
        write_out(udid + u'\n');
    }
    return kExitOk;
}

}  // namespace quillfern::cli
