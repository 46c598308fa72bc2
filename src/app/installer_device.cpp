// The controller's device operations: running hdc, detection, device ID and uninstall.
#include "app/modern_design_installer.h"

#include "device/bundle_check.h"
#include "device/widgets/connect_dialog.h"
#include "device/device_commands.h"
#include "device/hdc_detect.h"
#include "ui/device_selector.h"
#include "device/hdc_error.h"
#include "device/network_devices.h"
#include "settings/settings_store.h"
#include "device/shell_quote.h"
#include "device/seen_udids.h"
#include "device/widgets/udid_dialog.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace quillfern {

QStringList ModernDesignInstaller::hdc_servers() const { return parse_hdc_servers(hdc_server).value_or(QStringList()); }

HdcRunner ModernDesignInstaller::hdc_runner() const {
    HdcRunner runner;
    runner.hdc_path = hdc_path;
    // The selected device, on the server it hangs off.
    runner.server = selected_device_ ? selected_device_->server : hdc_servers().value(0);
    if (selected_device_) runner.target = selected_device_->key;
    auto* self = const_cast<ModernDesignInstaller*>(this);
    runner.log = [self](const QString& line) { self->log(line); };
    runner.before_wait = [self] { self->flush_log(); };
    return runner;
}

HdcResult ModernDesignInstaller::run_hdc_command(const QStringList& command, bool show_output) {
    return hdc_runner().run(command, show_output);
}

QString ModernDesignInstaller::format_hdc_error(const QString& raw_text) const { return quillfern::format_hdc_error(raw_text); }

void ModernDesignInstaller::detect_hdc_tool() {
    DetectionInput input = DetectionInput::from_environment(resource_dir(), packaged());
    input.hdc_servers = hdc_servers();
    input.network_devices = settings_store_->network_devices();
    input.device_memory = device_memory_;
    const Detection found = detect_hdc(input, [this](const QString& line) { log(line); }, [this] { flush_log(); });
    hdc_path = found.hdc_path;
    if (status_text) {
        status_text->setText(found.status_text);
        status_text->setStyleSheet(QStringLiteral("color: %1;").arg(theme_->hex(found.color_role)));
    }
    update_status_indicator(found.indicator);
    // A running install keeps its button disabled until the job ends.
    if (install_button && !install_running_) install_button->setEnabled(found.buttons_enabled && !version_choice_hidden());
    if (uninstall_button) uninstall_button->setEnabled(found.buttons_enabled);
    apply_devices(found.devices);
}

void ModernDesignInstaller::apply_devices(const DeviceList& list) {
    auto ids = [](const std::vector<DeviceInfo>& devices) {
        QStringList out;
        for (const DeviceInfo& d : devices) out.append(d.id());
        return out;
    };
    const bool usable_changed = ids(device_list_.usable()) != ids(list.usable());
    device_list_ = list;
    const std::vector<DeviceInfo> usable = list.usable();
    // The choice stays while its device does; otherwise the first usable device takes over.
    const std::optional<DeviceRef> previous = selected_device_;
    const DeviceInfo* kept = previous ? list.find(*previous) : nullptr;
    if (!kept || !kept->usable()) {
        selected_device_ = usable.empty() ? std::nullopt : std::optional<DeviceRef>(usable.front().ref());
        if (previous) {
            log(!selected_device_ ? tr("⚠️ 目标设备 %1 已断开").arg(previous->id())
                                  : tr("⚠️ 目标设备 %1 已断开，改用 %2").arg(previous->id(), selected_device_->id()));
        }
    }
    // One device: the window as it always was. Two or more: the choice and the all-devices button.
    if (device_selector) {
        // With devices on several machines, each says which hdc server it hangs off.
        const bool several_servers = hdc_servers().size() > 1;
        QList<ui::DeviceSelector::Entry> entries;
        for (const DeviceInfo& d : list.devices) {
            QString label = d.key;
            if (!d.connection.isEmpty()) label += QStringLiteral(" (%1)").arg(d.connection);
            if (several_servers) label += QStringLiteral(" @ ") + (d.server.isEmpty() ? tr("本机") : d.server);
            if (!d.usable()) label += QStringLiteral(" · ") + d.state_text();
            entries.append({d.id(), label, d.usable()});
        }
        device_selector->set_devices(entries, selected_device());
        device_selector->setVisible(list.devices.size() >= 2);
    }
    if (install_all_button) {
        install_all_button->setVisible(usable.size() >= 2);
        install_all_button->setEnabled(!install_running_ && !version_choice_hidden());
    }
    update_tool_buttons();
    follow_selected_device();
    // Another set of devices: each is asked what it holds.
    if (usable_changed) refresh_installed_versions();
}

void ModernDesignInstaller::select_device(const QString& id) {
    const DeviceInfo* device = device_list_.find(id);
    if (!device || !device->usable() || device->ref() == selected_device_) return;
    selected_device_ = device->ref();
    log(tr("📱 目标设备: %1").arg(selected_device()));
    if (device_selector && device_selector->selected() != selected_device()) apply_devices(device_list_);
    follow_selected_device();
}

void ModernDesignInstaller::get_device_udid() {
    log(tr("📱 获取设备UDID..."));
    const HdcResult result = run_hdc_command(udid_command());
    if (!result.success) {
        if (says_device_gone(result.output)) detect_hdc_tool();
        show_error(tr("错误"), tr("获取UDID失败:\n%1").arg(format_hdc_error(result.output)));
        return;
    }
    const QString udid = udid_from_output(result.output);
    if (udid.isEmpty()) {
        log(tr("⚠️ 未获取到UDID"));
        detect_hdc_tool();  // how a device lost during the command shows
        show_warning(tr("警告"),
                     tr("未获取到设备UDID。\n\n请确认设备已连接并完成 HDC 授权，然后点击“刷新”重试。"));
        return;
    }
    remember_udid(selected_device(), udid);  // a report leaves it out, whichever device it is about
    log(tr("🆔 设备UDID: %1").arg(udid));
    show_udid_dialog(udid);
}

void ModernDesignInstaller::show_udid_dialog(const QString& udid) {
    auto* dialog = new ui::UdidDialog(root, *theme_, udid, [this, udid] { copy_udid(udid); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void ModernDesignInstaller::copy_udid(const QString& udid) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        const QString error = tr("系统剪贴板不可用");
        log(tr("复制 UDID 失败: %1").arg(error));
        show_toast(tr("复制 UDID 失败: %1").arg(error));
        return;
    }
    clipboard->clear();
    clipboard->setText(udid);
    show_toast(tr("UDID 复制成功!"));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->parentWidget() == root && window->windowTitle() == ui::UdidDialog::tr("设备 UDID") && window->isVisible()) {
            window->close();
            break;
        }
    }
}

void ModernDesignInstaller::uninstall_current_app() {
    if (!current_app) {
        show_warning(tr("警告"), tr("请先选择要卸载的应用"));
        return;
    }
    const json app = *current_app;
    const DeviceList devices = list_devices_reconnecting(hdc_runner(), {hdc_servers(), settings_store_->network_devices(), device_memory_});
    if (!devices.ok) {
        const HdcFailure failure = explain_hdc_failure(devices.error, devices.error_server);
        log(QStringLiteral("❌ ") + failure.one_line());
        show_error(tr("卸载失败"), failure.text());
        return;
    }
    const std::optional<DeviceInfo> device = pick_device(devices, selected_device_);
    if (!device) {
        detect_hdc_tool();
        show_error(tr("卸载失败"),
                   device_problem(devices, selected_device_,
                                  tr("未检测到已连接设备，请通过 USB 连接鸿蒙设备并完成 HDC 授权后重试。")));
        return;
    }
    log(tr("🗑️ 卸载应用: %1").arg(member_text(app, "name")));
    HdcRunner runner = hdc_runner();
    runner.server = device->server;
    runner.target = device->key;
    const QString bundle = member_text(app, "bundle_name");
    const UninstallRun run = uninstall_bundle(runner, bundle);
    // Whatever came of it, this run's install is not the last one to count any longer.
    install_memory_->forget(device->id(), bundle);
    refresh_installed_versions();
    if (run.unknown()) {
        show_warning(tr("卸载结果未知"), run.unknown_text(bundle));
        return;
    }
    const HdcResult& result = run.result;
    if (result.success) {
        log(tr("✅ 卸载成功"));
        show_toast(tr("应用卸载成功"));
        return;
    }
    log(tr("❌ 卸载失败: %1").arg(result.output));
    // No proof came: how a device lost in the middle of the command shows.
    if (says_device_gone(result.output) || result.output.startsWith(uninstall_confirmation().failure)) detect_hdc_tool();
    show_error(tr("卸载失败"), tr("应用卸载失败：\n%1").arg(format_hdc_error(result.output)));
}

void ModernDesignInstaller::connect_network_device() {
    ui::ConnectDialog::Hooks hooks;
    hooks.connect = [this](const QString& address, const QString& server) { return connect_to_network_device(address, server); };
    hooks.remove = [this](const DeviceRef& device) { forget_network_device(device); };
    ui::ConnectDialog dialog(root, *theme_, settings_store_->network_devices(), hdc_servers(), std::move(hooks));
    dialog.exec();
}

bool ModernDesignInstaller::connect_to_network_device(const QString& address, const QString& server) {
    if (!is_hdc_server_address(address)) {
        show_warning(tr("警告"), tr("设备地址无效：%1\n\n请填写 IP:端口（例如 192.168.1.30:5555）。").arg(address));
        return false;
    }
    const DeviceRef device{address, server};
    const QString id = device.id();
    log(tr("🔗 连接网络设备 %1...").arg(id));
    HdcRunner runner = hdc_runner();
    runner.server = server;
    runner.timeout_ms = 15000;
    const ConnectResult result = quillfern::connect_network_device(runner, address);
    if (!result.ok()) {
        log(tr("❌ 连接网络设备失败: %1（hdc：%2）").arg(id, result.said));
        show_error(tr("连接失败"), explain_connect_failure(result, address, server));
        return false;
    }
    log(result.outcome == ConnectResult::Outcome::AlreadyConnected ? tr("ℹ️ 网络设备 %1 已经连接").arg(id)
                                                                   : tr("✅ 已连接网络设备 %1").arg(id));
    device_memory_->seen_connected(device);
    settings_store_->remember_network_device(device, [this](const QString& line) { log(line); });
    detect_hdc_tool();
    // The device just connected is the one the user means to work on.
    select_device(id);
    return true;
}

void ModernDesignInstaller::forget_network_device(const DeviceRef& device) {
    const QString id = device.id();
    HdcRunner runner = hdc_runner();
    runner.server = device.server;
    const bool dropped = disconnect_network_device(runner, device.key);
    settings_store_->forget_network_device(device, [this](const QString& line) { log(line); });
    log(dropped ? tr("🔌 已断开并移除网络设备 %1").arg(id) : tr("🔌 已移除网络设备 %1").arg(id));
    detect_hdc_tool();
}

}  // namespace quillfern
