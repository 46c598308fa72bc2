// The controller's tools for after an install: the app's live log window, the screenshot and
// the bug report. The work runs in the core's functions on workers; this file starts it and
// shows what comes back.
#include "app/modern_design_installer.h"

#include "common/batch_hand_over.h"
#include "common/ui_thread.h"
#include "common/workers.h"
#include "device/app_log.h"
#include "device/device_facts.h"
#include "device/log_ring.h"
#include "device/widgets/app_log_window.h"
#include "device/bug_report.h"
#include "device/widgets/report_dialog.h"
#include "device/screenshot.h"
#include "device/widgets/screenshot_viewer.h"
#include "settings/settings_store.h"
#include "ui/list_views.h"
#include "ui/log_view.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#ifndef QUILLFERN_VERSION
// Fallback for a build that does not define the version. write_bug_report pastes this macro into
// QStringLiteral, which needs a string literal, so the macro has to expand to one in any build.
#define QUILLFERN_VERSION ""
#endif

namespace quillfern {
namespace {

// The follow's hand-over may hold this many lines beyond the ring while the UI thread is busy.
constexpr size_t kHandOverSlice = 20000;

}  // namespace

// Builds the settings for commands to one device and returns them by value, so a worker can keep
// its own copy. The id is split into key and server because the runner takes the two separately.
// Callers adjust the copy before starting work: the log follow drops the console log and adds a
// cancel flag, and the report adds a flag too.
HdcRunner ModernDesignInstaller::worker_runner(const QString& device) {
    HdcRunner runner;
    runner.hdc_path = hdc_path;
    const DeviceRef ref = DeviceRef::from_id(device);
    runner.target = ref.key;
    runner.server = ref.server;
    runner.log = worker_ui().log;
    return runner;
}

// Gives the chosen app's bundle name once an app, a bundle name and a device are all there. The
// checks run in that order and the first to fail tells the user, so a caller gets nullopt after
// the message is shown and just returns.
std::optional<QString> ModernDesignInstaller::tool_bundle(const QString& title, const QString& no_bundle) {
    if (!current_app) {
        show_warning(tr("警告"), tr("请先选择应用"));
        return std::nullopt;
    }
    const QString bundle = member_text(*current_app, "bundle_name");
    if (bundle.isEmpty()) {
        show_error(tr("错误"), no_bundle);
        return std::nullopt;
    }
    if (selected_device().isEmpty() || !hdc_path) {
        show_error(title, tr("未检测到已连接设备，请通过 USB 连接鸿蒙设备并完成 HDC 授权后重试。"));
        return std::nullopt;
    }
    return bundle;
}

// Looks only at the first selected row. The result is empty when there is no version list yet,
// nothing is selected, or the pager has no entry for that id.
QString ModernDesignInstaller::selected_version_name() const {
    if (!version_tree) return {};
    const QStringList selected = version_tree->selected_ids();
    const json* entry = selected.isEmpty() ? nullptr : version_pager.entry(selected.constFirst());
    return entry ? member_text(*entry, "version") : QString();
}

// A set save_file_chooser replaces the dialog altogether and gets the suggested name alone,
// without folder or filters. Otherwise the dialog belongs to the active window, so that one asked
// for from the log window or the screenshot viewer opens over it and not over the main window. A
// cancelled dialog gives an empty string.
QString ModernDesignInstaller::choose_save_file(const QString& suggested, const QString& filters) {
    if (save_file_chooser) return save_file_chooser(suggested);
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : root;
    return QFileDialog::getSaveFileName(owner, tr("保存"), QDir(download_dir).filePath(suggested), filters);
}

void ModernDesignInstaller::create_tool_buttons(QWidget* parent) {
    // The cast is unchecked: the parent must already have a QVBoxLayout, or the row is added
    // through a wrong pointer.
    auto* layout = static_cast<QVBoxLayout*>(parent->layout());
    // A row of quiet buttons, each as wide as its text asks, sharing what is left.
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("tool_buttons"));
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(6);
    const QString style = QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; padding: 4px 6px; }"
                                         "QPushButton:hover { background: %4; }"
                                         "QPushButton:focus { border-color: %5; }"
                                         "QPushButton:disabled { color: %6; }")
                              .arg(theme_->hex(QStringLiteral("text_primary")), theme_->hex(QStringLiteral("bg_card")),
                                   theme_->hex(QStringLiteral("border")), theme_->hex(QStringLiteral("bg_selection")),
                                   theme_->hex(QStringLiteral("text_secondary")), theme_->hex(QStringLiteral("text_muted")));
    // Makes one button of the row and ties its click to a method of this class. The equal stretch
    // of 1 shares the spare width, and Qt::TabFocus keeps a mouse click from taking the keyboard
    // focus away from where it was.
    auto make = [&](const QString& text, const QString& name, const QString& tip, void (ModernDesignInstaller::*action)()) {
        auto* button = new QPushButton(text, row);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        button->setFont(theme_->font(QStringLiteral("small")));
        button->setStyleSheet(style);
        button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        row_layout->addWidget(button, 1);
        return button;
    };
    app_log_button = make(tr("📜 设备日志"), QStringLiteral("app_log_button"), tr("实时查看所选应用在设备上的日志 (hilog)"),
                          &ModernDesignInstaller::show_app_log);
    screenshot_button = make(tr("📸 截屏"), QStringLiteral("screenshot_button"), tr("截取设备屏幕并保存到下载目录的 screenshots 文件夹"),
                             &ModernDesignInstaller::take_screenshot);
    report_button = make(tr("🧾 问题报告"), QStringLiteral("report_button"),
                         tr("把版本、设备信息、日志、故障日志和截图打包成一个 zip 文件"), &ModernDesignInstaller::write_bug_report);
    fault_logs_button = make(tr("🧯 故障日志"), QStringLiteral("fault_logs_button"), tr("所选应用在设备上的故障日志（崩溃、无响应），标出最后一次安装之后的"),
                             &ModernDesignInstaller::show_fault_logs);
    layout->addWidget(row);
    // The buttons are created enabled, so their state is set once here from the device and the
    // running jobs.
    update_tool_buttons();
}

// Brings the buttons in line with the selected device and the two running flags, so it has to be
// called after any of these change. The null checks allow a call before the buttons exist. The
// report button is never disabled here: a report can be started without a device, and during a run
// the button must stay clickable to cancel it.
void ModernDesignInstaller::update_tool_buttons() {
    const bool device = !selected_device().isEmpty() && hdc_path.has_value();
    if (app_log_button) app_log_button->setEnabled(device);
    if (screenshot_button) screenshot_button->setEnabled(device && !screenshot_running_);
    // While a report runs, its button cancels it.
    if (report_button) {
        report_button->setText(report_running_ ? tr("⏹ 取消报告") : tr("🧾 问题报告"));
        report_button->setToolTip(report_running_ ? tr("停止收集，不写入报告") : tr("把版本、设备信息、日志、故障日志和截图打包成一个 zip 文件"));
    }
    if (fault_logs_button) fault_logs_button->setEnabled(device);
}

// --- the app's live log -------------------------------------------------------------------

void ModernDesignInstaller::show_app_log() {
    const std::optional<QString> chosen = tool_bundle(tr("设备日志"), tr("该应用没有包名（bundle_name），无法查看它的日志。"));
    if (!chosen) return;
    const QString bundle = *chosen;
    // The same app on the same device is already being followed in this window, so it is only
    // brought to the front. Going on would end the follow and start a new one.
    if (app_log_window && app_log_window->bundle() == bundle && app_log_window->device() == selected_device()) {
        app_log_window->raise();
        app_log_window->activateWindow();
        return;
    }
    if (!app_log_window) {
        // The window keeps these hooks and calls them later, so they reach the controller through
        // a QPointer, which turns null when the controller is destroyed.
        QPointer<ModernDesignInstaller> self(this);
        ui::AppLogWindow::Hooks hooks;
        hooks.clear_device = [self] {
            if (self) self->clear_device_log();
        };
        hooks.choose_save_path = [self]() -> QString {
            // The name is built when the user saves, from the window's present target. The hooks
            // are set once, while the window may since have moved to another app.
            if (!self || !self->app_log_window) return {};
            const QString name = QStringLiteral("hilog-%1-%2.txt")
                                     .arg(self->app_log_window->bundle(), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
            return self->choose_save_file(name, tr("文本文件 (*.txt);;日志文件 (*.log);;所有文件 (*)"));
        };
        hooks.closed = [self] {
            if (self) self->stop_app_log_follow();
        };
        hooks.choose_device = [self](const QString& device) {
            if (self) self->select_device(device);
        };
        app_log_window = new ui::AppLogWindow(root, *theme_, log_ring_lines_, std::move(hooks));
    } else {
        app_log_window->add_notice(tr("📜 改为跟踪 %1 (%2)").arg(member_text(*current_app, "name"), selected_device()));
    }
    // The target must be set before the follow starts, because start_app_log_follow reads the
    // bundle and the device back from the window.
    app_log_window->set_target(member_text(*current_app, "name"), bundle, selected_device());
    offer_app_log_devices();
    start_app_log_follow();
    app_log_window->show();
    app_log_window->raise();
    app_log_window->activateWindow();
}

// Starts a follow for the window's present target and ends the one before. Each follow is known by
// its run number: if app_log_run_ is 4, the stop makes it 5 and the start 6, so a status still
// queued from run 4 no longer matches and is dropped.
void ModernDesignInstaller::start_app_log_follow() {
    stop_app_log_follow();
    if (!app_log_window) return;
    const quint64 run = ++app_log_run_;
    QPointer<ui::AppLogWindow> window = app_log_window;
    QPointer<ModernDesignInstaller> self(this);
    // However fast the app logs, the window takes its lines a batch at a time, and no more than
    // it keeps wait for it.
    app_log_hand_over_ = BatchHandOver<LogEntry>::create(
        [window](std::vector<LogEntry>&& batch, quint64 dropped) {
            if (window) window->append(std::move(batch), dropped);
        },
        static_cast<size_t>(app_log_window->ring().capacity()), kHandOverSlice);
    // The follow holds the hand-over weakly, so app_log_hand_over_ decides how long it lives. Once
    // stop_app_log_follow has released it, batches from a follow that is still ending find nothing
    // to lock and are dropped.
    std::weak_ptr<BatchHandOver<LogEntry>> lines = app_log_hand_over_;
    AppLogCallbacks callbacks;
    callbacks.lines = [lines](std::vector<LogEntry>&& batch) {
        if (auto hand_over = lines.lock()) hand_over->push(std::move(batch));
    };
    // The status is posted to the UI thread and the run number is compared there, at delivery.
    // app_log_run_ is changed on that thread, so a check made before posting could be out of date
    // by the time the window is reached.
    callbacks.status = [self, window, run](const FollowStatus& status) {
        UiThread::post([self, window, run, status] {
            // A follow that was replaced says nothing more.
            if (!self || !window || self->app_log_run_ != run) return;
            window->set_status(status);
        });
    };
    AppLogFollowOptions options;
    options.bundle = app_log_window->bundle();
    options.pid_check_ms = app_log_pid_check_ms;
    options.max_line_bytes = kKeptLineBytes;  // what the window keeps of a line
    // Each follow gets a flag of its own. The one before stays cancelled for its own follow, which
    // may still be ending on a worker while this one starts.
    app_log_cancel_ = std::make_shared<CancelFlag>();
    HdcRunner runner = worker_runner(app_log_window->device());
    runner.log = nullptr;  // the follow asks for the PID every few seconds: not a console line each time
    runner.cancel = app_log_cancel_;
    app_log_follow_ = std::make_shared<AppLogFollow>(runner, options, callbacks);
    app_log_follow_->start();
    log(tr("📜 跟踪应用日志: %1 (%2)").arg(options.bundle, app_log_window->device()));
}

// Ends the current follow without waiting for it. The run number changes first, so statuses
// already queued are ignored; then the hand-over is closed, the commands are cancelled, and the
// slow stop goes to a worker. Each step tests its member and clears it, so a second call, or one
// with no follow running, does no harm.
void ModernDesignInstaller::stop_app_log_follow() {
    ++app_log_run_;
    if (app_log_hand_over_) app_log_hand_over_->close();
    app_log_hand_over_.reset();
    if (app_log_cancel_) app_log_cancel_->cancel();
    app_log_cancel_.reset();
    if (!app_log_follow_) return;
    // The client is ended (and with it hilog on the device) on a worker: a device that went
    // quiet must not hold the window up.
    std::shared_ptr<AppLogFollow> follow = std::move(app_log_follow_);
    // The lambda is mutable so that it can drop its own reference as soon as stop has returned.
    start_worker([follow]() mutable {
        follow->stop();
        follow.reset();
    });
}

// Fills the window's device box from the usable devices and the descriptions known so far. A
// device seen for the first time is listed by its key while a worker asks it; the answer is stored
// and this method runs again, now finding the entry and asking nothing more.
void ModernDesignInstaller::offer_app_log_devices() {
    if (!app_log_window) return;
    std::vector<ui::AppLogWindow::DeviceChoice> choices;
    QPointer<ModernDesignInstaller> self(this);
    for (const DeviceInfo& device : device_list_.usable()) {
        const QString key = device.id();
        const auto known = device_descriptions_.find(key);
        if (known == device_descriptions_.end()) {
            // Asked once per device, on a worker; the box names the key meanwhile.
            device_descriptions_[key] = QString();
            HdcRunner runner = worker_runner(key);
            runner.log = nullptr;
            start_worker([self, runner, key] {
                const DeviceFacts facts = query_device_facts(runner);
                QStringList parts;
                // Empty facts are left out so that no separator stands alone: model "M1" and
                // system "5.0" give "M1 · 5.0", and a missing system version gives just "M1".
                for (const QString& part : {facts.model, facts.system_version}) {
                    if (!part.isEmpty()) parts.append(part);
                }
                UiThread::post([self, key, description = parts.join(QStringLiteral(" · "))] {
                    if (!self) return;
                    // Device descriptions are read and written on the UI thread only, which is why
                    // the worker posts its text instead of storing it.
                    self->device_descriptions_[key] = description;
                    self->offer_app_log_devices();
                });
            });
        }
        const QString description = device_descriptions_[key];
        choices.push_back({key, description.isEmpty() ? key : QStringLiteral("%1  ·  %2").arg(key, description)});
    }
    app_log_window->set_devices(choices);
}

// Brings the tool windows in line with the selected device. The device box and the fault list are
// updated in any case; the log follow is touched only if the window's device differs from the
// selection.
void ModernDesignInstaller::follow_selected_device() {
    offer_app_log_devices();
    fault_list_follow_device();
    if (!app_log_window || app_log_window->device() == selected_device()) return;
    if (selected_device().isEmpty()) {
        stop_app_log_follow();
        app_log_window->add_notice(tr("⚠️ 目标设备 %1 已断开，日志跟踪已结束").arg(app_log_window->device()));
        // The stopped follow can no longer report its end, since its run number is out of date, so
        // the window's status is set directly.
        app_log_window->set_status(FollowStatus{FollowStatus::State::Stopped});
        return;
    }
    app_log_window->add_notice(tr("📱 目标设备已改为 %1，在此设备上继续跟踪").arg(selected_device()));
    app_log_window->set_target(app_log_window->app_name(), app_log_window->bundle(), selected_device());
    start_app_log_follow();
}

void ModernDesignInstaller::clear_device_log() {
    if (!app_log_window) return;
    QPointer<ui::AppLogWindow> window = app_log_window;
    // Clears the device the window is following, which is named by the window and not by the
    // current selection.
    const HdcRunner runner = worker_runner(app_log_window->device());
    start_worker([window, runner] {
        // The qualified name picks the free function; inside this class the bare name would find
        // the method itself.
        const HdcResult result = quillfern::clear_device_log(runner);
        UiThread::post([window, result] {
            if (window) window->device_cleared(result.success, result.output.trimmed());
        });
    });
}

// --- screenshot ---------------------------------------------------------------------------

void ModernDesignInstaller::take_screenshot() {
    // The flag, not the disabled button, is what keeps two captures from overlapping. It is set
    // and cleared on the UI thread, so it needs no lock.
    if (screenshot_running_) return;
    if (selected_device().isEmpty() || !hdc_path) {
        show_error(tr("截屏失败"), tr("未检测到已连接设备，请通过 USB 连接鸿蒙设备并完成 HDC 授权后重试。"));
        return;
    }
    screenshot_running_ = true;
    update_tool_buttons();
    // The device and the file name are fixed here. A change of selection during the capture
    // affects neither the picture nor the device the viewer shows.
    const QString device = selected_device();
    const QString file = QDir(screenshots_folder(download_dir)).filePath(screenshot_file_name(device, QDateTime::currentDateTime()));
    const HdcRunner runner = worker_runner(device);
    QPointer<ModernDesignInstaller> self(this);
    start_worker([self, runner, file, device] {
        const ScreenshotResult result = quillfern::take_screenshot(runner, file);
        UiThread::post([self, result, device] {
            if (!self) return;
            // Cleared before any of the returns below; otherwise a cancelled or failed capture
            // would leave the button disabled.
            self->screenshot_running_ = false;
            self->update_tool_buttons();
            if (result.outcome == ScreenshotResult::Outcome::Cancelled) return;
            if (!result.ok()) {
                if (result.device_gone) self->detect_hdc_tool();
                self->show_error(tr("截屏失败"), result.error);
                return;
            }
            // The viewer of an earlier screenshot is closed first, so that the member refers to
            // the one on show.
            if (self->screenshot_viewer) self->screenshot_viewer->close();
            ui::ScreenshotViewer::Hooks hooks;
            QPointer<ModernDesignInstaller> owner = self;
            hooks.choose_save_path = [owner](const QString& suggested) {
                return owner ? owner->choose_save_file(suggested, tr("JPEG 图片 (*.jpeg *.jpg);;所有文件 (*)")) : QString();
            };
            self->screenshot_viewer = new ui::ScreenshotViewer(self->root, *self->theme_, result.file, device, std::move(hooks));
            self->screenshot_viewer->show();
            self->screenshot_viewer->raise();
        });
    });
}

// --- bug report ---------------------------------------------------------------------------

void ModernDesignInstaller::write_bug_report() {
    // A click during a run only asks for the cancel. report_running_ stays set until the worker's
    // result arrives, so no second report can start while the first is still ending.
    if (report_running_) {
        if (report_cancel_) report_cancel_->cancel();
        return;
    }
    if (!current_app) {
        show_warning(tr("警告"), tr("请先选择应用"));
        return;
    }
    // No device is not an error here: the report goes ahead with an empty device name, unlike the
    // log and the screenshot, which refuse to start.
    const QString device = hdc_path ? selected_device() : QString();
    ui::ReportDialog dialog(root, *theme_, member_text(*current_app, "name"), device);
    flush_log();
    dialog.exec();
    // There are three outcomes: no value gives up the report, false makes it without the UDID, and
    // true makes it with the UDID.
    const std::optional<bool> include_udid = dialog.include_udid();
    if (!include_udid) return;

    ReportRequest request;
    request.app_name = member_text(*current_app, "name");
    request.bundle = member_text(*current_app, "bundle_name");
    request.catalogue_version = selected_version_name();
    request.device = device;
    QPointer<ModernDesignInstaller> self(this);
    // Read after the device was asked, so the report's own lines are in it too.
    request.console_log_after = [self] {
        // The console text sits in a widget, which may be read on the UI thread only, so the
        // worker waits while it is fetched there. If no answer comes back, the text is taken as
        // empty and the report goes on.
        return UiThread::post_and_wait<QString>([self] { return self && self->log_text ? self->log_text->text() : QString(); })
            .value_or(QString());
    };
    request.last_job = last_job_;
    request.include_udid = *include_udid;
    request.secrets = {api_key};
    request.quillfern_version = QStringLiteral(QUILLFERN_VERSION);
    request.output_folder = reports_folder(download_dir);
    request.time = QDateTime::currentDateTime();
    request.this_run = install_memory_->find(device, request.bundle);
    HdcRunner runner = worker_runner(device);
    // The runner and report_cancel_ share one flag: a second click on the button sets it through
    // the member, and the commands on the worker see it through the runner.
    report_cancel_ = std::make_shared<CancelFlag>();
    runner.cancel = report_cancel_;

    report_running_ = true;
    update_tool_buttons();
    log(tr("🧾 生成问题报告: %1").arg(request.app_name));
    start_worker([self, runner, request] {
        const ReportResult result = quillfern::write_bug_report(runner, request);
        UiThread::post([self, result] {
            if (!self) return;
            // The running state ends before any return and before the closing dialog, so the
            // button offers a new report again however this one ended.
            self->report_running_ = false;
            self->report_cancel_.reset();
            self->update_tool_buttons();
            if (result.cancelled) return;  // the console says so
            if (!result.ok) {
                self->show_error(tr("问题报告"), tr("问题报告生成失败:\n%1").arg(result.error));
                return;
            }
            const QString path = QDir::toNativeSeparators(result.file);
            QString message = tr("问题报告已保存:\n%1").arg(path);
            // Missing parts do not make the report fail. The file is saved, and the message lists
            // each absent part with its reason and turns from info to warning.
            if (!result.missing.empty()) {
                QStringList lines;
                for (const ReportPart& part : result.missing) lines.append(QStringLiteral("• %1: %2").arg(part.name, part.missing));
                message += tr("\n\n报告中缺少以下部分:\n%1").arg(lines.join(u'\n'));
            }
            const std::optional<bool> open = self->_show_modal_dialog(
                tr("问题报告"), message, result.missing.empty() ? QStringLiteral("info") : QStringLiteral("warning"),
                {{tr("确定"), false}, {tr("打开所在文件夹"), true}});
            // A dialog closed without a choice gives no value and counts as the plain
            // confirmation, so no folder is opened.
            if (open.value_or(false)) {
                const QString folder = QFileInfo(result.file).absolutePath();
                // A set open_folder takes the place of the desktop's own file manager.
                if (self->open_folder) {
                    self->open_folder(folder);
                } else {
                    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
                }
            }
        });
    });
}

}  // namespace quillfern
