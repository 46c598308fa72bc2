// The controller's header bar, window drag, list views, toast and install spinner.
#include "app/modern_design_installer.h"

#include "ui/header_bar.h"
#include "ui/install_spinner.h"
#include "ui/list_views.h"
#include "ui/toast.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace quillfern {
namespace {

// Restarting the timer on each change folds a burst into one pass: ten resize events 5 ms apart
// lead to a single alignment, 30 ms after the last.
constexpr int kAlignDebounceMs = 30;
constexpr int kPulseMs = 500;

// The widget's top left corner on the screen. The header, its groups and the control panel have
// different parents, so their positions can be compared only in screen coordinates.
QPoint screen_pos(const QWidget* widget) { return widget->mapToGlobal(QPoint(0, 0)); }

}  // namespace

// --- header bar ---------------------------------------------------------------------------

void ModernDesignInstaller::create_header_bar() {
    const ui::HeaderGeometry g = ui::header_geometry(ui_scale);
    auto* header = new QFrame(main_frame);
    header->setObjectName(QStringLiteral("header_frame"));
    header->setFixedHeight(g.height);
    ui::fill_background(header, theme_->color(QStringLiteral("bg_secondary")));
    header_frame = header;

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    auto* left = new QWidget(header);
    left->setObjectName(QStringLiteral("header_left_section"));
    auto* left_layout = new QHBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(15);
    header_logo = new ui::LogoWidget(*theme_, g.logo, left);
    header_logo->setObjectName(QStringLiteral("header_logo"));
    auto* title = new QLabel(QStringLiteral("Quillfern"), left);
    title->setObjectName(QStringLiteral("header_title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(theme_->font(QStringLiteral("title")));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme_->hex(QStringLiteral("text_primary"))));
    left_layout->addWidget(header_logo, 0, Qt::AlignLeft | Qt::AlignVCenter);
    left_layout->addWidget(title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(left, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(1);
    header_left_section = left;
    draw_modern_icon(header_logo);

    // The two groups are placed by hand, off screen until the first alignment pass.
    auto* segments_box = new QWidget(header);
    segments_box->setObjectName(QStringLiteral("header_segment_container"));
    // Labels and actions are matched by position, so the two lists must keep the same order and
    // length.
    header_segments = new ui::SegmentedControl(
        *theme_, g, {tr("设备ID"), tr("刷新"), tr("设置")},
        {[this] { get_device_udid(); }, [this] { refresh_all(); }, [this] { configure_server(); }}, segments_box);
    header_segments->setObjectName(QStringLiteral("header_segments"));
    segments_box->setFixedSize(header_segments->size());
    // Centred vertically, and never above the header: a height of 60 with segments of 32 gives 14,
    // while a negative result becomes 0.
    segments_box->move(-1000, std::max(0, static_cast<int>((g.height - g.segment_height) / 2.0)));
    header_segment_container = segments_box;

    auto* status_box = new QWidget(header);
    status_box->setObjectName(QStringLiteral("header_status_container"));
    auto* status_layout = new QHBoxLayout(status_box);
    status_layout->setContentsMargins(0, 0, 0, 0);
    status_layout->setSpacing(10);
    status_indicator = new ui::StatusIndicator(*theme_, status_box);
    // As wide as its text, unless the header is too narrow (align_header_segment).
    status_text = new ui::ElidingLabel(tr("连接检测中..."), status_box);
    status_text->setObjectName(QStringLiteral("status_text"));
    status_text->setTextFormat(Qt::PlainText);
    status_text->setFont(theme_->font(QStringLiteral("body")));
    status_text->setStyleSheet(QStringLiteral("color: %1;").arg(theme_->hex(QStringLiteral("text_secondary"))));
    status_layout->addWidget(status_indicator, 0, Qt::AlignVCenter);
    status_layout->addWidget(status_text, 0, Qt::AlignVCenter);
    // The 24 is a provisional height for the first placing; align_header_segment later sets the
    // box from its real size hint.
    status_box->move(-1000, std::max(0, static_cast<int>((g.height - 24) / 2.0)));
    header_status_container = status_box;
    update_status_indicator(QStringLiteral("warning"));

    header_align_timer_.setSingleShot(true);
    header_align_timer_.setInterval(kAlignDebounceMs);
    connect(&header_align_timer_, &QTimer::timeout, this, &ModernDesignInstaller::align_header_segment);
    // Size and position changes anywhere in the main window re-align the header.
    qApp->installEventFilter(this);
    schedule_header_segment_align();
}

void ModernDesignInstaller::schedule_header_segment_align() { header_align_timer_.start(); }

// Places the segments and the status by the right edge of the control panel. It collects sizes and
// screen positions, lets compute_header_alignment work out the layout and applies the result. A
// missing widget ends the pass, while one that is not visible yet schedules another, so the header
// is tried again every 30 ms until the window is up.
void ModernDesignInstaller::align_header_segment() {
    header_align_timer_.stop();
    if (!header_frame || !header_segment_container || !control_panel_content || !header_status_container) return;
    if (!header_frame->isVisible() || !control_panel_content->isVisible() || !root->is_mapped()) {
        schedule_header_segment_align();
        return;
    }
    ++header_align_passes_;
    const QWidget* reference = control_panel_frame ? static_cast<QWidget*>(control_panel_frame) : control_panel_content.data();
    // A widget that has not been laid out yet can report a width of 1 or less or a height of 0.
    // Its size hint stands in for that dimension.
    auto size_of = [](const QWidget* w) {
        QSize size = w->size();
        if (size.width() <= 1) size.setWidth(w->sizeHint().width());
        if (size.height() == 0) size.setHeight(w->sizeHint().height());
        return size;
    };
    ui::HeaderAlignmentInput in;
    in.control_right = screen_pos(reference).x() + reference->width();
    in.header_left = screen_pos(header_frame).x();
    in.header_height = header_frame->height();
    in.header_width = header_frame->width();
    in.segment = size_of(header_segment_container);
    // The hint is used and not the current size, because an earlier pass may have squeezed the
    // box. Measured by its width, it would never grow back when room returns.
    in.status = header_status_container->sizeHint();
    if (header_left_section && header_left_section->isVisible()) {
        in.left_section_right = screen_pos(header_left_section).x() + header_left_section->width();
    }
    in.ui_scale = ui_scale;
    const ui::HeaderAlignment placed = ui::compute_header_alignment(in);
    header_segment_container->move(placed.segment);
    // The placed width may be smaller than the hint; the label then shortens its text.
    header_status_container->setGeometry(QRect(placed.status, QSize(placed.status_width, in.status.height())));
    header_segment_container->raise();
    header_status_container->raise();
    // A longer status (more devices) may need a wider window than it opened at.
    grow_window_to_need();
}

void ModernDesignInstaller::draw_modern_icon(ui::LogoWidget* canvas) {
    canvas->draw_from(QDir(resource_dir()).filePath(QStringLiteral("logo.ico")), &environment_.header_logo);
}

// Any status other than success or danger is shown in the warning colour. Success also starts the
// pulse.
void ModernDesignInstaller::update_status_indicator(const QString& status) {
    if (!status_indicator) return;
    QString role = QStringLiteral("bg_warning");
    if (status == u"success") role = QStringLiteral("bg_success");
    if (status == u"danger") role = QStringLiteral("bg_danger");
    status_indicator->set_disc(theme_->color(role));
    if (status == u"success") create_pulse_animation();
}

// Lights the indicator's background for kPulseMs and then returns it to the header's own colour.
// The indicator must exist, which the caller has checked; the timer holds it by QPointer in case
// it is gone by then.
void ModernDesignInstaller::create_pulse_animation() {
    status_indicator->set_background(theme_->color(QStringLiteral("bg_success")));
    QPointer<ui::StatusIndicator> indicator = status_indicator;
    const QColor rest = theme_->color(QStringLiteral("bg_secondary"));
    QTimer::singleShot(kPulseMs, this, [indicator, rest] {
        if (indicator) indicator->set_background(rest);
    });
}

// --- window size --------------------------------------------------------------------------

void ModernDesignInstaller::grow_window_to_need() {
    // Only a window that still has the size the program gave it is grown. Once the user has
    // resized it, the sizes differ and it is left alone.
    if (!root->sized_by_program || root->size() != *root->sized_by_program) return;
    if (root->isMaximized() || root->isFullScreen() || root->isMinimized()) return;
    // Before the window is shown its frame is not known, so the plain size stands in and the extra
    // for borders comes out as zero.
    const QRect frame = root->isVisible() ? root->frameGeometry() : QRect(root->pos(), root->size());
    // The screen the window stands on (which the window's own record of it may lag behind).
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = root->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize extra = frame.size() - root->size();
    // Width and height are treated separately and never shrink. A 900x600 window that needs
    // 1000x580 becomes 1000x600, and the need is first cut to what fits the work area inside the
    // frame.
    const QSize grown = root->size().expandedTo(window_need().boundedTo(available.size() - extra));
    if (grown == root->size()) return;
    // Grown where it stands, moved only as far as keeps its frame on the work area.
    const QSize outer = grown + extra;
    // QRect's right() and bottom() are the last pixel inside, hence the + 1. On a work area from 0
    // to 1919, a frame 1000 wide at 1100 moves to 920. The outer max wins when the two limits
    // conflict, so the left and top edges stay in view.
    const QPoint at(std::max(available.left(), std::min(frame.left(), available.right() + 1 - outer.width())),
                    std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - outer.height())));
    // The new size is recorded as the program's own, so that a later pass may grow the window
    // again. The resize leads to another alignment, which finds nothing left to grow and stops
    // there.
    root->sized_by_program = grown;
    root->resize(grown);
    if (at != frame.topLeft()) root->move(at);
}

// --- window drag --------------------------------------------------------------------------

void ModernDesignInstaller::setup_window_drag() { drag_bound_ = true; }

// Installed on the application, so it sees the events of all its objects on the UI thread and
// sorts out the irrelevant ones early. Apart from package drops, which take_package_drop decides,
// it returns false, so the widgets still get their events.
bool ModernDesignInstaller::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave || type == QEvent::Drop) {
        return take_package_drop(watched, event);
    }
    // The status text changed: the header places it again, at its new width.
    if (type == QEvent::LayoutRequest && watched == header_status_container) {
        schedule_header_segment_align();
        return false;
    }
    if (type != QEvent::Resize && type != QEvent::Move && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Leaves out objects that are not widgets, and widgets in other windows such as dialogs.
    if (!widget || widget->window() != root) return false;
    if (type == QEvent::Resize || type == QEvent::Move) {
        // The alignment's own moves arrive here too and cause one more pass. A pass that changes
        // no geometry sends no such events, so the passes come to rest.
        schedule_header_segment_align();
        return false;
    }
    if (!drag_bound_) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // An event not taken by a widget travels on to its parents; only its first stop counts.
    const std::pair<int, quint64> stamp{type, mouse->timestamp()};
    if (stamp == last_mouse_event_) return false;
    last_mouse_event_ = stamp;
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        bool in_header = false;
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (w == header_frame) {
                in_header = true;
                break;
            }
        }
        // Set on each left press, also to false, so a press outside the header ends a drag whose
        // release was never seen here.
        _window_drag_active = in_header;
        if (in_header) {
            drag_start_x = static_cast<int>(mouse->position().x());
            drag_start_y = static_cast<int>(mouse->position().y());
            drag_pointer_origin_ = mouse->globalPosition().toPoint();
            drag_window_origin_ = root->pos();
        }
    } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
        // The window follows the pointer's displacement since the press, measured on the screen so
        // that the moving window does not feed back into the measurement.
        if (_window_drag_active) root->move(drag_window_origin_ + (mouse->globalPosition().toPoint() - drag_pointer_origin_));
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        _window_drag_active = false;
    }
    return false;
}

// --- list views ---------------------------------------------------------------------------

ui::AppListView* ModernDesignInstaller::create_modern_app_treeview(QWidget* parent) {
    return new ui::AppListView(*theme_, parent);
}

ui::VersionTableView* ModernDesignInstaller::create_modern_treeview(QWidget* parent) {
    auto* table = new ui::VersionTableView(*theme_, parent);
    table->on_near_end = [this] { _on_version_tree_scroll(); };
    return table;
}

// --- toast --------------------------------------------------------------------------------

void ModernDesignInstaller::show_toast(const QString& message, std::function<void()> on_click) {
    // A scale of zero or less counts as 1.0, so the toast never gets an empty or negative geometry
    // from it.
    ui::ToastGeometry geometry = ui::toast_geometry(ui_scale > 0 ? ui_scale : 1.0);
    if (!_toast_window) _toast_window = new ui::Toast(*theme_, geometry, root);
    // A clickable notice takes its geometry from its message, and this must come before the
    // position is worked out from that geometry.
    if (on_click) geometry = _toast_window->notice_geometry(message, geometry);
    std::optional<QRect> header;
    // A header without height is passed on as no header at all.
    if (header_frame && header_frame->height() > 0) {
        header = QRect(screen_pos(header_frame), header_frame->size());
    }
    const QPoint position = ui::toast_position(QRect(screen_pos(root), root->size()), header, geometry);
    if (on_click) {
        // on_click is moved from here, so the tests of it above have to come first.
        _toast_window->show_notice(message, position, geometry, std::move(on_click));
    } else {
        _toast_window->show_message(message, position, geometry);
    }
}

// --- spinner ------------------------------------------------------------------------------

void ModernDesignInstaller::_install_spinner_start(const QString& base_text) {
    if (!install_button) return;
    // Made at the first start and kept for later ones. Stopping before any start finds no spinner
    // and does nothing.
    if (!spinner_) spinner_ = new ui::InstallSpinner(install_button, this);
    spinner_->start(base_text);
}

void ModernDesignInstaller::_install_spinner_stop() {
    if (spinner_) spinner_->stop();
}

}  // namespace quillfern
