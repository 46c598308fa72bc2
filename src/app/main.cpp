/*
 * Runs the program from process preparation through the Qt event loop to exit, ending without
 * normal teardown if workers outlast the wait.
 */
#include "app/startup.h"
#include "common/ui_thread.h"
#include "common/workers.h"
#include "device/hdc_child.h"
#include "settings/settings_store.h"

#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    quillfern::prepare_process();
    QApplication app(argc, argv);
    quillfern::end_clients_on_termination_signals();
    quillfern::prepare_application();
    quillfern::install_translation(quillfern::startup_language(QCoreApplication::applicationDirPath()));

    quillfern::Application quillfern_app =
        quillfern::start_application({QCoreApplication::applicationDirPath()});
    const int code = QApplication::exec();

    // Workers never keep the program alive: they are told to stop and given a moment.
    quillfern::UiThread::shutdown();
    if (!quillfern::wait_for_workers(3000)) {
        // _Exit skips destructors and exit handlers, which a running worker could collide with; it
        // need not flush streams, hence the fflush first.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
