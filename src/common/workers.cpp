/*
 * Runs work on detached threads and tracks them only by a count under one mutex, which is what a
 * waiter watches.
 */
#include "common/workers.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillfern {
namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
int g_running = 0;

}  // namespace

void start_worker(std::function<void()> work) {
    {
        // Counted before the thread exists, so a wait begun right after this call cannot miss it.
        std::lock_guard lock(g_mutex);
        ++g_running;
    }
    std::thread([work = std::move(work)] {
        work();
        {
            std::lock_guard lock(g_mutex);
            --g_running;
        }
        g_cv.notify_all();
    }).detach();
}

int running_workers() {
    std::lock_guard lock(g_mutex);
    return g_running;
}

bool wait_for_workers(int timeout_ms) {
    std::unique_lock lock(g_mutex);
    // Returns at once when the count is already zero.
    return g_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return g_running == 0; });
}

}  // namespace quillfern
