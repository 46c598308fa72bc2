/*
 * Spreads indexes over threads that claim the next one from a shared atomic counter, so a slow
 * item holds up only its own thread.
 */
#include "common/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quillfern {

void for_each_in_parallel(int count, int parallel, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min(count, std::max(parallel, 1)); ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) work(i);
        });
    }
    // The threads use this function's locals by reference.
    for (std::thread& thread : threads) thread.join();
}

}  // namespace quillfern
