#pragma once

#include "app/modern_design_installer.h"

#include <memory>

namespace quillfern {

// The window-icon step: logo.png from the resource directory becomes the icon of the main
// window and of every later top-level window. Silent when the file is missing or unreadable.
void apply_window_icon(QWidget* window, const QString& resource_dir);

// Before QApplication exists: DPI handling of the process.
void prepare_process();
// Once QApplication exists: name, style and the hand-over to the UI thread.
void prepare_application();

// Where start-up opens the window on its screen (the frame's top-left corner, the window's
// size) for content that needs `need`: two thirds by four fifths of the screen where it fits,
// else what the content needs as far as the work area goes.
QRect opening_geometry(const QWidget* root, QSize need);

// Start-up up to the event loop: creates the hidden main window, sizes and centres it,
// constructs the controller and schedules the show sequence. The caller runs the event loop.
struct Application {
    std::unique_ptr<MainWindow> root;
    ModernDesignInstaller* controller = nullptr;  // owned by root
};
Application start_application(InstallerEnvironment environment);

}  // namespace quillfern
