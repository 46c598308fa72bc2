// The yardstick for start-up that draws what the program's first frame shows: a plain Qt window
// of the program's size and place with the same texts in the same fonts (as bench_startup
// described them), so fonts and text layout cost both sides alike.
// Usage: bench_text_window DESCRIPTION.json
#include "first_frame_probe.h"
#include "first_frame_texts.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFile file(QCoreApplication::arguments().value(1));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    QWidget window;
    quillfern::bench::build_text_window(QJsonDocument::fromJson(file.readAll()).object(), window);
    quillfern::bench::FirstFrameProbe probe(&window);
    window.show();
    return QApplication::exec();
}
