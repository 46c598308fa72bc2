#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

namespace quillfern::ui {

class Theme;

// Laid over the window while files are dragged across it: says that letting go installs them.
// It takes no input, so the drag goes on to the widgets below.
class DropHint final : public QWidget {
    Q_OBJECT
public:
    DropHint(const Theme& theme, QWidget* window);
    // Covers the window and shows, or hides.
    void set_shown(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    QColor text_;
    QFont font_;
};

}  // namespace quillfern::ui
