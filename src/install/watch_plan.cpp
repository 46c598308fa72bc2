#include "install/watch_plan.h"

namespace quillfern {

void WatchMemory::failed(const QString& device, const QString& version_id, qint64 now_ms) {
    failures_[device] = Failure{version_id, now_ms, false};
}

WatchPoll WatchPoll::decide(const WatchedVersion& newest, const std::vector<InstalledVersion>& holds, WatchMemory& memory, qint64 now_ms) {
    WatchPoll poll;
    // A device that failed and was never seen again leaves nothing behind once its wait is over.
    std::erase_if(memory.failures_, [now_ms](const auto& entry) { return now_ms - entry.second.at_ms >= WatchMemory::kRetryAfterMs; });
    for (const InstalledVersion& held : holds) {
        switch (held.state) {
            case InstalledVersion::State::Unknown: poll.unknown.push_back(held.device); continue;
            case InstalledVersion::State::Installed:
                if (is_same_version(held, newest.name, newest.code)) {
                    memory.forget(held.device);
                    poll.current.push_back(held.device);
                    continue;
                }
                break;
            case InstalledVersion::State::NotInstalled: break;
        }
        const auto failure = memory.failures_.find(held.device);
        if (failure != memory.failures_.end() && failure->second.version_id == newest.id && now_ms - failure->second.at_ms < WatchMemory::kRetryAfterMs) {
            poll.held_back.push_back(held.device);
            if (!failure->second.said) poll.newly_held_back.push_back(held.device);
            failure->second.said = true;
            continue;
        }
        // A newer version than the one that failed, or the wait is over: tried again.
        memory.forget(held.device);
        poll.install.push_back(held.device);
    }
    return poll;
}

}  // namespace quillfern
