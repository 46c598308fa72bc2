#include "ui/filter_field.h"

#include "ui/theme.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QStyle>

namespace quillfern::ui {

FilterField::FilterField(const Theme& theme, const QString& placeholder, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setFont(theme.font(QStringLiteral("body")));
    // The clear button takes its icon from the style sheet, set before the button exists: the
    // toolkit's own (dark grey, lost on the dark field) is first looked for in the desktop's icon
    // theme, which probes hundreds of folders. Ours is a light cross in text_secondary.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 5px 4px;"
                                 " selection-background-color: %4;"
                                 " lineedit-clear-button-icon: url(:/icons/filter-clear.png); }"
                                 "QLineEdit:focus { border-color: %5; }"
                                 "QLineEdit[invalid=\"true\"] { border-color: %6; }")
                      .arg(theme.hex(QStringLiteral("bg_primary")), theme.hex(QStringLiteral("text_primary")),
                           theme.hex(QStringLiteral("border")), theme.hex(QStringLiteral("hover")),
                           theme.hex(QStringLiteral("bg_accent")), theme.hex(QStringLiteral("bg_danger"))));
    setClearButtonEnabled(true);
}

void FilterField::set_invalid(bool invalid) {
    if (property("invalid").toBool() == invalid) return;
    setProperty("invalid", invalid);
    style()->unpolish(this);
    style()->polish(this);
}

void FilterField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !text().isEmpty()) {
        clear();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && on_down) {
        on_down();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace quillfern::ui
