#pragma once

#include "app/main_window.h"
#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_filter.h"
#include "catalogue/new_builds.h"
#include "catalogue/version_pager.h"
#include "common/language.h"
#include "device/device_list.h"
#include "device/hdc_runner.h"
#include "device/installed_version.h"
#include "device/last_install.h"
#include "device/log_ring.h"
#include "device/network_devices.h"
#include "install/install_job.h"
#include "ui/console_view.h"
#include "ui/dialogs.h"
#include "ui/header_bar.h"
#include "ui/theme.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quillfern {

class SettingsStore;
class AppLogFollow;
struct FaultListEntry;
struct LogEntry;
template <typename T>
class BatchHandOver;

namespace ui {
class ConsoleView;
class AppListView;
class AppLogWindow;
class ScreenshotViewer;
class FaultListWindow;
class FaultLogViewer;
class DeviceSelector;
class DropHint;
class FilterField;
class JobProgress;
class ListFootnote;
class FrameFlusher;
class InstallSpinner;
class LogoWidget;
class SegmentedControl;
class StatusIndicator;
class Toast;
class VersionTableView;
class LogView;
class ScrollPane;
class StatusBar;
class TextArea;
class WorkspaceGrid;
}  // namespace ui

// What the controller needs to know about where it runs.
struct InstallerEnvironment {
    QString app_dir;  // directory of the running executable
    // Set by start-up: work the first frame does not need (the credential-store read, hdc
    // detection, the app list or the first-run prompt) waits until the window is on screen.
    bool settle_after_first_frame = false;
    // Set by start-up: the header logo, already being made on a worker thread.
    ui::PendingLogo header_logo;
};

// The program's one controller: owns every widget, timer and piece of state, and exposes the
// program's operations. The logic of each subsystem lives in UI-free classes it delegates to.
class ModernDesignInstaller final : public QObject {
    Q_OBJECT
public:
    ModernDesignInstaller(MainWindow* root, InstallerEnvironment environment);
    ~ModernDesignInstaller() override;
    ModernDesignInstaller(const ModernDesignInstaller&) = delete;
    ModernDesignInstaller& operator=(const ModernDesignInstaller&) = delete;

    // --- shell -----------------------------------------------------------------------------
    bool run_on_ui_thread(std::function<void()> call);
    // Runs work now, or queues it in order until first_frame_shown() while start-up holds it back.
    void after_first_frame(std::function<void()> work);
    // Start-up reports the window mapped and painted; queued work runs.
    void first_frame_shown();
    void refresh_all();
    void _set_window_icon();
    QString resource_dir() const;
    bool packaged() const;

    // --- theme -----------------------------------------------------------------------------
    const ui::Theme& theme() const { return *theme_; }
    QPushButton* create_modern_button(QWidget* parent, const QString& text, std::function<void()> command,
                                      const QString& bg_color, const QString& hover_color);

    // --- workspace -------------------------------------------------------------------------
    void create_modern_interface();
    void create_workspace(QWidget* parent);
    void create_app_panel(QWidget* parent);
    void create_version_panel(QWidget* parent);
    void create_control_panel(QWidget* parent);
    void create_console_panel(QWidget* parent);
    void create_app_info_section(QWidget* parent);
    void create_action_buttons(QWidget* parent);
    // The window's size at which every panel shows all of its controls and the console its
    // three lines, nothing scrolled.
    QSize window_need() const;
    // A window still at the size start-up gave it grows to window_need(), as far as its
    // screen's work area goes; it never shrinks by itself.
    void grow_window_to_need();

    // --- console and status bar -------------------------------------------------------------
    void log(const QString& message);
    // Several lines at once, as log() would write them one by one.
    void log_lines(const QStringList& messages);
    void clear_log();
    void save_log();
    void update_time();
    // Paints any line that log() held back; called before the UI thread blocks.
    void flush_log();

    // --- dialogs ---------------------------------------------------------------------------
    std::optional<bool> _show_modal_dialog(const QString& title, const QString& message, const QString& variant,
                                           const QList<ui::DialogButton>& buttons);
    void show_error(const QString& title, const QString& message);
    void show_warning(const QString& title, const QString& message);
    bool ask_yesno(const QString& title, const QString& message);
    void center_window(QWidget* window, int width, int height);

    // --- header bar and window drag ---------------------------------------------------------
    void create_header_bar();
    void schedule_header_segment_align();
    void align_header_segment();
    void draw_modern_icon(ui::LogoWidget* canvas);
    void update_status_indicator(const QString& status);
    void create_pulse_animation();
    void setup_window_drag();
    bool header_align_pending() const { return header_align_timer_.isActive(); }
    int header_align_passes() const { return header_align_passes_; }

    // --- list views, toast, spinner ---------------------------------------------------------
    ui::AppListView* create_modern_app_treeview(QWidget* parent);
    ui::VersionTableView* create_modern_treeview(QWidget* parent);
    // With `on_click`, a notice to act on: a click on it hides it and calls `on_click`.
    void show_toast(const QString& message, std::function<void()> on_click = {});
    void _install_spinner_start(const QString& base_text = {});
    void _install_spinner_stop();

    // --- device ID, settings and selections ------------------------------------------------
    void get_device_udid();
    void configure_server();
    void on_app_select();
    void on_version_select();
    void _on_version_tree_scroll();

    // --- settings --------------------------------------------------------------------------
    QString _get_settings_path() const;
    QString _get_app_dir() const;
    bool _is_dir_writable(const QString& path) const;
    QString _get_system_download_dir() const;
    QString _get_default_download_dir() const;
    void load_local_settings();
    bool check_initial_config();
    void save_local_settings();
    void show_initial_config_dialog();
    // Stand-ins for the system's directory chooser and for ending the program (tests).
    std::function<QString(QWidget* owner, const QString& start)> directory_chooser;
    std::function<void()> quit_application;

    // --- catalogue -------------------------------------------------------------------------
    QHash<QString, QString> _get_api_headers() const;
    CatalogueConnection catalogue_connection(int timeout_ms = 10000) const;
    void load_apps_list_async();
    void populate_app_list();
    void update_control_center();
    void load_version_list_async(bool select_first = false, int page = 1, bool append = false);
    void _load_next_versions_page();
    void select_first_version();
    void show_version_info_by_id(const json& version_id);
    std::optional<json> get_version_info_by_id(const json& version_id);

    std::optional<json> apps_config;
    std::optional<json> current_app;
    VersionPager version_pager;

    // --- new builds ------------------------------------------------------------------------
    // While an app is selected and the window shown, the catalogue is asked every
    // new_build_check_minutes (0: never) for versions newer than the table lists; each is put on
    // top of the table with a mark, and a notice names the newest (a click on it selects that
    // one). Never while a job runs or a page loads. new_build_check_override_ms, when set, is
    // the interval instead (tests).
    int new_build_check_minutes = kDefaultNewBuildCheckMinutes;
    std::optional<int> new_build_check_override_ms;
    void check_new_builds();
    // The check's interval while its clock runs; nothing while it is off or no app is selected.
    std::optional<int> new_build_check_interval_ms() const {
        return new_build_timer_.isActive() ? std::optional<int>(new_build_timer_.interval()) : std::nullopt;
    }

    // --- device ----------------------------------------------------------------------------
    // A runner for this thread: the UI thread logs directly and paints before blocking. It
    // reaches the selected device on the hdc server it hangs off.
    HdcRunner hdc_runner() const;
    // "HDC 服务器" as a list; empty: the local server.
    QStringList hdc_servers() const;
    HdcResult run_hdc_command(const QStringList& command, bool show_output = true);
    QString format_hdc_error(const QString& raw_text) const;
    void detect_hdc_tool();
    void show_udid_dialog(const QString& udid);
    void copy_udid(const QString& udid);
    // The devices the last detection listed, and the one every device command goes to (its id:
    // the key, with "@SERVER" for a device on another machine's hdc server).
    const DeviceList& devices() const { return device_list_; }
    QString selected_device() const { return selected_device_ ? selected_device_->id() : QString(); }
    void select_device(const QString& id);
    // "🔗 连接网络设备": the dialog; connecting an address (`tconn` through `server`, empty: the
    // local one), remembered on success; dropping and forgetting a remembered one.
    void connect_network_device();
    bool connect_to_network_device(const QString& address, const QString& server);
    void forget_network_device(const DeviceRef& device);

    // --- install ---------------------------------------------------------------------------
    void install_selected_version();
    // The same version on every usable device at once, with one summary at the end.
    void install_selected_version_on_all_devices();
    // "取消": the running job stops at its next safe point, keeping what it downloaded.
    void cancel_install();
    bool install_running() const { return install_running_; }
    // The job's view of the program from a worker thread: lines and dialogs handed over in order.
    JobUi worker_ui();
    // A fault log, whole, in a window of its own ("查看故障日志").
    ui::FaultLogViewer* show_fault_log(const FaultLog& log);
    int install_verify_delay_ms = 2000;
    // The settings file's launch_check_seconds: how long an install watches the app after its
    // starts (0: not at all); launch_check_override_ms, when set, is used instead (tests).
    int launch_check_seconds = kDefaultLaunchCheckSeconds;
    std::optional<int> launch_check_override_ms;
    void uninstall_current_app();
    // "📂 安装本地包…" and files dropped on the window: HAPs and HSPs (or folders of them) read as
    // one set, refused with the reason or confirmed, then installed.
    void choose_local_packages();
    void offer_local_packages(const QStringList& paths);
    // Stand-in for the open-files chooser (tests); empty result means cancelled.
    std::function<QStringList()> local_package_chooser;
    // Stand-in for reading the set (tests); it runs on a worker, as the reading does.
    std::function<PackageSetRead(const QStringList&)> local_package_reader;

    // Stand-in for the save-file chooser (tests); empty result means cancelled.
    std::function<QString()> save_log_chooser;

    // --- after an install ------------------------------------------------------------------
    // What each usable device holds of the selected app: asked once per device, all at once, on
    // a worker, a moment after the selection, a job or a refresh. A newer question's answer
    // replaces the older one's, which is dropped.
    void refresh_installed_versions();
    // "📜 设备日志": the selected app's live log on the chosen device, in a window of its own; it
    // follows the chosen device when that changes, and the follow ends when it closes.
    void show_app_log();
    // "📸 截屏": the chosen device's screen, kept in the screenshots folder and shown.
    void take_screenshot();
    // "🧾 问题报告": everything a bug report needs, in one zip.
    void write_bug_report();
    // "🧯 故障日志": the selected app's fault logs on the chosen device, in a window of its own
    // that lists them again on request and when the chosen device changes.
    void show_fault_logs();
    int app_log_pid_check_ms = 2000;
    // Stand-ins (tests): where the log window and the screenshot viewer save ("" cancels), and
    // opening a folder in the system's file manager.
    std::function<QString(const QString& suggested)> save_file_chooser;
    std::function<void(const QString& folder)> open_folder;

    // --- state -----------------------------------------------------------------------------
    MainWindow* root = nullptr;
    double ui_scale = 1.0;
    double system_dpi = 96.0;
    std::optional<QString> hdc_path;

    QPointer<QWidget> control_panel_content;
    QPointer<QWidget> header_segment_container;
    QPointer<QWidget> header_frame;
    QPointer<QWidget> header_status_container;
    QPointer<QWidget> header_left_section;

    QString server_base_url;
    QString download_dir;
    QString api_key;
    QString hdc_server;  // the hdc servers with the devices, HOST:PORT separated by commas; empty: the local one

    // --- widgets ---------------------------------------------------------------------------
    QPointer<QWidget> main_frame;
    QPointer<QFrame> control_panel_frame;
    QPointer<ui::TextArea> app_info_text;
    QPointer<QPushButton> install_button;
    QPointer<QPushButton> install_all_button;
    QPointer<QPushButton> uninstall_button;
    QPointer<QPushButton> connect_device_button;
    QPointer<QPushButton> local_install_button;
    QPointer<QPushButton> app_log_button;
    QPointer<QPushButton> screenshot_button;
    QPointer<QPushButton> report_button;
    QPointer<QPushButton> fault_logs_button;
    QPointer<ui::ListFootnote> installed_label;  // under the version table
    QPointer<ui::AppLogWindow> app_log_window;
    QPointer<ui::ScreenshotViewer> screenshot_viewer;
    QPointer<ui::FaultListWindow> fault_list_window;
    QPointer<ui::DeviceSelector> device_selector;
    QPointer<ui::JobProgress> job_progress;
    QPointer<ui::LogView> log_text;
    QPointer<QLabel> status_info;
    QPointer<QLabel> time_label;
    QPointer<ui::ConsoleView> console;
    QPointer<ui::StatusBar> status_bar;
    QPointer<ui::WorkspaceGrid> workspace_grid;
    QPointer<ui::AppListView> app_tree;
    QPointer<ui::VersionTableView> version_tree;
    QPointer<ui::StatusIndicator> status_indicator;
    QPointer<QLabel> status_text;
    QPointer<ui::SegmentedControl> header_segments;
    QPointer<ui::LogoWidget> header_logo;
    QPointer<ui::Toast> _toast_window;

    // Window drag state.
    bool _window_drag_active = false;
    int drag_start_x = 0;
    int drag_start_y = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

private:
    struct Card {
        QFrame* frame;
        QWidget* body;
    };
    Card create_card_with_header(QWidget* parent, const QString& title, const QString& accent_role);

    InstallerEnvironment environment_;
    bool first_frame_pending_ = false;
    bool draining_after_first_frame_ = false;
    std::deque<std::function<void()>> after_first_frame_;
    std::unique_ptr<ui::Theme> theme_;
    std::unique_ptr<SettingsStore> settings_store_;
    ui::FrameFlusher* log_flusher_ = nullptr;
    ui::ClockStamp log_stamp_;
    QWidget* content_area_ = nullptr;
    std::array<QWidget*, 4> cards_{};
    ui::ScrollPane* control_scroll_ = nullptr;
    QTimer header_align_timer_;
    int header_align_passes_ = 0;
    bool drag_bound_ = false;
    std::pair<int, quint64> last_mouse_event_{};
    // Identity of current_app: which app list it came from and its index there.
    using AppRef = AppRecordRef;
    std::optional<AppRef> current_app_ref_;
    bool install_running_ = false;
    CancelToken job_cancel_;  // of the running job
    DeviceList device_list_;
    std::optional<DeviceRef> selected_device_;
    // What this window learned of the network devices (seen connected, failed a moment ago).
    std::shared_ptr<DeviceMemory> device_memory_ = std::make_shared<DeviceMemory>();
    std::optional<CatalogueVersion> shown_version_info_;  // the details pane's version info (its id set)
    void apply_devices(const DeviceList& list);
    // The selected version, or nothing after telling the user why not.
    std::optional<CatalogueVersion> version_to_install();
    InstallContext install_context();
    // A drag or drop of local files anywhere on the window; false leaves the event to its widget.
    bool take_package_drop(QObject* watched, QEvent* event);
    bool refuse_while_installing();
    // Packages are read on a worker: a file on a slow disk or a hostile archive never holds up
    // the window, which shows meanwhile that it is checking.
    bool checking_packages_ = false;
    void show_package_check(bool checking);
    void confirm_local_packages(const PackageSetRead& read);
    QPointer<ui::DropHint> drop_hint_;
    QString job_name(const CatalogueVersion& version) const;
    // `what` names the job in the report's "last job" ("天气 3.1.0").
    void start_install_job(std::function<JobReport(const InstallContext&)> job, const QString& what = {});
    quint64 apps_generation_ = 0;
    void apply_app_list(const CatalogueResult& result);
    void apply_versions_page(quint64 run, std::optional<AppRef> app, bool select_first, const VersionsPageResult& result);
    // The new-build check's clock starts over (a change of app, a refresh, a settings save):
    // an answer under way no longer counts.
    void restart_new_build_clock();
    bool new_build_check_allowed() const;
    void apply_new_builds(quint64 generation, const NewBuildsResult& result);
    void add_new_builds(const std::vector<json>& entries);
    void select_new_build(quint64 generation, const QString& row);
    QTimer new_build_timer_;
    quint64 new_build_generation_ = 0;
    bool new_build_check_running_ = false;
    bool new_build_failure_said_ = false;  // until a check works again

    // Finding things: the filters over the app list and the version table, the pager's look-ahead
    // for a filter's matches or a remembered version, the remembered choice, the keyboard. The
    // filter fields are placed by the panels above their lists.
    QWidget* create_app_filter(QWidget* parent);
    QWidget* create_version_filter(QWidget* parent);
    void apply_app_filter();
    void apply_version_filter();
    void add_version_rows(const std::vector<VersionRow>& rows);
    // After every change of the version table or its filter: looks further while allowed.
    void continue_version_search();
    void look_further();
    // The first version a filter shows is selected where the first version would be, once it is
    // there (a later page may bring it).
    void select_first_match();
    bool first_match_wanted_ = false;
    // A remembered version found (selected) or given up on (the first version selected).
    void continue_restore();
    // Notes the current choice; it is written a moment later (or when the program ends).
    void remember_choice();
    void save_choice(bool quiet);
    // The next app list (a refresh, another server) chooses the current app and version again
    // when it has them, as the start does.
    void keep_choice_for_next_list();
    // The version the filter hid is not chosen while hidden: the pane says so and the install
    // buttons are off, until the filter shows it again (then it is chosen again as it was).
    void hide_version_choice(const QString& row);
    void show_version_choice_again();
    bool version_choice_hidden() const { return !hidden_version_row_.isEmpty(); }
    QString hidden_version_row_;
    QString hidden_pane_text_;
    void bind_shortcuts();
    QList<QWidget*> tab_order() const;
    QPointer<ui::FilterField> app_filter_;
    QPointer<ui::FilterField> version_filter_;
    QPointer<QLabel> version_search_note_;
    QPointer<QPushButton> version_search_more_;
    SearchIndex app_index_;      // one row per app row added, in order
    QString app_query_;
    SearchIndex version_index_;  // one row per version row added, in order
    QString version_query_;
    QString versions_total_;     // as the last page gave it
    VersionLookAhead look_ahead_;
    // The choice of the last run, until the first app list is shown; then the version still
    // looked for in the restored app's pages.
    struct Choice {
        QString app_id;
        QString version_id;
    };
    // The app chosen and its selected version (or the one the filter hides).
    std::optional<Choice> current_choice() const;
    std::optional<Choice> choice_to_restore_;
    std::optional<AppRef> restoring_app_;
    QString restoring_version_;
    Choice remembered_;        // as the settings file holds it
    LanguageChoice language_ = LanguageChoice::Automatic;  // as the settings file holds it; shown from the next start
    Choice choice_to_save_;
    QTimer choice_save_timer_;
    QTimer app_select_timer_;  // the app list's selection moved by the filter, not yet chosen
    // After an install: the installed versions, the log window's follow, the screenshot and the
    // report (app/installer_installed.cpp, app/installer_tools.cpp).
    void create_tool_buttons(QWidget* parent);
    void create_installed_line(QWidget* parent);
    void update_tool_buttons();
    // A runner for a worker on one device: its lines reach the console in order.
    HdcRunner worker_runner(const QString& device);
    // The selected app's bundle for a tool that looks at it on the chosen device; nothing, the user
    // told why under `title`, when there is no app, no bundle (`no_bundle` says so) or no device.
    std::optional<QString> tool_bundle(const QString& title, const QString& no_bundle);
    void start_installed_query();
    void apply_installed(quint64 generation, const std::vector<InstalledVersion>& results);
    void show_installed();
    void mark_installed_rows();
    void start_app_log_follow();
    void stop_app_log_follow();
    // The chosen device changed: an open log window follows it.
    void follow_selected_device();
    // The log window's device box: each usable device, with its model and system version once asked.
    void offer_app_log_devices();
    void clear_device_log();
    QString choose_save_file(const QString& suggested, const QString& filters);
    QString selected_version_name() const;
    quint64 installed_generation_ = 0;
    CancelToken installed_cancel_;
    QTimer installed_timer_;
    std::vector<InstalledVersion> installed_;
    QStringList installed_devices_;  // the usable devices the last question went to
    std::shared_ptr<AppLogFollow> app_log_follow_;
    std::shared_ptr<BatchHandOver<LogEntry>> app_log_hand_over_;
    CancelToken app_log_cancel_;
    quint64 app_log_run_ = 0;
    std::map<QString, QString> device_descriptions_;  // device → "MODEL · VERSION" (empty: being asked)
    bool screenshot_running_ = false;
    bool report_running_ = false;
    CancelToken report_cancel_;  // the running report's: "⏹ 取消报告" sets it
    QString last_job_;
    // The fault-log window's listing and the log it fetches to show (app/installer_faults.cpp).
    void refresh_fault_list();
    void open_listed_fault_log(const FaultListEntry& entry);
    // The chosen device changed: an open fault-log window lists that device's.
    void fault_list_follow_device();
    void stop_fault_list_work();
    std::shared_ptr<InstallMemory> install_memory_ = std::make_shared<InstallMemory>();
    CancelToken fault_list_cancel_;
    CancelToken fault_open_cancel_;
    quint64 fault_list_run_ = 0;
    qsizetype log_ring_lines_ = kDefaultLogRingLines;  // as the settings file holds it
    QPoint drag_pointer_origin_;
    QPoint drag_window_origin_;
    ui::InstallSpinner* spinner_ = nullptr;
};

}  // namespace quillfern
