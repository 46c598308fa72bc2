#pragma once

#include <functional>

namespace quillfern {

// Runs work(i) for every i below count, at most `parallel` at a time on threads of its own, and
// returns when all ended.
void for_each_in_parallel(int count, int parallel, const std::function<void(int)>& work);

}  // namespace quillfern
