#pragma once

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace quillfern::ui {

class Theme;

// One button of a dialog: its label and the value the dialog returns when it is pressed.
struct DialogButton {
    QString label;
    bool value = true;
};

// Geometry of the round dialog icon on a canvas of I x I pixels.
struct DialogIconGeometry {
    int size = 44;
    int c = 22;
    int p = 11;
    int cross_width = 4;
    std::array<QPoint, 3> triangle;
    QRect bar;  // as (x0, y0)-(x1, y1), i.e. QRect::topLeft/bottomRight are the corners
    QRect dot;
    int question_points = 12;
    int info_points = 22;
};
DialogIconGeometry dialog_icon_geometry(int icon_size);

constexpr int kDialogWidth = 620;
int dialog_icon_size(double ui_scale);
int dialog_wrap_length(int icon_size);
constexpr int clamp_dialog_height(int requested) { return requested < 150 ? 150 : (requested > 520 ? 520 : requested); }

// Top-left corner that centres a w x h window over the main window, a third of the way down.
QPoint center_position(const QRect& main_geometry, int width, int height);
// center_window: sizes the window's client area and moves it into place.
void center_window(QWidget* window, const QWidget* main_window, int width, int height);

// The pieces of the small dark dialogs: a plain-text label in a theme colour and font role, and
// a combo box styled to match (editable or not).
namespace form {
QLabel* make_label(const Theme& theme, QWidget* parent, const QString& text, const QString& color_role,
                   const QString& font_role = QStringLiteral("body"));
QComboBox* make_combo(const Theme& theme, QWidget* parent, bool editable);
}  // namespace form

// The small dialogs' keys: Return does the primary action, Escape does nothing (the program's
// dialogs close by their buttons). True when the key was taken.
bool take_dialog_key(QKeyEvent* event, const std::function<void()>& primary);

enum class DialogButtonLook { Primary, Secondary };
// _style_dialog_button_widget with one of the two presets every dialog uses.
void style_dialog_button(QPushButton* button, const Theme& theme, DialogButtonLook look);
// Pixel height of the dialog button font: max(9, round(10 x dpi / 72)).
int dialog_button_pixel_size(double system_dpi);

// The drawn round icon of a dialog variant ("error", "warning", "question", anything else: info).
class DialogIcon final : public QWidget {
    Q_OBJECT
public:
    DialogIcon(const Theme& theme, const QString& variant, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString variant_;
    QColor disc_;
    DialogIconGeometry geometry_;
};

// The program's own message box. Neither Return nor Escape answers it; the close control
// returns no value.
class ModalDialog final : public QDialog {
    Q_OBJECT
public:
    ModalDialog(QWidget* main_window, const Theme& theme, const QString& title,
                const QString& message, const QString& variant, QList<DialogButton> buttons);
    std::optional<bool> answer() const { return answer_; }
    const QList<QPushButton*>& buttons() const { return buttons_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<bool> answer_;
    QList<QPushButton*> buttons_;
};

// _show_modal_dialog: blocks in a nested event loop until the dialog is closed.
std::optional<bool> show_modal_dialog(QWidget* main_window, const Theme& theme, const QString& title,
                                      const QString& message, const QString& variant,
                                      const QList<DialogButton>& buttons);
void show_error(QWidget* main_window, const Theme& theme, const QString& title, const QString& message);
void show_warning(QWidget* main_window, const Theme& theme, const QString& title, const QString& message);
bool ask_yesno(QWidget* main_window, const Theme& theme, const QString& title, const QString& message);

}  // namespace quillfern::ui
