/*
 * Works out the header's layout and draws its logo, segmented control, eliding label and status
 * disc. The geometry functions take and return plain numbers and touch no widget.
 * load_round_logo() runs either on a worker through PendingLogo::start() or directly in
 * LogoWidget::draw_from(); a null result makes the widget paint the fallback. SegmentedControl
 * tracks the pointer and the keyboard separately, and its painting puts the pointer first.
 */
#include "ui/header_bar.h"

#include "common/numbers.h"
#include "ui/lanczos.h"
#include "ui/theme.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace quillfern::ui {

HeaderGeometry header_geometry(double ui_scale) {
    HeaderGeometry g;
    g.height = round_half_even(70 * ui_scale);
    g.logo = round_half_even(40 * ui_scale);
    g.segment_width = round_half_even(240 * ui_scale);
    g.segment_height = round_half_even(32 * ui_scale);
    // The radius does not shrink below 8: at a scale of 0.5, 12 * 0.5 = 6 becomes 8.
    g.radius = std::max(8, round_half_even(12 * ui_scale));
    g.half_height = floor_div(g.segment_height, 2);
    g.right_offset = round_half_even(2 * ui_scale);
    g.title_gap = round_half_even(12 * ui_scale);
    return g;
}

HeaderAlignment compute_header_alignment(const HeaderAlignmentInput& in) {
    const int right_offset = round_half_even(2 * in.ui_scale);
    // Both edges are screen positions, so their difference is in header coordinates. With the
    // panel's right edge at 980, the header at 0, a 240 px control and scale 1, x is 980 - 240 + 2
    // = 742.
    int x = in.control_right - in.header_left - in.segment.width() + right_offset;
    // A control panel scrolled past the header's edge (a window narrower than the workspace):
    // the segments stay whole in the header, where the panel's edge would be (20 px in).
    if (in.header_width > 0) x = std::min(x, in.header_width - 20 - in.segment.width() + right_offset);
    int left_limit = 0;
    if (in.left_section_right) left_limit = *in.left_section_right - in.header_left + round_half_even(12 * in.ui_scale);
    // The status sits 14 px left of the segments unless the title block is in the way. With x =
    // 742 and a 150 px status it starts at 742 - 14 - 150 = 578. A title ending at 600 moves it to
    // 612, and its width below drops to 742 - 14 - 612 = 116.
    const int status_x = std::max(left_limit, x - 14 - in.status.width());
    const int segment_y = std::max(0, static_cast<int>((in.header_height - in.segment.height()) / 2.0));
    const int status_y = std::max(0, static_cast<int>((in.header_height - in.status.height()) / 2.0));
    // Pushed right by the title block, the status gives way before it would cover the segments.
    const int status_width = std::max(0, std::min(in.status.width(), x - 14 - status_x));
    return {{x, segment_y}, {status_x, status_y}, status_width};
}

// Adds up the same gaps as compute_header_alignment(), so change both together. A title ending at
// 300, a 150 px status, a 240 px control, a margin of 20 and scale 1 need 300 + 12 + 150 + 14 +
// 240 - 2 + 20 = 734; at that width the status starts at 312, exactly at the title's limit.
int header_needed_width(int left_section_right, QSize status, QSize segment, double ui_scale, int right_margin) {
    return left_section_right + round_half_even(12 * ui_scale) + status.width() + 14 + segment.width() -
           round_half_even(2 * ui_scale) + right_margin;
}

// The disc is the largest centred square less a margin of at least 2 px. For 40 x 40 the margin is
// 2 and the disc runs from 2 to 38; the diamond then spans 11 to 29 across and 8 to 32 down, so it
// is taller than wide.
FallbackLogo fallback_logo_geometry(int width, int height) {
    const int size = std::min(width, height);
    const int m = std::max(2, round_half_even(size * 0.05));
    const int x0 = static_cast<int>((width - size) / 2.0) + m;
    const int y0 = static_cast<int>((height - size) / 2.0) + m;
    const int x1 = x0 + size - 2 * m;
    const int y1 = y0 + size - 2 * m;
    const int cx = static_cast<int>((x0 + x1) / 2.0);
    const int cy = static_cast<int>((y0 + y1) / 2.0);
    const int top = round_half_even(y0 + (y1 - y0) * 0.18);
    const int bottom = round_half_even(y0 + (y1 - y0) * 0.82);
    const int left = round_half_even(x0 + (x1 - x0) * 0.24);
    const int right = round_half_even(x0 + (x1 - x0) * 0.76);
    return {QRect(QPoint(x0, y0), QPoint(x1, y1)), {QPoint(cx, top), QPoint(left, cy), QPoint(cx, bottom), QPoint(right, cy)}};
}

// --- logo ---------------------------------------------------------------------------------

namespace {

// The icon's largest image. Sizes come from the icon's directory, so only that one is decoded;
// an entry whose size cannot be told is decoded to find out.
QImage largest_image(const QString& ico_path) {
    QImageReader reader(ico_path);
    int best = -1;
    qint64 best_area = 0;
    QImage decoded;
    // A reader that reports no image count still gets one attempt at the first image, which needs
    // no jump.
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QSize size = reader.size();
        QImage candidate;
        if (!size.isValid()) {
            candidate = reader.read();
            size = candidate.size();
        }
        const qint64 area = qint64(size.width()) * size.height();
        // The strict comparison keeps the first of equally large images. Storing the candidate
        // also drops an earlier decoded image when the new best is known by size alone.
        if (size.isValid() && area > best_area) {
            best = i;
            best_area = area;
            decoded = candidate;
        }
    }
    // Returns early with a null image when nothing was usable, or with the best image if finding
    // its size already decoded it. Otherwise a fresh reader decodes it, as this one has moved on
    // through the file.
    if (best < 0 || !decoded.isNull()) return decoded;
    QImageReader chosen(ico_path);
    if (best > 0 && !chosen.jumpToImage(best)) return {};
    return chosen.read();
}

}  // namespace

LogoWidget::LogoWidget(const Theme& theme, int size, QWidget* parent)
    : QWidget(parent),
      background_(theme.color(QStringLiteral("bg_secondary"))),
      accent_(theme.color(QStringLiteral("bg_accent"))) {
    setFixedSize(size, size);
}

QImage load_round_logo(const QString& ico_path, int width, int height) {
    if (!QFileInfo::exists(ico_path)) return {};
    const QImage largest = largest_image(ico_path);
    return largest.isNull() ? QImage() : make_round_logo(largest, width, height);
}

PendingLogo PendingLogo::start(const QString& ico_path, int size) {
    // The worker gets its own copies of the path and size, since it outlives this call. The shared
    // future can be copied and read more than once; letting go of its last copy waits for the
    // worker to finish.
    return {ico_path, size, std::async(std::launch::async, [ico_path, size] { return load_round_logo(ico_path, size, size); }).share()};
}

void LogoWidget::draw_from(const QString& ico_path, const PendingLogo* pending) {
    int w = width();
    int h = height();
    if (w <= 1 || h <= 1) w = h = 40;
    // The pending image counts only for the same file and the same square size. get() blocks until
    // the worker is done, so an early call waits instead of decoding the file twice.
    const bool preloaded = pending && pending->image.valid() && pending->ico_path == ico_path && pending->size == w && w == h;
    image_ = preloaded ? pending->image.get() : load_round_logo(ico_path, w, h);
    update();
}

void LogoWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    p.setRenderHint(QPainter::Antialiasing);
    if (!image_.isNull()) {
        const QPoint center(floor_div(width(), 2), floor_div(height(), 2));
        p.drawImage(center - QPoint(image_.width() / 2, image_.height() / 2), image_);
        return;
    }
    const FallbackLogo logo = fallback_logo_geometry(width(), height());
    p.setPen(Qt::NoPen);
    p.setBrush(accent_);
    const QRect& d = logo.disc;
    // The rectangle was built from its corners, so right() - left() is the true span, 36 for a 40
    // px logo; QRect::width() would give 37.
    p.drawEllipse(QRectF(d.left(), d.top(), d.right() - d.left(), d.bottom() - d.top()));
    p.setBrush(Qt::white);
    p.drawPolygon(logo.diamond.data(), 4);
}

// --- segmented control --------------------------------------------------------------------

SegmentedControl::SegmentedControl(const Theme& theme, const HeaderGeometry& geometry,
                                   std::array<QString, 3> labels,
                                   std::array<std::function<void()>, 3> commands, QWidget* parent)
    : QWidget(parent),
      geometry_(geometry),
      labels_(std::move(labels)),
      commands_(std::move(commands)),
      pill_(theme.color(QStringLiteral("bg_selection"))),
      hover_(theme.color(QStringLiteral("hover"))),
      text_(theme.color(QStringLiteral("text_primary"))) {
    setFixedSize(geometry.segment_width, geometry.segment_height);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, not by a click: a click runs its segment at once.
    setFocusPolicy(Qt::TabFocus);
    // The last segment takes the remainder of the division: a width of 250 gives the bounds 83,
    // 166 and 250.
    const int w1 = floor_div(geometry.segment_width, 3);
    bounds_ = {w1, 2 * w1, geometry.segment_width};
    font_ = Theme::make_font(Theme::ui_families(), theme.font(QStringLiteral("small")).pixelSize(), true);
}

int SegmentedControl::segment_at(int x) const {
    // Each bound belongs to the segment on its right: with bounds 80, 160 and 240, x = 80 is
    // segment 1 and x = 240 is outside.
    if (x < 0 || x >= bounds_[2]) return -1;
    return x < bounds_[0] ? 0 : (x < bounds_[1] ? 1 : 2);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QColor());
    const int W = geometry_.segment_width;
    const int Hs = geometry_.segment_height;
    const int r = geometry_.radius;
    const int hr = geometry_.half_height;
    const auto [x1, x2, x3] = bounds_;
    p.setPen(Qt::NoPen);
    p.setBrush(pill_);
    p.drawEllipse(QRectF(0, 0, 2 * r, Hs));
    p.drawEllipse(QRectF(W - 2 * r, 0, 2 * r, Hs));
    p.drawRect(QRectF(r, 0, W - 2 * r, Hs));

    // The end segments join an ellipse to a rectangle to round their outer side. At scale 1 the
    // first is an ellipse from 0 to 32 and a rectangle from 16 to 80.
    p.setBrush(hover_);
    // The pointer's segment, else the keyboard's while focused.
    switch (highlighted_ >= 0 ? highlighted_ : (hasFocus() && keyboard_focus_ ? focus_segment_ : -1)) {
        case 0:
            p.drawEllipse(QRectF(0, 0, 2 * hr, Hs));
            p.drawRect(QRectF(hr, 0, x1 - hr, Hs));
            break;
        case 1: p.drawRect(QRectF(x1, 0, x2 - x1, Hs)); break;
        case 2:
            p.drawEllipse(QRectF(x3 - 2 * hr, 0, 2 * hr, Hs));
            p.drawRect(QRectF(x2, 0, x3 - hr - x2, Hs));
            break;
        default: break;
    }

    p.setFont(font_);
    p.setPen(text_);
    const int lefts[3] = {0, x1, x2};
    const int rights[3] = {x1, x2, x3};
    for (int i = 0; i < 3; ++i) {
        const QRectF cell(lefts[i], 0, rights[i] - lefts[i], Hs);
        p.drawText(cell, Qt::AlignCenter, labels_[static_cast<size_t>(i)]);
    }
    // Without antialiasing the 1 px dividers stay sharp; drawn last, they remain visible over a
    // highlight.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(QStringLiteral("#4B5258")), 1));
    p.drawLine(x1, 5, x1, Hs - 5);
    p.drawLine(x2, 5, x2, Hs - 5);
}

bool SegmentedControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int segment = segment_at(help->pos().x());
        const QString tip = segment >= 0 ? tool_tips_[static_cast<size_t>(segment)] : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            const int left = segment == 0 ? 0 : bounds_[static_cast<size_t>(segment - 1)];
            // The rectangle limits the tip to its segment, so moving into the next one hides it.
            QToolTip::showText(help->globalPos(), tip, this,
                               QRect(left, 0, bounds_[static_cast<size_t>(segment)] - left, height()));
        }
        return true;
    }
    return QWidget::event(event);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // The arrows stop at the ends instead of wrapping, and they turn the keyboard mark on even
        // if a Tab did not bring the focus.
        case Qt::Key_Left: focus_segment_ = std::max(0, focus_segment_ - 1); keyboard_focus_ = true; break;
        case Qt::Key_Right: focus_segment_ = std::min(2, focus_segment_ + 1); keyboard_focus_ = true; break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (commands_[static_cast<size_t>(focus_segment_)]) commands_[static_cast<size_t>(focus_segment_)]();
            return;
        default: QWidget::keyPressEvent(event); return;
    }
    update();
}

void SegmentedControl::focusInEvent(QFocusEvent* event) {
    // Shift+Tab arrives at the last segment, Tab at the first.
    focus_segment_ = event->reason() == Qt::BacktabFocusReason ? 2 : 0;
    // Focus gained for another reason, such as the window becoming active, starts at the first
    // segment unmarked until an arrow key is pressed.
    keyboard_focus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void SegmentedControl::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void SegmentedControl::mouseMoveEvent(QMouseEvent* event) {
    const int segment = segment_at(static_cast<int>(event->position().x()));
    if (segment != pointer_segment_) {
        // Entering a segment shows its own highlight (and only that one).
        pointer_segment_ = segment;
        highlighted_ = segment;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    // The window drag sees this press too (it watches the whole window), so a drag may start here.
    if (event->button() != Qt::LeftButton) return;
    const int segment = segment_at(static_cast<int>(event->position().x()));
    if (segment >= 0 && commands_[static_cast<size_t>(segment)]) commands_[static_cast<size_t>(segment)]();
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // pointer_segment_ stays as it is, so moving on within the same segment does not bring the
    // highlight back; entering another segment or leaving and returning does.
    highlighted_ = -1;
    update();
}

void SegmentedControl::leaveEvent(QEvent* event) {
    pointer_segment_ = -1;
    highlighted_ = -1;
    update();
    QWidget::leaveEvent(event);
}

// --- eliding label -------------------------------------------------------------------------

QSize ElidingLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    // QLabel asks for room for its whole text; a minimum of one "…" lets a layout squeeze the
    // label until it elides.
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("…"))));
    return size;
}

bool ElidingLabel::elided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

bool ElidingLabel::event(QEvent* event) {
    // A tooltip set explicitly takes precedence and is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (elided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect box = contentsRect();
    // Drawing through the style with the label's own palette, role and enabled state keeps the
    // shortened text looking like the full one.
    style()->drawItemText(&painter, box, static_cast<int>(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, box.width()), foregroundRole());
}

// --- status indicator ---------------------------------------------------------------------

StatusIndicator::StatusIndicator(const Theme& theme, QWidget* parent)
    : QWidget(parent),
      disc_(theme.color(QStringLiteral("bg_warning"))),
      background_(theme.color(QStringLiteral("bg_secondary"))) {
    setFixedSize(12, 12);
}

void StatusIndicator::set_disc(const QColor& color) {
    disc_ = color;
    update();
}

void StatusIndicator::set_background(const QColor& color) {
    background_ = color;
    update();
}

void StatusIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(disc_);
    // The disc leaves a 1 px rim in the 12 px widget for its smoothed edge, which blends into
    // background_.
    p.drawEllipse(QRectF(1, 1, 10, 10));
}

}  // namespace quillfern::ui
