// The controller's view of what is installed: each usable device asked for the selected app's
// bundle on a worker, the answer shown under the version table and marked in it.
#include "app/modern_design_installer.h"

#include "common/ui_thread.h"
#include "common/workers.h"
#include "ui/list_views.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace quillfern {
namespace {

// Selection moves (arrow keys held down) ask only once they settle.
constexpr int kSettleMs = 120;
// A question per device, bounded: a lost device must not keep the line waiting long.
constexpr int kQueryTimeoutMs = 15000;

}  // namespace

void ModernDesignInstaller::create_installed_line(QWidget* parent) {
    // Under the version table, beside the rows it marks; its room comes from the table, so the
    // panels keep their sizes. Hidden until an app and a device are there.
    installed_label = new ui::ListFootnote(*theme_, tr("📱 设备上的版本:"), parent);
    installed_label->setObjectName(QStringLiteral("installed_label"));
    installed_label->hide();
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(installed_label);
}

void ModernDesignInstaller::refresh_installed_versions() {
    if (!installed_timer_.isSingleShot()) {
        installed_timer_.setSingleShot(true);
        installed_timer_.setInterval(kSettleMs);
        connect(&installed_timer_, &QTimer::timeout, this, [this] { start_installed_query(); });
    }
    // The earlier answer is for another app or another moment: it goes at once, and the devices
    // that will be asked show that they are.
    ++installed_generation_;
    if (installed_cancel_) installed_cancel_->cancel();
    installed_.clear();
    installed_devices_.clear();
    const QString bundle = current_app ? member_text(*current_app, "bundle_name") : QString();
    if (!bundle.isEmpty() && hdc_path) {
        for (const DeviceInfo& device : device_list_.usable()) installed_devices_.append(device.id());
    }
    show_installed();
    mark_installed_rows();
    if (!installed_devices_.isEmpty()) installed_timer_.start();
}

void ModernDesignInstaller::start_installed_query() {
    const quint64 generation = ++installed_generation_;
    const QString bundle = current_app ? member_text(*current_app, "bundle_name") : QString();
    std::vector<DeviceRef> devices;
    installed_devices_.clear();
    for (const DeviceInfo& device : device_list_.usable()) {
        devices.push_back(device.ref());
        installed_devices_.append(device.id());
    }
    show_installed();
    if (bundle.isEmpty() || devices.empty() || !hdc_path) return;
    HdcRunner runner;
    runner.hdc_path = hdc_path;
    runner.timeout_ms = kQueryTimeoutMs;
    installed_cancel_ = std::make_shared<CancelFlag>();
    runner.cancel = installed_cancel_;
    QPointer<ModernDesignInstaller> self(this);
    start_worker([self, runner, devices, bundle, generation] {
        const std::vector<InstalledVersion> results = query_installed_versions(runner, devices, bundle);
        UiThread::post([self, generation, results] {
            if (self) self->apply_installed(generation, results);
        });
    });
}

void ModernDesignInstaller::apply_installed(quint64 generation, const std::vector<InstalledVersion>& results) {
    // A newer selection, job or refresh asked again meanwhile: its answer counts, not this one.
    if (generation != installed_generation_) return;
    installed_ = results;
    show_installed();
    mark_installed_rows();
}

void ModernDesignInstaller::show_installed() {
    if (!installed_label) return;
    installed_label->setVisible(!installed_devices_.isEmpty());
    auto text_of = [this](const QString& device) {
        for (const InstalledVersion& v : installed_) {
            if (v.device == device) return v.text();
        }
        return tr("查询中…");
    };
    // One device: its version; several: a line for each.
    QStringList lines;
    for (const QString& device : installed_devices_) {
        lines.append(installed_devices_.size() == 1 ? text_of(device) : QStringLiteral("%1: %2").arg(device, text_of(device)));
    }
    QStringList problems;
    for (const InstalledVersion& v : installed_) {
        if (!v.error.isEmpty()) problems.append(QStringLiteral("%1: %2").arg(v.device, v.error));
    }
    installed_label->set_text(lines.join(u'\n'));
    installed_label->setToolTip(problems.join(u'\n'));
}

void ModernDesignInstaller::mark_installed_rows() {
    if (!version_tree) return;
    // The rows as the table holds them, in the pager's order.
    std::vector<CatalogueVersion> versions;
    QStringList ids;
    for (const QString& id : version_pager.row_ids()) {
        if (!version_tree->has_row(id)) continue;
        versions.push_back(*version_pager.version(id));
        ids.append(id);
    }
    QHash<QString, QStringList> holders;
    for (const InstalledVersion& v : installed_) {
        for (const int i : versions_held(v, versions)) holders[ids[i]].append(v.device);
    }
    QHash<QString, QString> marks;
    for (auto it = holders.constBegin(); it != holders.constEnd(); ++it) {
        marks.insert(it.key(), tr("📱 设备上的版本: %1").arg(it.value().join(QStringLiteral(", "))));
    }
    version_tree->mark_rows(marks);
}

}  // namespace quillfern
