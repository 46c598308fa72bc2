// The controller's device operations: running hdc, detection, device ID and uninstall.
#include "app/modern_design_installer.h"

#include "device/hdc_detect.h"
#include "device/hdc_error.h"
#include "device/shell_quote.h"
#include "device/udid_dialog.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace quillfern {

HdcRunner ModernDesignInstaller::hdc_runner() const {
    HdcRunner runner;
    runner.hdc_path = hdc_path;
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
    DetectionInput input;
    input.resource_dir = resource_dir();
    input.packaged = packaged();
    input.system = system_name();
    input.machine = machine_name();
    const Detection found = detect_hdc(input, [this](const QString& line) { log(line); }, [this] { flush_log(); });
    hdc_path = found.hdc_path;
    if (status_text) {
        status_text->setText(found.status_text);
        status_text->setStyleSheet(QStringLiteral("color: %1;").arg(theme_->hex(found.color_role)));
    }
    update_status_indicator(found.indicator);
    // A running install keeps its button disabled until the job ends.
    if (install_button && !install_running_) install_button->setEnabled(found.buttons_enabled);
    if (uninstall_button) uninstall_button->setEnabled(found.buttons_enabled);
}

void ModernDesignInstaller::get_device_udid() {
    log(QStringLiteral("📱 获取设备UDID..."));
    const HdcResult result = run_hdc_command(device_shell({QStringLiteral("bm"), QStringLiteral("get"), QStringLiteral("--udid")}));
    if (!result.success) {
        show_error(QStringLiteral("错误"), QStringLiteral("获取UDID失败:\n%1").arg(format_hdc_error(result.output)));
        return;
    }
    const QString udid = result.output.trimmed().split(u'\n').constLast().trimmed();
    if (udid.isEmpty()) {
        log(QStringLiteral("⚠️ 未获取到UDID"));
        show_warning(QStringLiteral("警告"),
                     QStringLiteral("未获取到设备UDID。\n\n请确认设备已连接并完成 HDC 授权，然后点击“刷新”重试。"));
        return;
    }
    log(QStringLiteral("🆔 设备UDID: %1").arg(udid));
    show_udid_dialog(udid);
}

void ModernDesignInstaller::show_udid_dialog(const QString& udid) {
    // show() returns at once and the dialog stays open, so the callback keeps its own copy of the
    // UDID.
    auto* dialog = new ui::UdidDialog(root, *theme_, udid, [this, udid] { copy_udid(udid); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void ModernDesignInstaller::copy_udid(const QString& udid) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        const QString error = QStringLiteral("系统剪贴板不可用");
        log(QStringLiteral("复制 UDID 失败: %1").arg(error));
        show_toast(QStringLiteral("复制 UDID 失败: %1").arg(error));
        return;
    }
    clipboard->clear();
    clipboard->setText(udid);
    show_toast(QStringLiteral("UDID 复制成功!"));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->parentWidget() == root && window->windowTitle() == u"设备 UDID" && window->isVisible()) {
            window->close();
            break;
        }
    }
}

void ModernDesignInstaller::uninstall_current_app() {
    if (!current_app) {
        show_warning(QStringLiteral("警告"), QStringLiteral("请先选择要卸载的应用"));
        return;
    }
    const json app = *current_app;
    const HdcResult targets = run_hdc_command({QStringLiteral("list"), QStringLiteral("targets")}, false);
    if (!device_connected(targets)) {
        show_error(QStringLiteral("卸载失败"),
                   QStringLiteral("未检测到已连接设备，请通过 USB 连接鸿蒙设备并完成 HDC 授权后重试。"));
        return;
    }
    log(QStringLiteral("🗑️ 卸载应用: %1").arg(member_text(app, "name")));
    const HdcResult result = run_hdc_command(device_shell(
        {QStringLiteral("bm"), QStringLiteral("uninstall"), QStringLiteral("-n"), shell_quote(member_text(app, "bundle_name"))}));
    if (result.success) {
        log(QStringLiteral("✅ 卸载成功"));
        show_toast(QStringLiteral("应用卸载成功"));
        return;
    }
    log(QStringLiteral("❌ 卸载失败: %1").arg(result.output));
    show_error(QStringLiteral("卸载失败"), QStringLiteral("应用卸载失败：\n%1").arg(format_hdc_error(result.output)));
}

}  // namespace quillfern
