#pragma once

#include "app/modern_design_installer.h"
#include "common/ui_thread.h"
#include "bench_support.h"

#include <QtTest/QTest>

namespace quillfern::bench {

// What every window benchmark sets up once its QApplication exists.
struct GuiSession {
    GuiSession() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        UiThread::install();
    }
    DialogCloser dialogs;
};

// The program's window and controller, shown and past start-up's first timers.
struct ShownProgram {
    explicit ShownProgram(const QString& app_dir, int settle_ms = 500) {
        root.resize(1280, 864);
        controller = new ModernDesignInstaller(&root, {app_dir});
        root.show();
        if (!QTest::qWaitForWindowExposed(&root)) qFatal("the program's window was never shown");
        root.window_visible = true;
        QTest::qWait(settle_ms);
    }
    MainWindow root;
    ModernDesignInstaller* controller = nullptr;  // owned by root
};

}  // namespace quillfern::bench
