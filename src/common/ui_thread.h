#pragma once

#include <QtCore/QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillfern {

// Hands calls from any thread to the UI thread's event loop.
//
// A posted call always runs later, between other events, never inside post() itself. Calls
// posted by one thread run in the order they were posted. Once the event loop has ended (or
// shutdown() was called), new calls are refused and queued ones are dropped; workers blocked in
// post_and_wait() are released with no result.
class UiThread final {
public:
    UiThread() = delete;

    // Binds the dispatcher to the calling thread, which must own the QCoreApplication.
    static void install();
    static bool is_ui_thread();
    static bool accepting();

    // run_on_ui_thread: false when the call was refused because the loop has ended.
    static bool post(std::function<void()> call);

    // Waiting variant for worker threads: blocks until the call has run and returns its result,
    // or nothing when the call was dropped at shutdown. On the UI thread it runs the call directly.
    template <typename T>
    static std::optional<T> post_and_wait(std::function<T()> call);

    // Stops accepting calls and releases every waiting worker.
    static void shutdown();

private:
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        void release();
        void wait();
    };
    static bool register_waiter(const std::shared_ptr<Waiter>& waiter);
    static void unregister_waiter(const std::shared_ptr<Waiter>& waiter);
};

// Set when the program is closing; long waits on worker threads poll it to give up early.
bool shutdown_requested();
// Sets that flag alone; safe to call from a signal handler (a command-line program's Ctrl+C).
void request_shutdown();

template <typename T>
std::optional<T> UiThread::post_and_wait(std::function<T()> call) {
    if (is_ui_thread()) return call();
    auto waiter = std::make_shared<Waiter>();
    auto result = std::make_shared<std::optional<T>>();
    if (!register_waiter(waiter)) return std::nullopt;
    const bool posted = post([waiter, result, call = std::move(call)] {
        {
            // Run outside the waiter's lock: the call may spin a nested event loop.
            std::optional<T> value = call();
            std::lock_guard lock(waiter->mutex);
            *result = std::move(value);
        }
        waiter->release();
    });
    if (posted) waiter->wait();
    unregister_waiter(waiter);
    std::lock_guard lock(waiter->mutex);
    return *result;
}

}  // namespace quillfern
