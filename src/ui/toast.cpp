#include "ui/toast.h"

#include "common/numbers.h"
#include "ui/theme.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <array>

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
    resize(geometry.width, geometry.height);
    move(position);
    message_ = message;
    hide_timer_.stop();
    update();
    show();
    raise();
    setWindowOpacity(1.0);
    hide_timer_.start(3000);
}

void Toast::hide_toast() {
    setWindowOpacity(0.0);
    hide();
}

void Toast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape_, QColor(QStringLiteral("#2F3336")));
    p.setFont(font_);
    p.setPen(QColor(QStringLiteral("#E7E9EA")));
    // Centred and cut off at both sides when wider than the toast.
    const QPoint center(floor_div(shape_geometry_.width, 2), floor_div(shape_geometry_.height, 2));
    const int text_w = p.fontMetrics().horizontalAdvance(message_);
    const QRect box(center.x() - text_w / 2, 0, text_w, shape_geometry_.height);
    p.setClipPath(shape_);
    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, message_);
}

}  // namespace quillfern::ui
