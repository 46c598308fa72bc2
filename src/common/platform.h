#pragma once

#include <QtCore/QRect>
#include <QtCore/QtGlobal>

#include <optional>

// The few Windows calls start-up makes. Each entry point is looked up at run time so a system
// that lacks it falls back; on other systems these are no-ops.
namespace quillfern::platform {

// Per-monitor v2, else per-monitor, else system DPI awareness; the first one present is used.
void enable_dpi_awareness();

// GetDpiForWindow, else GetDpiForSystem. Nothing when neither can be called (or not Windows);
// a 0 from the first call is returned as is.
std::optional<double> native_window_dpi(quintptr handle);

// SPI_GETWORKAREA as (left, top, right, bottom); nothing when the query fails or returns 0.
std::optional<QRect> work_area();

// Attaches to the foreground thread's input and pulls the window in front. False where the
// calls are not available.
bool force_foreground(quintptr handle);

}  // namespace quillfern::platform
