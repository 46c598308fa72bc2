/*
 * Computes the window's first size and its centred position from sizes passed in, without asking
 * the system.
 */
#include "common/window_geometry.h"

#include "common/numbers.h"

namespace quillfern {

QSize initial_window_size(QSize screen) {
    // A 1920x1080 screen gives 1280x864.
    return {static_cast<int>(screen.width() * 2.0 / 3.0), static_cast<int>(screen.height() * 4.0 / 5.0)};
}

QPoint center_xy(QSize target, std::optional<QRect> work_area, QSize screen) {
    if (work_area && work_area->width() > 0 && work_area->height() > 0) {
        // Fractions truncated toward zero, as the work area may lie at negative coordinates.
        const int x = work_area->left() + static_cast<int>((work_area->width() - target.width()) / 2.0);
        const int y = work_area->top() + static_cast<int>((work_area->height() - target.height()) / 2.0);
        return {x, y};
    }
    // Each length is halved before subtracting: screen 1920 and target 1281 give 960 - 640 = 320.
    // A target larger than the screen gives a negative position.
    return {floor_div(screen.width(), 2) - floor_div(target.width(), 2),
            floor_div(screen.height(), 2) - floor_div(target.height(), 2)};
}

}  // namespace quillfern
