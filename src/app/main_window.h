#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace quillfern {

// The one main window. It carries what start-up measured and whether it is on screen yet.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The DPI measured at start-up; absent when no measurement gave a non-zero value.
    std::optional<double> system_dpi;
    // False until the first show has been finalised; log() repaints at once only when true.
    bool window_visible = false;
    bool post_show_finalized = false;
    // The size start-up gave the window. While it keeps it (neither the user nor the system
    // resized it), the window grows with what its content needs, as far as its screen goes.
    std::optional<QSize> sized_by_program;

    // Mapped: shown and exposed on its screen.
    bool is_mapped() const;

    // The window's controls in reading order. Tab and Shift+Tab walk them, skipping any that is
    // hidden, disabled or takes no focus; a list asked for at each step also finds controls
    // that are made later (the device box).
    std::function<QList<QWidget*>()> tab_order;

protected:
    bool focusNextPrevChild(bool next) override;
};

}  // namespace quillfern
