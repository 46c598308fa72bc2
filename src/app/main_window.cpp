/*
 * Builds the main window, moves Tab and Shift+Tab focus through the controls that tab_order
 * supplies, and tells whether the window is really on screen.
 */
#include "app/main_window.h"

#include "ui/theme.h"

#include <QtGui/QWindow>

namespace quillfern {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(QStringLiteral("Quillfern"));
    ui::fill_background(this, QColor(QStringLiteral("#0F1419")));
}

bool MainWindow::focusNextPrevChild(bool next) {
    if (!tab_order) return QWidget::focusNextPrevChild(next);
    const QList<QWidget*> order = tab_order();
    QWidget* focused = focusWidget();
    const qsizetype at = order.indexOf(focused);
    if (at < 0) return QWidget::focusNextPrevChild(next);
    const qsizetype n = order.size();
    for (qsizetype step = 1; step <= n; ++step) {
        // Adding n before the second % keeps a backward step in range, as % keeps the sign: with n
        // = 4 and at = 0, -1 becomes 3. The last step lands on the starting control.
        QWidget* candidate = order[((next ? at + step : at - step) % n + n) % n];
        if (candidate && candidate->isVisibleTo(this) && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // The key counts as handled even when no control qualifies, so Qt's own order does not step
    // in.
    return true;
}

bool MainWindow::is_mapped() const {
    // Null until the native window has been created.
    const QWindow* window = windowHandle();
    return isVisible() && window && window->isExposed();
}

}  // namespace quillfern
