// The yardstick for start-up: a plain Qt window of the program's size and place, nothing in it.
// Links Qt Widgets only, so it pays for no library the program adds.
#include "common/window_geometry.h"
#include "first_frame_probe.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QSize size = quillfern::initial_window_size(screen);
    window.resize(size);
    window.move(quillfern::center_xy(size, std::nullopt, screen));
    quillfern::bench::FirstFrameProbe probe(&window);
    window.show();
    return QApplication::exec();
}
