#pragma once

#include <QtWidgets/QLineEdit>

#include <functional>

namespace quillfern::ui {

class Theme;

// A filter box in the dark style with a clear button. Escape empties it (on an empty box it goes
// on to the window as usual); Down goes on to the list the box filters.
class FilterField final : public QLineEdit {
    Q_OBJECT
public:
    FilterField(const Theme& theme, const QString& placeholder, QWidget* parent);

    std::function<void()> on_down;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quillfern::ui
