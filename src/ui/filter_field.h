#pragma once

#include <QtWidgets/QLineEdit>

namespace quillfern::ui {

class Theme;

// A filter box in the dark style with a clear button. Escape empties it; on an empty box
// Escape goes on to the window as usual.
class FilterField final : public QLineEdit {
    Q_OBJECT
public:
    FilterField(const Theme& theme, const QString& placeholder, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quillfern::ui
