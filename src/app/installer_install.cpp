// The controller's side of the install job: checks on the UI thread, the worker, its hand-overs.
#include "app/modern_design_installer.h"

#include "settings/settings_store.h"

#include "common/ui_thread.h"
#include "common/workers.h"
#include "ui/list_views.h"

#include "device/widgets/fault_log_viewer.h"
#include "ui/job_progress.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QPushButton>

#include <mutex>

namespace quillfern {

namespace {

struct WaitingLines {
    std::mutex mutex;
    QStringList waiting;
    bool posted = false;
};

// One call appends a batch of waiting lines, in order, and sets the status bar once. The batch
// is bounded and the rest left to a call of its own, so the event loop gets its turn in between
// however far the worker is ahead.
void hand_over_lines(const QPointer<ModernDesignInstaller>& self, const std::shared_ptr<WaitingLines>& lines) {
    constexpr qsizetype kBatch = 256;
    QStringList batch;
    {
        std::lock_guard lock(lines->mutex);
        if (lines->waiting.size() <= kBatch) {
            batch.swap(lines->waiting);
            lines->posted = false;
        } else {
            batch = lines->waiting.first(kBatch);
            lines->waiting.remove(0, kBatch);
            lines->posted = UiThread::post([self, lines] { hand_over_lines(self, lines); });
        }
    }
    if (self) self->log_lines(batch);
}

// A job's dialogs, held while it runs and shown once it has ended: the outcome reports, it does
// not hold back the job's second start and check, its folder's lock or the install button.
struct HeldDialog {
    QString variant;
    QString title;
    QString message;
    std::vector<FaultLog> faults;  // "查看故障日志" opens each
};
struct HeldDialogs {
    std::mutex mutex;
    std::vector<HeldDialog> dialogs;
    void add(HeldDialog dialog) {
        std::lock_guard lock(mutex);
        dialogs.push_back(std::move(dialog));
    }
    std::vector<HeldDialog> take() {
        std::lock_guard lock(mutex);
        return std::exchange(dialogs, {});
    }
};

void hold_dialogs(JobUi& ui, const std::shared_ptr<HeldDialogs>& held) {
    auto hold = [held](const QString& variant) {
        return [held, variant](const QString& title, const QString& message) { held->add({variant, title, message, {}}); };
    };
    ui.show_error = hold(QStringLiteral("error"));
    ui.show_warning = hold(QStringLiteral("warning"));
    ui.show_success = hold(QStringLiteral("info"));
    ui.show_fault = [held](const QString& title, const QString& message, const std::vector<FaultLog>& faults) {
        held->add({QStringLiteral("error"), title, message, faults});
    };
}

void show_held_dialog(ModernDesignInstaller* app, const HeldDialog& dialog) {
    if (dialog.faults.empty()) {
        app->_show_modal_dialog(dialog.title, dialog.message, dialog.variant, {{ModernDesignInstaller::tr("确定"), true}});
        return;
    }
    const std::optional<bool> answer = app->_show_modal_dialog(dialog.title, dialog.message, dialog.variant,
                                                               {{ModernDesignInstaller::tr("查看故障日志"), false}, {ModernDesignInstaller::tr("确定"), true}});
    if (answer && !*answer) {
        for (const FaultLog& log : dialog.faults) app->show_fault_log(log);
    }
}

// A job's outcome in words, as a bug report gives it: when, what, and how it ended.
QString job_outcome_text(const JobReport& report, const QString& what) {
    QString outcome;
    switch (report.end) {
        case JobReport::End::DeviceSteps: outcome = summarize(report.outcomes, what).message; break;
        case JobReport::End::Cancelled: outcome = ModernDesignInstaller::tr("已取消"); break;
        default: outcome = report.message.isEmpty() ? ModernDesignInstaller::tr("未完成") : report.message; break;
    }
    return QStringLiteral("%1 %2\n%3").arg(QDateTime::currentDateTime().toString(Qt::ISODate), what, outcome.trimmed());
}

}  // namespace

JobUi ModernDesignInstaller::worker_ui() {
    QPointer<ModernDesignInstaller> self(this);
    auto dialog = [self](const QString& variant) {
        return [self, variant](const QString& title, const QString& message) {
            // Waits until the dialog is closed; released at once if the program closes.
            UiThread::post_and_wait<bool>([self, variant, title, message] {
                if (self) self->_show_modal_dialog(title, message, variant, {{tr("确定"), true}});
                return true;
            });
        };
    };
    JobUi ui;
    // Lines that come faster than the UI thread takes them (a download logs one per 8 KiB) are
    // handed over together.
    auto lines = std::make_shared<WaitingLines>();
    ui.log = [self, lines](const QString& line) {
        std::lock_guard lock(lines->mutex);
        lines->waiting.append(line);
        if (lines->posted) return;
        lines->posted = UiThread::post([self, lines] { hand_over_lines(self, lines); });
    };
    ui.show_error = dialog(QStringLiteral("error"));
    ui.show_warning = dialog(QStringLiteral("warning"));
    ui.show_success = dialog(QStringLiteral("info"));
    // Thinned out on the job's side: a change of phase (moving bar, start, end) always goes
    // through, a step of the bar at most every 50 ms, so the bar costs the UI thread less than
    // the progress lines it runs beside.
    struct Throttle {
        std::mutex mutex;
        int last = -2;
        QElapsedTimer since;
    };
    auto throttle = std::make_shared<Throttle>();
    ui.progress = [self, throttle](int permille) {
        {
            std::lock_guard lock(throttle->mutex);
            if (permille == throttle->last) return;
            const bool phase = permille <= 0 || permille >= 1000 || throttle->last < 0;
            if (!phase && throttle->since.isValid() && throttle->since.elapsed() < 50) return;
            throttle->last = permille;
            throttle->since.start();
        }
        UiThread::post([self, permille] {
            if (self && self->job_progress && self->install_running_) self->job_progress->set_permille(permille);
        });
    };
    return ui;
}

QString ModernDesignInstaller::job_name(const CatalogueVersion& version) const {
    return QStringLiteral("%1 %2").arg(current_app ? read_app(*current_app).name.value_or(QString()) : QString(), version.name.value_or(QString())).trimmed();
}

std::optional<CatalogueVersion> ModernDesignInstaller::version_to_install() {
    if (install_running_) {
        show_warning(tr("警告"), tr("已有安装任务正在进行，请等待其完成后再试。"));
        return std::nullopt;
    }
    const QStringList selected = version_tree->selected_ids();
    if (selected.isEmpty()) {
        show_warning(tr("警告"), tr("请选择要安装的版本"));
        return std::nullopt;
    }
    if (!current_app) {
        show_warning(tr("警告"), tr("请选择应用"));
        return std::nullopt;
    }
    const CatalogueVersion* version = version_pager.version(selected.constFirst());
    if (!version || !version->has_id) {
        show_error(tr("错误"), tr("无法获取选中版本，请先刷新版本列表后重试。"));
        return std::nullopt;
    }
    log(tr("𝓋 选中的版本号: '%1' (version_id=%2)").arg(version->name.value_or(QString()), version->id));
    return *version;
}

InstallContext ModernDesignInstaller::install_context() {
    InstallContext context;
    if (current_app) context.app = read_app(*current_app);
    context.download_dir = download_dir;
    context.base_url = server_base_url;
    context.api_key = api_key;
    context.hdc_path = hdc_path;
    context.hdc_servers = hdc_servers();
    context.network_devices = settings_store_->network_devices();
    context.device_memory = device_memory_;
    context.device = selected_device_;
    context.ui = worker_ui();
    context.cancel = job_cancel_;
    // The details pane's info of this version, so the job need not ask for it again.
    if (shown_version_info_ && version_tree) {
        const QStringList selected = version_tree->selected_ids();
        const CatalogueVersion* version = selected.isEmpty() ? nullptr : version_pager.version(selected.constFirst());
        if (version && version->info_id && shown_version_info_->info_id == version->info_id) context.version_details = shown_version_info_;
    }
    context.verify_delay_ms = install_verify_delay_ms;
    context.launch_check_ms = launch_check_override_ms.value_or(launch_check_seconds * 1000);
    return context;
}

void ModernDesignInstaller::start_install_job(std::function<JobReport(const InstallContext&)> job, const QString& what) {
    install_running_ = true;
    job_cancel_ = std::make_shared<CancelFlag>();
    if (install_all_button) install_all_button->setEnabled(false);
    if (job_progress) job_progress->start();
    run_on_ui_thread([this] { _install_spinner_start(); });
    InstallContext context = install_context();
    auto held = std::make_shared<HeldDialogs>();
    hold_dialogs(context.ui, held);
    QPointer<ModernDesignInstaller> self(this);
    start_worker([self, context, what, held, memory = install_memory_, job = std::move(job)] {
        const JobReport report = job(context);
        for (const DeviceOutcome& o : report.outcomes) {
            if (o.faults_before) memory->remember(o.device, *o.faults_before);
        }
        const bool devices_changed = report.devices_changed();
        const QString outcome = job_outcome_text(report, what);
        // However the job ended: the spinner stops, then the buttons come back.
        UiThread::post([self] {
            if (self) self->_install_spinner_stop();
        });
        UiThread::post([self, devices_changed, outcome, held] {
            if (!self) return;
            self->install_running_ = false;
            self->last_job_ = outcome;
            self->job_cancel_.reset();
            if (self->job_progress) self->job_progress->finish();
            if (self->install_button) self->install_button->setEnabled(!self->version_choice_hidden());
            if (self->install_all_button) self->install_all_button->setEnabled(!self->version_choice_hidden());
            // A device the job found missing or lost: the header and the device box follow.
            if (devices_changed) self->detect_hdc_tool();
            // What the devices hold now, and the fault logs that came since.
            self->refresh_installed_versions();
            self->refresh_fault_list();  // when its window is open
            // The job is over (its lock released, the button back): now its outcome.
            for (const HeldDialog& dialog : held->take()) {
                if (self) show_held_dialog(self, dialog);
            }
        });
    });
}

ui::FaultLogViewer* ModernDesignInstaller::show_fault_log(const FaultLog& log) {
    ui::FaultLogViewer::Hooks hooks;
    QPointer<ModernDesignInstaller> self(this);
    hooks.choose_save_path = [self](const QString& suggested) {
        return self ? self->choose_save_file(suggested, tr("日志文件 (*.log);;文本文件 (*.txt);;所有文件 (*)")) : QString();
    };
    auto* viewer = new ui::FaultLogViewer(root, *theme_, log, std::move(hooks));
    viewer->show();
    viewer->raise();
    return viewer;
}

void ModernDesignInstaller::install_selected_version() {
    const std::optional<CatalogueVersion> version = version_to_install();
    if (!version) return;
    start_install_job([version = *version](const InstallContext& context) { return install_app_version(context, version); },
                      job_name(*version));
}

void ModernDesignInstaller::install_selected_version_on_all_devices() {
    const std::optional<CatalogueVersion> version = version_to_install();
    if (!version) return;
    start_install_job([version = *version](const InstallContext& context) { return install_on_all_devices(context, version); },
                      job_name(*version));
}

void ModernDesignInstaller::cancel_install() {
    if (!install_running_ || !job_cancel_ || job_cancel_->is_set()) return;
    job_cancel_->cancel();
    if (job_progress) job_progress->cancelling();
}

}  // namespace quillfern
