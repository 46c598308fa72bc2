#pragma once

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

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

// One reused notice window: frameless, always on top, never focused, transparent to the mouse.
class Toast final : public QWidget {
    Q_OBJECT
public:
    Toast(const Theme& theme, const ToastGeometry& geometry, QWidget* owner);
    // Shows the message at `position` for 3000 ms; a new message restarts the time.
    void show_message(const QString& message, const QPoint& position, const ToastGeometry& geometry);
    QString message() const { return message_; }
    int remaining_ms() const { return hide_timer_.remainingTime(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void hide_toast();

    ToastGeometry shape_geometry_;  // the drawing is made once, with the first call's sizes
    QPainterPath shape_;
    QFont font_;
    QString message_;
    QTimer hide_timer_;
};

}  // namespace quillfern::ui
