#include "app/startup.h"
#include "common/ui_thread.h"
#include "common/workers.h"
#include "common/platform.h"

#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Sizes follow the display's DPI through ui_scale; Qt must not scale them a second time.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    quillfern::platform::enable_dpi_awareness();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfern"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    quillfern::UiThread::install();

    quillfern::Application quillfern_app =
        quillfern::start_application({QCoreApplication::applicationDirPath()});
    const int code = QApplication::exec();

    // Workers never keep the program alive: they are told to stop and given a moment.
    quillfern::UiThread::shutdown();
    if (!quillfern::wait_for_workers(3000)) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
