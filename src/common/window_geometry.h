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

// Where the window opens (its frame's top-left corner and its own size): two thirds by four
// fifths of the screen, centred, where the content fits in that. Else each side takes what the content needs,
// as far as `available` (the work area) goes with the window's frame around it, and the frame is
// kept inside `available`.
QRect opening_window_geometry(QRect screen, std::optional<QRect> work_area, QRect available, QSize need, QSize frame);

}  // namespace quillfern
