/*
 * Queues functions onto the UI thread's event loop and wakes blocked threads when the program
 * closes. install() has to run first, on the UI thread; until then post() and register_waiter()
 * refuse. shutdown(), which also runs on aboutToQuit, closes both and releases the waiters still
 * registered.
 */
#include "app/ui_thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <atomic>
#include <vector>

namespace quillfern {
namespace {

std::atomic<bool> g_accepting{false};
std::atomic<bool> g_shutdown{false};
QPointer<QObject> g_receiver;  // lives in the UI thread
std::mutex g_waiters_mutex;
// Weak, so the list doesn't keep a waiter alive after its owner has dropped it.
std::vector<std::weak_ptr<void>> g_waiters;  // type-erased UiThread::Waiter

}  // namespace

void UiThread::Waiter::release() {
    {
        // Setting the flag under the mutex keeps a thread that has just tested it in wait() from
        // missing the notification.
        std::lock_guard lock(mutex);
        done = true;
    }
    cv.notify_all();
}

void UiThread::Waiter::wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return done; });
}

void UiThread::install() {
    auto* app = QCoreApplication::instance();
    Q_ASSERT(app && app->thread() == QThread::currentThread());
    if (!g_receiver) {
        g_receiver = new QObject(app);
        QObject::connect(app, &QCoreApplication::aboutToQuit, g_receiver, [] { shutdown(); });
    }
    g_shutdown = false;
    g_accepting = true;
}

bool UiThread::is_ui_thread() {
    auto* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

bool UiThread::accepting() { return g_accepting.load(); }

bool UiThread::post(std::function<void()> call) {
    if (!g_accepting.load()) return false;
    QObject* receiver = g_receiver.data();
    if (!receiver) return false;
    // Queued even from the UI thread, so the call never runs inside post().
    return QMetaObject::invokeMethod(
        receiver,
        [call = std::move(call)] {
            // Tested again on delivery: a call still queued when shutdown() runs is dropped.
            if (g_accepting.load()) call();
        },
        Qt::QueuedConnection);
}

bool UiThread::register_waiter(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(g_waiters_mutex);
    // Tested under the mutex that shutdown() holds while it stops accepting, so a waiter is either
    // in the list it releases or refused here, never left blocked.
    if (!g_accepting.load()) return false;
    g_waiters.push_back(waiter);
    return true;
}

void UiThread::unregister_waiter(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(g_waiters_mutex);
    std::erase_if(g_waiters, [&](const std::weak_ptr<void>& w) {
        auto p = w.lock();
        return !p || p == waiter;
    });
}

void UiThread::shutdown() {
    g_shutdown = true;
    std::vector<std::shared_ptr<Waiter>> pending;
    {
        std::lock_guard lock(g_waiters_mutex);
        g_accepting = false;
        for (auto& w : g_waiters) {
            if (auto p = w.lock()) pending.push_back(std::static_pointer_cast<Waiter>(p));
        }
        g_waiters.clear();
    }
    for (auto& w : pending) w->release();
}

bool shutdown_requested() { return g_shutdown.load(); }

}  // namespace quillfern
