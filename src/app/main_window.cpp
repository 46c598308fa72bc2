#include "app/main_window.h"

#include <QtGui/QWindow>

namespace quillfern {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(QStringLiteral("Quillfern"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(QStringLiteral("#0F1419")));
    setPalette(pal);
}

bool MainWindow::is_mapped() const {
    const QWindow* window = windowHandle();
    return isVisible() && window && window->isExposed();
}

}  // namespace quillfern
