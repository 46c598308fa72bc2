#include "common/ui_thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <vector>

namespace quillfern {
namespace {

std::atomic<bool> g_accepting{false};
std::atomic<bool> g_shutdown{false};
QPointer<QObject> g_receiver;  // lives in the UI thread
std::mutex g_waiters_mutex;
std::vector<std::weak_ptr<void>> g_waiters;  // type-erased UiThread::Waiter

// Calls wait in one queue, in the order they were posted, and the UI thread works through it
// in slices: a worker that logs thousands of lines never holds up painting and input for long.
constexpr auto kSlice = std::chrono::milliseconds(4);
std::mutex g_queue_mutex;
std::deque<std::function<void()>> g_queue;
bool g_drain_posted = false;  // a drain is scheduled (an event or the timer)
QPointer<QTimer> g_resume;     // lives in the UI thread

void schedule_drain_locked();
void resume_drain_locked();

void drain() {
    {
        std::lock_guard lock(g_queue_mutex);
        g_drain_posted = false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kSlice;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(g_queue_mutex);
            if (g_queue.empty()) return;
            if (std::chrono::steady_clock::now() >= deadline) {
                resume_drain_locked();  // the rest after the event loop had its turn
                return;
            }
            call = std::move(g_queue.front());
            g_queue.pop_front();
            // If the call opens a dialog, its nested loop runs the calls behind it.
            if (!g_queue.empty()) resume_drain_locked();
        }
        // Unlocked: the call may open a dialog whose nested loop drains further calls.
        if (g_accepting.load()) call();
    }
}

// From a worker thread: an event for the UI thread's loop.
void schedule_drain_locked() {
    if (g_drain_posted) return;
    QObject* receiver = g_receiver.data();
    if (!receiver) return;
    g_drain_posted = true;
    QMetaObject::invokeMethod(receiver, &drain, Qt::QueuedConnection);
}

// On the UI thread, after a slice: a zero timer rather than another event. An event posted now
// would run in the loop's next pass over events, before any timer (a clock, an animation, a
// frame's paint) had its turn, so two slices would run back to back.
void resume_drain_locked() {
    if (!g_resume) return schedule_drain_locked();
    if (g_drain_posted) return;
    g_drain_posted = true;
    g_resume->start();
}

}  // namespace

void UiThread::Waiter::release() {
    {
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
        g_resume = new QTimer(g_receiver);
        g_resume->setSingleShot(true);
        g_resume->setInterval(0);
        QObject::connect(g_resume, &QTimer::timeout, g_receiver, &drain);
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
    if (!g_accepting.load() || !g_receiver) return false;
    // Queued even from the UI thread, so the call never runs inside post().
    std::lock_guard lock(g_queue_mutex);
    g_queue.push_back(std::move(call));
    if (is_ui_thread()) {
        resume_drain_locked();
    } else {
        schedule_drain_locked();
    }
    return true;
}

bool UiThread::register_waiter(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(g_waiters_mutex);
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
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(g_queue_mutex);
        dropped.swap(g_queue);
        g_drain_posted = false;
    }
}

bool shutdown_requested() { return g_shutdown.load(); }

void request_shutdown() { g_shutdown.store(true); }

}  // namespace quillfern
