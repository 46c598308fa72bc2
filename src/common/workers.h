#pragma once

#include <functional>

namespace quillfern {

// Starts a background worker thread. Workers must not keep the program alive: at exit they are
// told to stop (shutdown_requested) and waited for only briefly.
void start_worker(std::function<void()> work);

// Number of workers still running.
int running_workers();

// Waits up to timeout_ms for running workers to end; true when none is left.
bool wait_for_workers(int timeout_ms);

}  // namespace quillfern
