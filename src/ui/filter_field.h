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
    // What was typed cannot be read: the border says so.
    void set_invalid(bool invalid);
    bool invalid() const { return property("invalid").toBool(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quillfern::ui
