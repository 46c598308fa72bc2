// The controller's side of installing packages from this computer: files dropped on the window
// or chosen in a file dialog, read as a set, confirmed, then the install job.
#include "app/modern_design_installer.h"

#include "common/ui_thread.h"
#include "common/workers.h"
#include "install/widgets/drop_hint.h"
#include "install/widgets/local_install_dialog.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>

namespace quillfern {

// A job runs already: the user is told, as for the catalogue's install.
bool ModernDesignInstaller::refuse_while_installing() {
    if (!install_running_) return false;
    show_warning(tr("警告"), tr("已有安装任务正在进行，请等待其完成后再试。"));
    return true;
}

void ModernDesignInstaller::choose_local_packages() {
    if (refuse_while_installing()) return;
    const QStringList files =
        local_package_chooser
            ? local_package_chooser()
            : QFileDialog::getOpenFileNames(root, tr("选择要安装的 HAP/HSP 文件"), QString(),
                                            tr("HarmonyOS 安装包 (*.hap *.hsp);;所有文件 (*)"));
    if (!files.isEmpty()) offer_local_packages(files);
}

void ModernDesignInstaller::offer_local_packages(const QStringList& paths) {
    if (refuse_while_installing()) return;
    if (checking_packages_) {
        log(tr("⏳ 仍在检查上一批安装包，请稍候再试"));
        return;
    }
    QStringList names;
    for (const QString& path : paths) names.append(escape_controls(QFileInfo(path).fileName()));
    log(tr("🔍 正在检查本地包: %1").arg(names.join(QStringLiteral(", "))));
    show_package_check(true);
    QPointer<ModernDesignInstaller> self(this);
    std::function<PackageSetRead(const QStringList&)> reader = local_package_reader;
    if (!reader) reader = read_package_set;
    start_worker([self, paths, reader] {
        const PackageSetRead read = reader(paths);
        UiThread::post([self, read] {
            if (self) self->confirm_local_packages(read);
        });
    });
}

void ModernDesignInstaller::show_package_check(bool checking) {
    checking_packages_ = checking;
    if (!local_install_button) return;
    local_install_button->setEnabled(!checking);
    local_install_button->setText(checking ? tr("⏳ 正在检查安装包…") : tr("📂 安装本地包…"));
}

void ModernDesignInstaller::confirm_local_packages(const PackageSetRead& read) {
    show_package_check(false);
    if (refuse_while_installing()) return;  // a job started while the packages were read
    if (!read.set) {
        log(QStringLiteral("❌ ") + tr("无法安装本地包: %1").arg(read.error));
        show_error(tr("无法安装本地包"), read.error);
        return;
    }
    const PackageSet set = *read.set;
    QStringList names;
    for (const PackageInfo& p : set.packages) names.append(p.file_name);
    log(tr("📦 本地包: %1 %2（%3）")
            .arg(set.bundle_name(), set.version_name(), names.join(QStringLiteral(", "))));

    QList<ui::LocalInstallDialog::Device> devices;
    for (const DeviceInfo& d : device_list_.usable()) {
        QString label = d.key;
        if (!d.connection.isEmpty()) label += QStringLiteral(" (%1)").arg(d.connection);
        if (!d.server.isEmpty()) label += QStringLiteral(" @ ") + d.server;
        devices.append({d.id(), label});
    }
    ui::LocalInstallDialog dialog(root, *theme_, set, devices, selected_device());
    flush_log();
    if (dialog.exec() != QDialog::Accepted) return;
    if (install_running_) return;  // a job started while the dialog was open
    if (dialog.all_devices()) {
        start_install_job([set](const InstallContext& context) {
            return install_packages_on_all_devices(context, set);
        }, QStringLiteral("%1 %2").arg(set.bundle_name(), set.version_name()));
        return;
    }
    // The device offered under the chosen id.
    std::optional<DeviceRef> device;
    for (const DeviceInfo& d : device_list_.usable()) {
        if (!device && d.id() == dialog.chosen_device()) device = d.ref();
    }
    start_install_job([set, device](const InstallContext& context) {
        InstallContext on_device = context;
        if (device) on_device.device = device;
        return install_packages(on_device, set);
    }, QStringLiteral("%1 %2").arg(set.bundle_name(), set.version_name()));
}

bool ModernDesignInstaller::take_package_drop(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != root) return false;
    if (event->type() == QEvent::DragLeave) {
        if (drop_hint_) drop_hint_->set_shown(false);
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);  // drag enter and move events are drop events too
    const QMimeData* data = drop->mimeData();
    if (!data || !data->hasUrls()) return false;
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    // Text and links are left to the widget under the pointer (the filter fields).
    if (paths.isEmpty()) return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (!drop_hint_) drop_hint_ = new ui::DropHint(*theme_, root);
    drop_hint_->set_shown(event->type() != QEvent::Drop);
    if (event->type() == QEvent::Drop) {
        // The dialogs wait until the drag has ended: the program it came from is still holding it.
        QTimer::singleShot(0, this, [this, paths] { offer_local_packages(paths); });
    }
    return true;
}

}  // namespace quillfern
