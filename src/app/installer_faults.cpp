// The controller's fault-log window: the selected app's fault logs on the chosen device, listed
// on a worker (bounded by the runner's time-out, cancelled when a newer listing or the window's
// close makes it moot), and one of them fetched whole and shown in the viewer.
#include "app/modern_design_installer.h"

#include "common/ui_thread.h"
#include "common/workers.h"
#include "device/fault_list.h"
#include "device/widgets/fault_list_window.h"
#include "device/widgets/fault_log_viewer.h"

namespace quillfern {
namespace {

// One question of a listing may take this long: a device that went quiet is told soon.
constexpr int kFaultListTimeoutMs = 15000;

}  // namespace

void ModernDesignInstaller::show_fault_logs() {
    const std::optional<QString> chosen = tool_bundle(tr("故障日志"), tr("该应用没有包名（bundle_name），无法查看它的故障日志。"));
    if (!chosen) return;
    const QString bundle = *chosen;
    if (!fault_list_window) {
        QPointer<ModernDesignInstaller> self(this);
        ui::FaultListWindow::Hooks hooks;
        hooks.refresh = [self] {
            if (self) self->refresh_fault_list();
        };
        hooks.open = [self](const FaultListEntry& entry) {
            if (self) self->open_listed_fault_log(entry);
        };
        hooks.closed = [self] {
            if (self) self->stop_fault_list_work();
        };
        fault_list_window = new ui::FaultListWindow(root, *theme_, std::move(hooks));
    }
    fault_list_window->set_target(member_text(*current_app, "name"), bundle, selected_device());
    fault_list_window->show();
    fault_list_window->raise();
    fault_list_window->activateWindow();
    // Asked again, it lists afresh, as "刷新" does.
    refresh_fault_list();
}

void ModernDesignInstaller::refresh_fault_list() {
    if (!fault_list_window) return;
    if (fault_list_cancel_) fault_list_cancel_->cancel();
    fault_list_cancel_ = std::make_shared<CancelFlag>();
    const quint64 run = ++fault_list_run_;
    const QString device = fault_list_window->device();
    FaultListRequest request;
    request.bundle = fault_list_window->bundle();
    request.this_run = install_memory_->find(device, request.bundle);
    HdcRunner runner = worker_runner(device);
    runner.log = nullptr;  // a listing is several questions; the console gets one line for it
    runner.cancel = fault_list_cancel_;
    runner.timeout_ms = kFaultListTimeoutMs;
    fault_list_window->show_loading();
    log(tr("🧯 读取故障日志: %1 (%2)").arg(request.bundle, device));
    QPointer<ModernDesignInstaller> self(this);
    start_worker([self, runner, request, run] {
        const FaultList list = list_app_faults(runner, request);
        if (stop_requested(runner.cancel)) return;
        UiThread::post([self, list, run] {
            // A listing that a newer one replaced says nothing.
            if (!self || !self->fault_list_window || self->fault_list_run_ != run) return;
            if (!list.ok) {
                self->log(tr("❌ 无法读取故障日志: %1").arg(list.error));
                self->fault_list_window->show_problem(tr("无法读取故障日志: %1").arg(list.error));
                if (list.device_gone) self->detect_hdc_tool();
                return;
            }
            self->log(tr("🧯 %1 个故障日志，其中 %2 个在最后一次安装之后").arg(list.entries.size()).arg(list.after_install_count()));
            self->fault_list_window->show_list(list);
        });
    });
}

void ModernDesignInstaller::open_listed_fault_log(const FaultListEntry& entry) {
    if (!fault_list_window) return;
    if (fault_open_cancel_) fault_open_cancel_->cancel();
    fault_open_cancel_ = std::make_shared<CancelFlag>();
    const QString device = fault_list_window->device();
    HdcRunner runner = worker_runner(device);
    runner.log = nullptr;
    runner.cancel = fault_open_cancel_;
    runner.timeout_ms = kFaultListTimeoutMs;
    fault_list_window->set_opening(entry.log.name.file);
    QPointer<ModernDesignInstaller> self(this);
    QPointer<ui::FaultListWindow> window = fault_list_window;
    const FaultLogName name = entry.log.name;
    start_worker([self, window, runner, name, device] {
        FaultLogFetch fetch = fetch_fault_log(runner, name);
        if (stop_requested(runner.cancel)) return;
        fetch.log.device = device;
        UiThread::post([self, window, fetch] {
            if (!self || !window) return;
            window->opening_done(fetch.ok ? QString() : fetch.error);
            if (!fetch.ok) {
                if (fetch.device_gone) self->detect_hdc_tool();
                return;
            }
            self->show_fault_log(fetch.log);
        });
    });
}

void ModernDesignInstaller::fault_list_follow_device() {
    if (!fault_list_window) return;
    // The same device back after it was lost is listed again.
    if (fault_list_window->device() == selected_device() && !fault_list_window->waiting_for_device()) return;
    if (selected_device().isEmpty()) {
        stop_fault_list_work();
        fault_list_window->device_lost(tr("设备 %1 已断开").arg(fault_list_window->device()));
        return;
    }
    fault_list_window->set_target(fault_list_window->app_name(), fault_list_window->bundle(), selected_device());
    refresh_fault_list();
}

void ModernDesignInstaller::stop_fault_list_work() {
    ++fault_list_run_;
    for (CancelToken* token : {&fault_list_cancel_, &fault_open_cancel_}) {
        if (*token) (*token)->cancel();
        token->reset();
    }
}

}  // namespace quillfern
