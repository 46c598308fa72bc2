#include "ui/toast.h"

#include "common/numbers.h"
#include "ui/theme.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace quillfern::ui {

ToastGeometry toast_geometry(double ui_scale) {
    return {std::max(180, round_half_even(180 * ui_scale)), std::max(36, round_half_even(36 * ui_scale)),
            std::max(18, round_half_even(18 * ui_scale))};
}

QPainterPath toast_shape(const ToastGeometry& g) {
    const double x1 = 0, y1 = 0, x2 = g.width, y2 = g.height, R = g.radius;
    const std::array<QPointF, 12> points = {
        QPointF(x1 + R, y1), QPointF(x2 - R, y1), QPointF(x2, y1),     QPointF(x2, y1 + R),
        QPointF(x2, y2 - R), QPointF(x2, y2),     QPointF(x2 - R, y2), QPointF(x1 + R, y2),
        QPointF(x1, y2),     QPointF(x1, y2 - R), QPointF(x1, y1 + R), QPointF(x1, y1)};
    auto mid = [](QPointF a, QPointF b) { return (a + b) / 2.0; };
    const size_t n = points.size();
    QPainterPath path;
    path.moveTo(mid(points[n - 1], points[0]));
    for (size_t i = 0; i < n; ++i) {
        path.quadTo(points[i], mid(points[i], points[(i + 1) % n]));
    }
    path.closeSubpath();
    return path;
}

QPoint toast_position(const QRect& main, std::optional<QRect> header, const ToastGeometry& g) {
    const int x = main.x() + floor_div(main.width(), 2) - floor_div(g.width, 2);
    int y = main.y() + floor_div(main.height(), 2) - floor_div(g.height, 2);
    if (header && header->height() > 0) y = header->y() + floor_div(header->height(), 2) - floor_div(g.height, 2);
    return {x, y};
}

Toast::Toast(const Theme& theme, const ToastGeometry& geometry, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      shape_geometry_(geometry),
      shape_(toast_shape(geometry)),
      font_(theme.font(QStringLiteral("body"))) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide_timer_.setSingleShot(true);
    connect(&hide_timer_, &QTimer::timeout, this, &Toast::hide_toast);
}

void Toast::show_message(const QString& message, const QPoint& position, const ToastGeometry& geometry) {
    on_click_ = nullptr;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    unsetCursor();
    show_at(message, position, geometry, kLifeMs);
}

void Toast::show_notice(const QString& message, const QPoint& position, const ToastGeometry& geometry,
                        std::function<void()> on_click) {
    on_click_ = std::move(on_click);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setCursor(Qt::PointingHandCursor);
    show_at(message, position, notice_geometry(message, geometry), kNoticeLifeMs);
}

ToastGeometry Toast::notice_geometry(const QString& message, const ToastGeometry& base) const {
    ToastGeometry geometry = base;
    geometry.width = std::max(base.width, QFontMetrics(font_).horizontalAdvance(message) + 2 * base.radius);
    return geometry;
}

void Toast::show_at(const QString& message, const QPoint& position, const ToastGeometry& geometry, int life_ms) {
    resize(geometry.width, geometry.height);
    move(position);
    message_ = message;
    width_ = geometry.width > shape_geometry_.width ? geometry.width : 0;
    if (width_ > 0) notice_shape_ = toast_shape({width_, shape_geometry_.height, shape_geometry_.radius});
    hide_timer_.stop();
    update();
    show();
    raise();
    setWindowOpacity(1.0);
    hide_timer_.start(life_ms);
}

void Toast::hide_toast() {
    on_click_ = nullptr;
    setWindowOpacity(0.0);
    hide();
}

void Toast::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !on_click_ || !rect().contains(event->position().toPoint())) return;
    const std::function<void()> click = std::exchange(on_click_, nullptr);
    hide_timer_.stop();
    hide_toast();
    click();
}

void Toast::enterEvent(QEnterEvent*) {
    if (on_click_) hide_timer_.stop();
}

void Toast::leaveEvent(QEvent*) {
    if (on_click_ && isVisible()) hide_timer_.start(kLifeMs);
}

void Toast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath& shape = width_ > 0 ? notice_shape_ : shape_;
    p.fillPath(shape, QColor(QStringLiteral("#2F3336")));
    p.setFont(font_);
    p.setPen(QColor(QStringLiteral("#E7E9EA")));
    // Centred and cut off at both sides when wider than the toast.
    const QPoint center(floor_div(width_ > 0 ? width_ : shape_geometry_.width, 2), floor_div(shape_geometry_.height, 2));
    const int text_w = p.fontMetrics().horizontalAdvance(message_);
    const QRect box(center.x() - text_w / 2, 0, text_w, shape_geometry_.height);
    p.setClipPath(shape);
    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, message_);
}

}  // namespace quillfern::ui
