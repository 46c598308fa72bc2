#include "app/main_window.h"

#include "ui/theme.h"

#include <QtGui/QWindow>

namespace quillfern {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(QStringLiteral("Quillfern"));
    ui::fill_background(this, QColor(QStringLiteral("#0F1419")));
}

bool MainWindow::is_mapped() const {
    const QWindow* window = windowHandle();
    return isVisible() && window && window->isExposed();
}

}  // namespace quillfern
