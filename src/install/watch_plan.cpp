#include "install/watch_plan.h"

#include <algorithm>

namespace quillfern {

void WatchMemory::failed(const QString& device, const QString& version_id, qint64 now_ms) {
    failures_[device] = Failure{version_id, now_ms, false};
}

WatchPoll WatchPoll::decide(const WatchedVersion& newest, const std::vector<InstalledVersion>& holds, WatchMemory& memory, qint64 now_ms) {
    WatchPoll poll;
    const auto asked = [&holds](const QString& device) {
        return std::any_of(holds.begin(), holds.end(), [&device](const InstalledVersion& held) { return held.device == device; });
    };
    // A device that failed and was not seen again leaves nothing behind once its wait is over.
    std::erase_if(memory.failures_, [&](const auto& entry) {
        return now_ms - entry.second.at_ms >= WatchMemory::kRetryAfterMs && !asked(entry.first);
    });
    for (const InstalledVersion& held : holds) {
        if (held.state == InstalledVersion::State::Unknown) {
            poll.unknown.push_back(held.device);
            continue;
        }
        // Before what the device holds: a version that crashed or did not start there is on it.
        const auto failure = memory.failures_.find(held.device);
        if (failure != memory.failures_.end() && failure->second.version_id == newest.id) {
            if (now_ms - failure->second.at_ms < WatchMemory::kRetryAfterMs) {
                poll.held_back.push_back(held.device);
                if (!failure->second.said) poll.newly_held_back.push_back(held.device);
                failure->second.said = true;
                continue;
            }
            // The wait is over: installed again, whatever the device holds.
            memory.forget(held.device);
            poll.install.push_back(held.device);
            continue;
        }
        // A newer version than the one that failed is tried at once.
        memory.forget(held.device);
        if (held.state == InstalledVersion::State::Installed && is_same_version(held, newest.name, newest.code)) {
            poll.current.push_back(held.device);
        } else {
            poll.install.push_back(held.device);
        }
    }
    return poll;
}

}  // namespace quillfern
