/*
 * Wraps the system calls that a window needs for DPI, placement and focus. On Windows the DPI
 * functions look up their entry points through one shared helper, while the other calls are linked
 * directly. On other systems the stubs report nothing or false, so callers need no platform
 * checks.
 */
#include "common/platform.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quillfern::platform {

#ifdef Q_OS_WIN
namespace {

// Null when the library or the entry point is missing, which callers use to pick their fallback. A
// library loaded here is never freed, so the returned pointer stays valid.
template <typename Fn>
Fn resolve(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    if (!module) module = LoadLibraryW(library);
    if (!module) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void enable_dpi_awareness() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    using SetAwarenessFn = HRESULT(WINAPI*)(int);
    using SetAwareFn = BOOL(WINAPI*)();
    // Newest call first. The presence of an entry point decides, not its result: a call that fails
    // does not lead on to the next one.
    if (auto set_context = resolve<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)));
        return;
    }
    if (auto set_awareness = resolve<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
        set_awareness(2);
        return;
    }
    if (auto set_aware = resolve<SetAwareFn>(L"user32.dll", "SetProcessDPIAware")) set_aware();
}

std::optional<double> native_window_dpi(quintptr handle) {
    using ForWindowFn = UINT(WINAPI*)(HWND);
    using ForSystemFn = UINT(WINAPI*)();
    // A zero handle skips the per-window question and gets the system's DPI.
    if (auto for_window = resolve<ForWindowFn>(L"user32.dll", "GetDpiForWindow"); for_window && handle) {
        return static_cast<double>(for_window(reinterpret_cast<HWND>(handle)));
    }
    if (auto for_system = resolve<ForSystemFn>(L"user32.dll", "GetDpiForSystem")) {
        return static_cast<double>(for_system());
    }
    return std::nullopt;
}

std::optional<QRect> work_area() {
    RECT rect{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0)) return std::nullopt;
    // RECT's right and bottom lie just outside the area, whereas QRect's are inside it. Building
    // from a size keeps the width right: 0 to 1920 gives width 1920 and right() 1919.
    return QRect(QPoint(rect.left, rect.top), QSize(rect.right - rect.left, rect.bottom - rect.top));
}

bool force_foreground(quintptr handle) {
    HWND window = reinterpret_cast<HWND>(handle);
    HWND foreground = GetForegroundWindow();
    if (foreground == window) {
        SetForegroundWindow(window);
        SetFocus(window);
        return true;
    }
    const DWORD foreground_thread = GetWindowThreadProcessId(foreground, nullptr);
    const DWORD current_thread = GetCurrentThreadId();
    // Windows restricts which threads may take the foreground. Sharing the input state of the
    // thread that holds it lets the two calls below through, and the attachment is undone straight
    // after.
    AttachThreadInput(current_thread, foreground_thread, TRUE);
    SetForegroundWindow(window);
    SetFocus(window);
    AttachThreadInput(current_thread, foreground_thread, FALSE);
    return true;
}

#else

void enable_dpi_awareness() {}
std::optional<double> native_window_dpi(quintptr) { return std::nullopt; }
std::optional<QRect> work_area() { return std::nullopt; }
bool force_foreground(quintptr) { return false; }

#endif

void prepare_regular_expressions() {
#if defined(Q_OS_WIN) && defined(Q_CC_MINGW)
    // Set in the process environment, so child processes inherit it by default.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
}

}  // namespace quillfern::platform
