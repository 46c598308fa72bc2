#pragma once

#include <QtCore/QRect>
#include <QtCore/QtGlobal>

#include <optional>

// What differs by system in the window: the few Windows calls start-up makes (each entry point
// is looked up at run time so a system that lacks it falls back; on other systems these are
// no-ops), and the line end of saved text.
namespace quillfern::platform {

// Per-monitor v2, else per-monitor, else system DPI awareness; the first one present is used.
void enable_dpi_awareness();

// First thing in main, before any regular expression runs: with MinGW's per-thread clean-up, a
// worker thread that had matched a regular expression crashed on ending, in the destructor of
// the expression engine's per-thread JIT stack. The interpreter keeps no such stack. Nothing
// elsewhere, or when QT_ENABLE_REGEXP_JIT is set.
void prepare_regular_expressions();

// GetDpiForWindow, else GetDpiForSystem. Nothing when neither can be called (or not Windows);
// a 0 from the first call is returned as is.
std::optional<double> native_window_dpi(quintptr handle);

// SPI_GETWORKAREA as (left, top, right, bottom); nothing when the query fails or returns 0.
std::optional<QRect> work_area();

// Attaches to the foreground thread's input and pulls the window in front. False where the
// calls are not available.
bool force_foreground(quintptr handle);

// Text files the user saves (the console log) end their lines as the system's editors expect:
// CR LF on Windows, LF elsewhere.
constexpr bool saved_text_uses_crlf() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

}  // namespace quillfern::platform
