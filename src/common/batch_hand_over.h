#pragma once

#include "common/ui_thread.h"

#include <QtCore/QtGlobal>

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quillfern {

// Items made on worker threads (a log follow's lines), handed to the UI thread in batches: one
// posted call at a time however fast they come, each taking what waited, so a stream of ten
// thousand lines a second costs the UI thread a few calls per frame, never one per line.
//
// Bounded: while the UI thread is held up, at most about `limit` items wait; older ones are
// dropped and counted (the receiver keeps only the last lines anyway). One call hands over at
// most `slice` items and leaves the rest to the next, so timers and paints get their turn.
// After close() nothing more is delivered; pushes are dropped.
template <typename T>
class BatchHandOver final : public std::enable_shared_from_this<BatchHandOver<T>> {
public:
    // `dropped`: items thrown away since the last call, older than the batch.
    using Receiver = std::function<void(std::vector<T>&& batch, quint64 dropped)>;

    static std::shared_ptr<BatchHandOver> create(Receiver receiver, size_t limit, size_t slice = 20000) {
        return std::shared_ptr<BatchHandOver>(new BatchHandOver(std::move(receiver), limit, slice));
    }

    // Any thread.
    void push(std::vector<T>&& items) {
        std::lock_guard lock(mutex_);
        if (closed_ || items.empty()) return;
        waiting_.insert(waiting_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
        // Trimmed in steps, not per push: a held-up UI thread costs no copy per batch.
        if (waiting_.size() > 2 * limit_) {
            const size_t excess = waiting_.size() - limit_;
            waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(excess));
            dropped_ += excess;
        }
        post_locked();
    }

    // The UI thread: nothing is delivered from now on.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting_.clear();
    }

    size_t waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_.size();
    }

private:
    BatchHandOver(Receiver receiver, size_t limit, size_t slice)
        : receiver_(std::move(receiver)), limit_(std::max<size_t>(limit, 1)), slice_(std::max<size_t>(slice, 1)) {}

    void post_locked() {
        if (posted_) return;
        posted_ = UiThread::post([self = this->shared_from_this()] { self->deliver(); });
    }

    void deliver() {
        std::vector<T> batch;
        quint64 dropped = 0;
        {
            std::lock_guard lock(mutex_);
            posted_ = false;
            if (closed_) return;
            const size_t take = std::min(waiting_.size(), slice_);
            batch.reserve(take);
            batch.insert(batch.end(), std::make_move_iterator(waiting_.begin()),
                         std::make_move_iterator(waiting_.begin() + static_cast<std::ptrdiff_t>(take)));
            waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(take));
            dropped = std::exchange(dropped_, 0);
            if (!waiting_.empty()) post_locked();
        }
        if (!batch.empty() || dropped) receiver_(std::move(batch), dropped);
    }

    Receiver receiver_;
    const size_t limit_;
    const size_t slice_;
    mutable std::mutex mutex_;
    std::deque<T> waiting_;
    quint64 dropped_ = 0;
    bool posted_ = false;
    bool closed_ = false;
};

}  // namespace quillfern
