#pragma once

#include <atomic>
#include <memory>

namespace quillfern {

// A job's stop switch: set on the UI thread ("取消"), read by the job's threads at their safe
// points (between download chunks, while an hdc child runs, between steps).
class CancelFlag final {
public:
    void cancel() { cancelled_.store(true); }
    bool is_set() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};
using CancelToken = std::shared_ptr<CancelFlag>;

// Whether work should stop: its job was cancelled (a null token never is) or the program is
// closing.
bool stop_requested(const CancelToken& token);

}  // namespace quillfern
