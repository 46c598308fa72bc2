/*
 * Builds the main window's workspace and wires its widgets, timers and start-up work to the
 * controller's operations. The constructor makes the theme before the widgets that read it, and
 * the widgets before anything logs. Work that must not delay the first frame goes through
 * after_first_frame(), which queues it until first_frame_shown() drains the queue in order. Log
 * lines go to the console and the status bar at once, while their painting is left to a frame
 * flusher, which flush_log() forces before a dialog opens.
 */
#include "app/modern_design_installer.h"

#include "common/platform.h"

#include "common/numbers.h"
#include "common/resource_dir.h"
#include "app/startup.h"
#include "settings/settings_store.h"
#include "common/ui_thread.h"
#include "ui/console_view.h"
#include "ui/device_selector.h"
#include "ui/header_bar.h"
#include "ui/job_progress.h"
#include "ui/list_views.h"
#include "ui/log_view.h"
#include "ui/scroll_bar.h"
#include "ui/workspace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSysInfo>
#include <QtCore/QTime>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace quillfern {
namespace {

// Turns the compile-time platform check into a value that widget constructors can take as an
// argument.
bool is_macos() {
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

// Gives the logical DPI of the screen the window is on now. With no screen, or a value not above
// zero, it gives nothing, so each caller picks its own fallback.
std::optional<double> measured_dpi(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return std::nullopt;
    const double dpi = screen->logicalDotsPerInch();
    return dpi > 0 ? std::optional<double>(dpi) : std::nullopt;
}

}  // namespace

// first_frame_pending_ is read from the member environment_, not from the parameter, which has
// been moved from by then. This relies on environment_ being declared before it in the class. As a
// QObject child of the window, the controller is deleted with the window if it still exists then.
ModernDesignInstaller::ModernDesignInstaller(MainWindow* root_window, InstallerEnvironment environment)
    : QObject(root_window),
      root(root_window),
      environment_(std::move(environment)),
      first_frame_pending_(environment_.settle_after_first_frame) {
    // Scale factors, palette and font roles first: every widget below reads them.
    theme_ = std::make_unique<ui::Theme>(root->system_dpi, [this] { return measured_dpi(root); });
    settings_store_ = std::make_unique<SettingsStore>(SettingsEnvironment::current(environment_.app_dir), KeyStore());
    ui_scale = theme_->ui_scale();
    system_dpi = theme_->system_dpi();
    QApplication::setPalette(theme_->application_palette());

    create_modern_interface();
    bind_shortcuts();
    // A single-shot timer started again while it waits begins its wait anew, so quick successive
    // starts end in one save.
    choice_save_timer_.setSingleShot(true);
    connect(&choice_save_timer_, &QTimer::timeout, this, [this] { save_choice(false); });
    app_select_timer_.setSingleShot(true);
    connect(&app_select_timer_, &QTimer::timeout, this, [this] { on_app_select(); });
    // Not made single-shot here, so once started it fires again at each interval.
    connect(&new_build_timer_, &QTimer::timeout, this, [this] { check_new_builds(); });
    // A choice not yet written is written as the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // An active timer means a choice is still unwritten. The destructor makes the same check,
        // for a controller destroyed without this signal having come.
        if (choice_save_timer_.isActive()) save_choice(true);
    });

    {
        const QString dpi = root->system_dpi ? float_text(*root->system_dpi) : QStringLiteral("N/A");
        // A point is 1/72 inch, so this is pixels per point: 96 dpi gives 96 / 72, about 1.33.
        // Without a measurement 96 is assumed, while the dpi field of the line says N/A.
        const double qt_scale = measured_dpi(root).value_or(96.0) / 72.0;
        log(QStringLiteral("UI: dpi=%1 qt_px_per_pt=%2 ui_scale=%3")
                .arg(dpi, float_text(qt_scale), float_text(ui_scale)));
    }

    // Detection and the app list never run before the window is painted, even on a slow start.
    QTimer::singleShot(100, this, [this] { after_first_frame([this] { detect_hdc_tool(); }); });

    // The download folder is made by what first needs it (a download, a report, a screenshot),
    // so a program that never downloaded leaves no empty folder behind.
    load_local_settings();
    if (!check_initial_config()) {
        log(tr("⚠️ 配置不完整，请先配置服务器和下载目录"));
        // 200 ms comes after the 100 ms of the detection timer, so detection enters the queue
        // before this prompt, or runs before it when nothing is held back.
        QTimer::singleShot(200, this, [this] { after_first_frame([this] { show_initial_config_dialog(); }); });
        return;  // no app list, no second icon step and no window drag in this run
    }
    // Takes the same place in the order as the first-run prompt: behind detection, which the
    // shorter timer brings first.
    QTimer::singleShot(200, this, [this] { after_first_frame([this] { load_apps_list_async(); }); });
    _set_window_icon();
    setup_window_drag();
}

// This body runs before any member is destroyed, so the calls can still use the settings store,
// the timers and the cancel tokens.
ModernDesignInstaller::~ModernDesignInstaller() {
    if (choice_save_timer_.isActive()) save_choice(true);
    stop_app_log_follow();
    stop_fault_list_work();
}

// Returns what UiThread::post() returns. main() calls UiThread::shutdown() once the event loop has
// ended, and a worker still finishing may come here after that.
bool ModernDesignInstaller::run_on_ui_thread(std::function<void()> call) { return UiThread::post(std::move(call)); }

// Work runs at once only when no frame is awaited and no drain is under way. The second condition
// keeps the order: if A and B are queued and a timer fires inside A with C, then C goes behind B
// instead of running in the middle of A. The queue has no lock, so this and first_frame_shown()
// belong on the same thread.
void ModernDesignInstaller::after_first_frame(std::function<void()> work) {
    if (!first_frame_pending_ && !draining_after_first_frame_) {
        work();
        return;
    }
    after_first_frame_.push_back(std::move(work));
}

void ModernDesignInstaller::first_frame_shown() {
    if (!first_frame_pending_) return;
    // Cleared before the drain, so a second call, even one made from inside queued work, returns
    // at once and does not start another drain.
    first_frame_pending_ = false;
    // Work queued while this drains (a timer firing inside the credential store's wait) joins
    // the end of the queue, so detection still follows the key and precedes the app list.
    draining_after_first_frame_ = true;
    while (!after_first_frame_.empty()) {
        // Moved out and popped before it runs, because work() may add to the queue. The loop tests
        // for empty again after each item, so additions run in this same drain.
        std::function<void()> work = std::move(after_first_frame_.front());
        after_first_frame_.pop_front();
        work();
    }
    // Reached with the queue empty, so from here on after_first_frame() runs its work directly.
    draining_after_first_frame_ = false;
}

// Worked out from app_dir at each call and not kept; packaged() reads the other half of the same
// answer.
QString ModernDesignInstaller::resource_dir() const { return resource_location(environment_.app_dir).dir; }

bool ModernDesignInstaller::packaged() const { return resource_location(environment_.app_dir).packaged; }

void ModernDesignInstaller::_set_window_icon() { apply_window_icon(root, resource_dir()); }

void ModernDesignInstaller::refresh_all() {
    log(tr("🔄 刷新中..."));
    // Has to come before the selections and current_app are cleared below, since it notes the
    // current app and version for the new list to choose again.
    keep_choice_for_next_list();
    detect_hdc_tool();
    // A changed selection can call on_app_select() or on_version_select() at once through the
    // panels' connections. That would happen while current_app is still set, as it is reset only
    // after both lists.
    if (app_tree) app_tree->deselect_all();
    if (version_tree) version_tree->deselect_all();
    // current_app and current_app_ref_ are reset together: the second says which list and index
    // the first came from, so one without the other means nothing.
    current_app.reset();
    current_app_ref_.reset();
    refresh_installed_versions();
    load_apps_list_async();
}

QPushButton* ModernDesignInstaller::create_modern_button(QWidget* parent, const QString& text,
                                                         std::function<void()> command, const QString& bg_color,
                                                         const QString& hover_color) {
    return theme_->create_modern_button(parent, text, std::move(command), bg_color, hover_color);
}

// --- workspace ----------------------------------------------------------------------------

void ModernDesignInstaller::create_modern_interface() {
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    main_frame = new QWidget(root);
    main_frame->setObjectName(QStringLiteral("main_frame"));
    ui::fill_background(main_frame, theme_->color(QStringLiteral("bg_primary")));
    root_layout->addWidget(main_frame);

    // Header, content area and status bar are stacked in this order. Only the content area gets a
    // stretch factor, so it takes the height the bars leave.
    auto* column = new QVBoxLayout(main_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    create_header_bar();
    column->addWidget(header_frame);

    content_area_ = new QWidget(main_frame);
    content_area_->setObjectName(QStringLiteral("content_area"));
    auto* content_layout = new QVBoxLayout(content_area_);
    content_layout->setContentsMargins(20, 20, 20, 20);
    column->addWidget(content_area_, 1);
    // content_area_ needs its layout by now, because create_workspace() adds the scroll pane
    // through parent->layout().
    create_workspace(content_area_);

    // log() uses console and status_bar without a check, and log_flusher_ once the window is
    // visible, so nothing may log until these are made.
    status_bar = new ui::StatusBar(*theme_, main_frame);
    status_info = status_bar->status_info();
    time_label = status_bar->time_label();
    column->addWidget(status_bar);

    log_flusher_ = new ui::FrameFlusher(this);
    // Brings the console's view up to date ahead of the flusher's painting, so lines appended
    // since the last frame are part of it.
    log_flusher_->before_paint([this] { console->sync(); });
    log_flusher_->add(log_text->viewport());
    // Looked up by type among the console's children, so the console has to be complete before
    // this runs.
    log_flusher_->add(console->findChild<ui::ModernScrollBar*>());
    log_flusher_->add(status_info);
}

void ModernDesignInstaller::create_workspace(QWidget* parent) {
    // Made without a parent; the ScrollPane below receives it as its content.
    workspace_grid = new ui::WorkspaceGrid(is_macos());
    workspace_grid->setObjectName(QStringLiteral("workspace_grid"));
    create_app_panel(workspace_grid);
    create_version_panel(workspace_grid);
    create_control_panel(workspace_grid);
    create_console_panel(workspace_grid);
    // Each panel method leaves its card in a fixed slot: 0 apps, 1 versions, 2 details, 3 console.
    // All four must have run before this line, and create_control_panel() must also have set
    // control_scroll_, the scroll pane handed over for the third card.
    workspace_grid->set_cards({cards_[0], cards_[1], cards_[2]}, cards_[3], {nullptr, nullptr, control_scroll_});
    // Scrolls only in a window smaller than what the cards cannot do without.
    auto* scroll = new ui::ScrollPane(*theme_, workspace_grid, Qt::Vertical | Qt::Horizontal, parent);
    scroll->setObjectName(QStringLiteral("workspace_scroll"));
    parent->layout()->addWidget(scroll);
    // Connected after the panels are in place, so a need_changed sent while they are being added
    // does not reach the window's size.
    connect(workspace_grid, &ui::WorkspaceGrid::need_changed, this, &ModernDesignInstaller::grow_window_to_need);
}

// Reads the header, the workspace and the status bar without null checks, so it may be called only
// once create_modern_interface() has built them.
QSize ModernDesignInstaller::window_need() const {
    const QMargins margins = content_area_->layout()->contentsMargins();
    const QSize grid = workspace_grid->need();
    // The bars have fixed heights, which their hints need not know.
    auto height_of = [](const QWidget* bar) { return std::max(bar->sizeHint().height(), bar->minimumHeight()); };
    // The header: its title block, the status and the segments side by side.
    const int header = ui::header_needed_width(header_frame->layout()->contentsMargins().left() + header_left_section->sizeHint().width(),
                                               header_status_container->sizeHint(), header_segment_container->size(), ui_scale,
                                               margins.right());
    // The width is the larger of the header's and the grid's with its margins; the heights add up.
    // With margins of 20, a grid of 1000 x 600 and bars of 60 and 30, the need is at least 1040
    // wide and 60 + 20 + 600 + 20 + 30 = 730 high.
    return {std::max(header, grid.width() + margins.left() + margins.right()),
            height_of(header_frame) + margins.top() + grid.height() + margins.bottom() + height_of(status_bar)};
}

// Returns the frame, which goes into the grid, and the body, which takes the panel's own widgets.
// The app and version panels cast the body's layout to QVBoxLayout without a check, so its type
// must not change here alone.
ModernDesignInstaller::Card ModernDesignInstaller::create_card_with_header(QWidget* parent, const QString& title,
                                                                        const QString& accent_role) {
    QFrame* card = ui::create_card_frame(*theme_, parent);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 10, 15, 10);
    layout->setSpacing(5);
    layout->addWidget(ui::create_panel_header(*theme_, card, title, theme_->hex(accent_role)));
    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("panel_body"));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    // The stretch goes to the body, so the title row keeps its height when the card grows.
    layout->addWidget(body, 1);
    return {card, body};
}

void ModernDesignInstaller::create_app_panel(QWidget* parent) {
    const Card card = create_card_with_header(parent, tr("应用列表"), QStringLiteral("bg_accent"));
    cards_[0] = card.frame;
    auto* body = static_cast<QVBoxLayout*>(card.body->layout());
    body->addWidget(create_app_filter(card.body));
    body->addSpacing(8);
    app_tree = create_modern_app_treeview(card.body);
    app_tree->set_no_match_text(tr("没有匹配的应用"));
    body->addWidget(app_tree->container());
    // One of two ways into on_app_select(). The other is app_select_timer_, for a selection that
    // the filter moved.
    connect(app_tree, &QTreeWidget::itemSelectionChanged, this, [this] { on_app_select(); });
}

void ModernDesignInstaller::create_version_panel(QWidget* parent) {
    const Card card = create_card_with_header(parent, tr("版本列表"), QStringLiteral("bg_success"));
    cards_[1] = card.frame;
    auto* body = static_cast<QVBoxLayout*>(card.body->layout());
    body->addWidget(create_version_filter(card.body));
    body->addSpacing(8);
    version_tree = create_modern_treeview(card.body);
    version_tree->set_no_match_text(tr("没有匹配的版本"));
    // The table is the only item here with a stretch factor; the filter above and the rows below
    // keep to their own heights.
    body->addWidget(version_tree->container(), 1);
    // What the devices hold of the selected app, and what a tester does next with it. They take
    // their room from the table, so the panels and the console keep theirs.
    create_installed_line(card.body);
    create_tool_buttons(card.body);
    connect(version_tree, &QTreeWidget::itemSelectionChanged, this, [this] { on_version_select(); });
}

void ModernDesignInstaller::create_control_panel(QWidget* parent) {
    const Card card = create_card_with_header(parent, tr("版本详情"), QStringLiteral("bg_warning"));
    cards_[2] = card.frame;
    control_panel_frame = card.frame;
    // The details and the buttons scroll in a panel too low for them, rather than squeeze.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("control_panel_content"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);
    control_scroll_ = new ui::ScrollPane(*theme_, content, Qt::Vertical, card.body);
    card.body->layout()->addWidget(control_scroll_);
    control_panel_content = content;
    // Comes after control_panel_content is set. The panel has no final geometry until its layouts
    // have run, so the alignment is scheduled rather than done here.
    schedule_header_segment_align();
    // This call and the next cast content's layout to QVBoxLayout and append to it, so the layout
    // must already be set, and their order is the order on screen.
    create_app_info_section(content);
    create_action_buttons(content);
    // Added last, so the details and buttons stay together at the top and spare height gathers
    // below them.
    content_layout->addStretch(1);
}

void ModernDesignInstaller::create_app_info_section(QWidget* parent) {
    auto* frame = new ui::PanelFrame(theme_->color(QStringLiteral("bg_card")), theme_->color(QStringLiteral("bg_card")), parent);
    frame->setObjectName(QStringLiteral("detail_pane"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    ui::ModernText text = ui::create_modern_text(*theme_, frame, 6);
    text.text->setObjectName(QStringLiteral("app_info_text"));
    // Six lines, never more; in a panel too low for all of its controls, down to three (the
    // text scrolls) before the buttons have to be scrolled to.
    text.container->setMinimumHeight(ui::text_area_height(text.text, 3));
    // The size hint serves as the ceiling, so the box does not grow past its text even when the
    // panel has height to spare.
    text.container->setMaximumHeight(text.text->sizeHint().height());
    layout->addWidget(text.container);
    app_info_text = text.text;
    auto* body_layout = static_cast<QVBoxLayout*>(parent->layout());
    body_layout->addWidget(frame);
    body_layout->addSpacing(8);
}

void ModernDesignInstaller::create_action_buttons(QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("action_buttons"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Shown only while two or more devices are attached; a hidden item takes no room or spacing.
    device_selector = new ui::DeviceSelector(*theme_, [this](const QString& key) { select_device(key); }, frame);
    device_selector->setVisible(false);
    layout->addWidget(device_selector);
    install_button = create_modern_button(frame, tr("🚀 安装选中版本"), [this] { install_selected_version(); },
                                          theme_->hex(QStringLiteral("bg_success")), QStringLiteral("#0E7C4A"));
    install_button->setObjectName(QStringLiteral("install_button"));
    layout->addWidget(install_button);
    install_all_button = create_modern_button(frame, tr("📲 安装到全部设备"), [this] { install_selected_version_on_all_devices(); },
                                              theme_->hex(QStringLiteral("bg_accent")), theme_->hex(QStringLiteral("hover")));
    install_all_button->setObjectName(QStringLiteral("install_all_button"));
    install_all_button->setVisible(false);
    layout->addWidget(install_all_button);
    auto* row = new QWidget(frame);
    auto* row_layout = new QVBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 8);
    uninstall_button = create_modern_button(row, tr("🗑️ 卸载"), [this] { uninstall_current_app(); },
                                            theme_->hex(QStringLiteral("bg_danger")), QStringLiteral("#A8193F"));
    uninstall_button->setObjectName(QStringLiteral("uninstall_button"));
    row_layout->addWidget(uninstall_button);
    // A quiet link-like button: connecting a device by address is occasional.
    connect_device_button = new QPushButton(tr("🔗 连接网络设备"), row);
    connect_device_button->setObjectName(QStringLiteral("connect_device_button"));
    connect_device_button->setCursor(Qt::PointingHandCursor);
    connect_device_button->setFont(theme_->font(QStringLiteral("small")));
    // Focus shares the hover colour, so someone using the keyboard can see that Tab has reached
    // the button.
    connect_device_button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 0; padding: 4px 0; text-align: left; }"
                                                        "QPushButton:hover, QPushButton:focus { color: %2; }")
                                             .arg(theme_->hex(QStringLiteral("text_secondary")), theme_->hex(QStringLiteral("text_primary"))));
    connect(connect_device_button, &QPushButton::clicked, this, [this] { connect_network_device(); });
    row_layout->addSpacing(6);
    row_layout->addWidget(connect_device_button);
    // As quiet: packages from this computer can also be dropped anywhere on the window.
    local_install_button = new QPushButton(tr("📂 安装本地包…"), row);
    local_install_button->setObjectName(QStringLiteral("local_install_button"));
    local_install_button->setCursor(Qt::PointingHandCursor);
    // Font and style sheet are copied from the button above, which must be styled first; a change
    // there reaches both.
    local_install_button->setFont(connect_device_button->font());
    local_install_button->setStyleSheet(connect_device_button->styleSheet());
    local_install_button->setToolTip(tr("也可以把 .hap/.hsp 文件或所在文件夹拖到窗口上"));
    connect(local_install_button, &QPushButton::clicked, this, [this] { choose_local_packages(); });
    row_layout->addWidget(local_install_button);
    // Qt delivers drags only to widgets that accept drops. take_package_drop() then decides
    // whether an event is for the installer or is left to its widget.
    root->setAcceptDrops(true);
    layout->addWidget(row);
    // The buttons never give up height: the panel's spare height under them takes the progress
    // row of a running job, and where there is too little, the workspace's upper row grows to
    // the panel's minimum (WorkspaceGrid).
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* body = static_cast<QVBoxLayout*>(parent->layout());
    body->addWidget(frame);
    // Shown while a job runs.
    job_progress = new ui::JobProgress(*theme_, [this] { cancel_install(); }, parent);
    job_progress->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The row sits below the buttons in the scrolled content, as a sibling of their frame, so
    // showing or hiding it leaves the frame's own fixed height alone.
    body->addWidget(job_progress);
    // control_scroll_ starts out null and create_control_panel() sets it before calling this
    // method. In a low panel the progress row could lie outside the visible part, which is why the
    // pane is told about it.
    if (control_scroll_) control_scroll_->keep_in_view(job_progress);
}

void ModernDesignInstaller::create_console_panel(QWidget* parent) {
    const Card card = create_card_with_header(parent, tr("💻 控制台输出"), QStringLiteral("bg_danger"));
    console = new ui::ConsoleView(*theme_, is_macos(), [this] { clear_log(); }, [this] { save_log(); }, card.body);
    card.body->layout()->addWidget(console);
    // The console's filter at the right of its title: no line of the console goes to it.
    if (auto* title_row = card.frame->findChild<QWidget*>(QStringLiteral("title_row"))) {
        // The row is found by its object name; without a match the filter bar is not placed here.
        // The cast needs that row to have a QHBoxLayout.
        auto* row = static_cast<QHBoxLayout*>(title_row->layout());
        row->addStretch(1);
        row->addWidget(console->filter_bar(), 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    log_text = console->text();
    cards_[3] = card.frame;
}

// --- console ------------------------------------------------------------------------------

void ModernDesignInstaller::log(const QString& message) {
    // Touches widgets directly, so it must run on the UI thread; a worker has to hand its lines
    // over, for example through run_on_ui_thread(). The console gets the line with its time stamp,
    // the status bar the bare message.
    console->append_line(QString(u'[' + log_stamp_.now() + QLatin1String("] ") + message));
    status_bar->set_message(message);
    // Before the first show there is nothing on screen to repaint, and the window's first ordinary
    // paint covers what was logged until then.
    if (root->window_visible) log_flusher_->request();
}

void ModernDesignInstaller::log_lines(const QStringList& messages) {
    // constLast() below needs at least one element, so an empty batch ends here and leaves the
    // status bar as it was.
    if (messages.isEmpty()) return;
    // Read once, so every line of the batch carries the same time.
    const QString prefix = u'[' + log_stamp_.now() + QLatin1String("] ");
    QString line;
    for (const QString& message : messages) {
        line.resize(0);  // keeps its capacity: one buffer for the whole batch
        line.append(prefix).append(message);
        console->append_line(line);
    }
    // Only the last message is set, which is what separate log() calls would have left there.
    status_bar->set_message(messages.constLast());
    if (root->window_visible) log_flusher_->request();
}

void ModernDesignInstaller::flush_log() {
    // The text is synced first so that the flush paints the newest lines. Both null checks let
    // this be called before the widgets exist.
    if (console) console->sync();
    if (log_flusher_) log_flusher_->flush();
}

void ModernDesignInstaller::clear_log() {
    console->clear();
    // Logged after the clearing, so this line stays as the first one of the emptied console.
    log(QStringLiteral(" Console cleared"));
}

void ModernDesignInstaller::save_log() {
    QString filename;
    if (save_log_chooser) {
        filename = save_log_chooser();
    } else {
        QFileDialog chooser(root);
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setNameFilters({tr("日志文件 (*.log)"), tr("文本文件 (*.txt)"),
                                tr("所有文件 (*.*)")});
        // Qt adds this when the typed name has no suffix: "run" becomes "run.log", while "run.txt"
        // stays as it is.
        chooser.setDefaultSuffix(QStringLiteral("log"));
        if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
            filename = chooser.selectedFiles().constFirst();
        }
    }
    if (filename.isEmpty()) return;

    // Fixed for each platform at compile time. The file is opened without QIODevice::Text, so Qt
    // converts no line ends and save_to() alone decides them.
    constexpr bool crlf = platform::saved_text_uses_crlf();
    QFile file(filename);
    QString error;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
    } else {
        if (!console->save_to(file, crlf)) error = file.errorString();
        file.close();
        // Buffered data may reach the disk only in close(), so a full disk can show up here first.
        // An error already noted is kept, being nearer the cause.
        if (error.isEmpty() && file.error() != QFileDevice::NoError) error = file.errorString();
    }
    if (!error.isEmpty()) {
        log(tr("❌ 保存失败: %1").arg(error));
        show_error(tr("错误"), tr("日志保存失败: %1").arg(error));
        return;
    }
    // Qt keeps paths with forward slashes; on Windows this shows them with backslashes, as users
    // know them.
    log(tr("💾 日志已保存: %1").arg(QDir::toNativeSeparators(filename)));
    _show_modal_dialog(tr("成功"), tr("日志保存成功"), QStringLiteral("info"),
                       {{tr("确定"), true}});
}

void ModernDesignInstaller::update_time() { status_bar->update_time(); }

// --- dialogs ------------------------------------------------------------------------------

std::optional<bool> ModernDesignInstaller::_show_modal_dialog(const QString& title, const QString& message,
                                                              const QString& variant,
                                                              const QList<ui::DialogButton>& buttons) {
    // The dialog holds up the caller until it is answered, so lines still waiting for a frame are
    // painted first. Otherwise the console behind it could lack the very line that explains the
    // message.
    flush_log();
    return ui::show_modal_dialog(root, *theme_, title, message, variant, buttons);
}

void ModernDesignInstaller::show_error(const QString& title, const QString& message) {
    // The dialog has a single button, so its answer is dropped; show_warning() differs only in the
    // variant.
    _show_modal_dialog(title, message, QStringLiteral("error"), {{tr("确定"), true}});
}

void ModernDesignInstaller::show_warning(const QString& title, const QString& message) {
    _show_modal_dialog(title, message, QStringLiteral("warning"), {{tr("确定"), true}});
}

// A dialog that gives no value counts as no, so a caller goes ahead only after an explicit yes.
bool ModernDesignInstaller::ask_yesno(const QString& title, const QString& message) {
    return _show_modal_dialog(title, message, QStringLiteral("question"),
                              {{tr("否"), false}, {tr("是"), true}})
        .value_or(false);
}

void ModernDesignInstaller::center_window(QWidget* window, int width, int height) {
    ui::center_window(window, root, width, height);
}

}  // namespace quillfern
