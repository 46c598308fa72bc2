#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QScrollBar>

class QAbstractScrollArea;

namespace quillfern::ui {

class Theme;

// Scroll bar in the dark theme: `border` thumb on a `bg_card` trough, 12 px arrows; vertical
// unless told otherwise.
class ModernScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit ModernScrollBar(const Theme& theme, QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Vertical);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor trough_;
    QColor thumb_;
    QColor arrow_;
};

// create_modern_scrollbar: a scroll bar linked both ways with the area's vertical view. The
// area's own bar is hidden but keeps driving the view; this one mirrors it.
ModernScrollBar* create_modern_scrollbar(const Theme& theme, QWidget* parent,
                                         QAbstractScrollArea* area);

}  // namespace quillfern::ui
