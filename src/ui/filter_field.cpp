/*
 * Styles a line edit for the theme and takes two keys for itself: Escape while there is text, and
 * Down while on_down is set; other keys go to QLineEdit. The error state lives only in the dynamic
 * property "invalid", which set_invalid() changes and a border rule of the style sheet matches.
 */
#include "ui/filter_field.h"

#include "ui/theme.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyle>

namespace quillfern::ui {
namespace {

// The toolkit's clear icon is dark grey, lost on the dark field: a light cross instead.
QIcon clear_icon(const QColor& color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(22, 22));
    p.drawLine(QPointF(22, 10), QPointF(10, 22));
    return QIcon(pixmap);
}

}  // namespace

FilterField::FilterField(const Theme& theme, const QString& placeholder, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setFont(theme.font(QStringLiteral("body")));
    setClearButtonEnabled(true);
    // Qt creates this action under an internal name when the clear button is enabled, so the
    // search must come after that call; if none is found, the default icon stays.
    if (auto* clear = findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setIcon(clear_icon(theme.color(QStringLiteral("text_secondary"))));
    }
    // The invalid rule has the same weight as the focus rule and comes later, so a focused box
    // still shows the error border.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 5px 4px;"
                                 " selection-background-color: %4; }"
                                 "QLineEdit:focus { border-color: %5; }"
                                 "QLineEdit[invalid=\"true\"] { border-color: %6; }")
                      .arg(theme.hex(QStringLiteral("bg_primary")), theme.hex(QStringLiteral("text_primary")),
                           theme.hex(QStringLiteral("border")), theme.hex(QStringLiteral("hover")),
                           theme.hex(QStringLiteral("bg_accent")), theme.hex(QStringLiteral("bg_danger"))));
}

void FilterField::set_invalid(bool invalid) {
    if (property("invalid").toBool() == invalid) return;
    setProperty("invalid", invalid);
    // A changed property does not make Qt match the style rules again; removing and reapplying the
    // style does.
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
