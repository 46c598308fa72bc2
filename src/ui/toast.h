#pragma once

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <functional>

namespace quillfern::ui {

class Theme;

struct ToastGeometry {
    int width = 180;   // TW
    int height = 36;   // TH
    int radius = 18;   // R
};
ToastGeometry toast_geometry(double ui_scale);

// The rounded shape: twelve corner points joined by quadratic curves between segment midpoints.
QPainterPath toast_shape(const ToastGeometry& geometry);

// Where the toast goes: centred on the main window, or vertically on the header bar when it
// has a height.
QPoint toast_position(const QRect& main_window, std::optional<QRect> header, const ToastGeometry& geometry);

// One reused notice window: frameless, always on top, never focused, and transparent to the
// mouse while it shows a plain message.
class Toast final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLifeMs = 3000;
    static constexpr int kNoticeLifeMs = 8000;

    Toast(const Theme& theme, const ToastGeometry& geometry, QWidget* owner);
    // Shows the message at `position` for kLifeMs; a new message restarts the time.
    void show_message(const QString& message, const QPoint& position, const ToastGeometry& geometry);
    // A notice to act on: it takes a click (which hides it and calls `on_click`), lives for
    // kNoticeLifeMs and stays while the pointer is on it. It is as wide as its text needs, so
    // what there is to click on is never cut off.
    void show_notice(const QString& message, const QPoint& position, const ToastGeometry& geometry,
                     std::function<void()> on_click);
    // The geometry a notice of this text takes: `base`, wider where the text needs it.
    ToastGeometry notice_geometry(const QString& message, const ToastGeometry& base) const;
    QString message() const { return message_; }
    bool clickable() const { return static_cast<bool>(on_click_); }
    int remaining_ms() const { return hide_timer_.remainingTime(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void show_at(const QString& message, const QPoint& position, const ToastGeometry& geometry, int life_ms);
    void hide_toast();

    ToastGeometry shape_geometry_;  // the drawing is made once, with the first call's sizes
    QPainterPath shape_;
    int width_ = 0;              // a notice's: wider than the drawing's when its text needs it
    QPainterPath notice_shape_;  // its shape then
    QFont font_;
    QString message_;
    std::function<void()> on_click_;
    QTimer hide_timer_;
};

}  // namespace quillfern::ui
