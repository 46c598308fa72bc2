#include "common/window_geometry.h"

#include "common/numbers.h"

#include <algorithm>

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

QRect opening_window_geometry(QRect screen, std::optional<QRect> work_area, QRect available, QSize need, QSize frame) {
    frame = frame.expandedTo(QSize(0, 0));  // an unknown frame counts as none
    const QSize share = initial_window_size(screen.size());
    const QSize room = available.isValid() ? available.size() - frame : QSize();
    auto side = [](int share_side, int need_side, int room_side) {
        if (need_side <= share_side) return share_side;
        return room_side > 0 ? std::max(share_side, std::min(need_side, room_side)) : need_side;
    };
    const QSize size(side(share.width(), need.width(), room.width()), side(share.height(), need.height(), room.height()));
    // _get_center_xy works on the screen's own coordinates when there is no work area.
    QPoint position = center_xy(size, work_area, screen.size()) + (work_area ? QPoint() : screen.topLeft());
    if (size != share && available.isValid()) {
        position.setX(std::max(available.left(), std::min(position.x(), available.left() + available.width() - size.width() - frame.width())));
        position.setY(std::max(available.top(), std::min(position.y(), available.top() + available.height() - size.height() - frame.height())));
    }
    return {position, size};
}

}  // namespace quillfern
