#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <optional>

namespace quillfern {

// Two thirds of the screen's width and four fifths of its height, truncated.
QSize initial_window_size(QSize screen);

// _get_center_xy: centred on the work area when there is one, else on the screen.
QPoint center_xy(QSize target, std::optional<QRect> work_area, QSize screen);

}  // namespace quillfern
