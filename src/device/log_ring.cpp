/*
 * Keeps the newest lines of a log in a deque that grows to its capacity and is then overwritten in
 * place. Appending moves the index of the oldest line, and reading and resizing both start from
 * it.
 */
#include "device/log_ring.h"

#include <algorithm>

namespace quillfern {

LogRing::LogRing(qsizetype capacity) : capacity_(std::max<qsizetype>(capacity, 1)) {}

void LogRing::append(LogEntry entry) {
    ++appended_;
    if (size_ < capacity_) {
        // Grows as lines come: a short session never holds room for the whole capacity.
        lines_.push_back(std::move(entry));
        ++size_;
        return;
    }
    // With capacity 3 and first_ at 2, the new line replaces index 2 and first_ wraps to 0.
    lines_[static_cast<size_t>(first_)] = std::move(entry);
    first_ = (first_ + 1) % capacity_;
}

void LogRing::append(std::vector<LogEntry>&& batch) {
    for (LogEntry& entry : batch) append(std::move(entry));
    batch.clear();
}

void LogRing::clear() {
    lines_.clear();
    lines_.shrink_to_fit();
    first_ = 0;
    size_ = 0;
    appended_ = 0;
}

// Needs a ring that is not empty, since size_ is the divisor.
const LogEntry& LogRing::at(qsizetype i) const { return lines_[static_cast<size_t>((first_ + i) % size_)]; }

void LogRing::set_capacity(qsizetype capacity) {
    capacity = std::max<qsizetype>(capacity, 1);
    if (capacity == capacity_) return;
    // Oldest first again, keeping the newest `capacity` lines.
    std::rotate(lines_.begin(), lines_.begin() + first_, lines_.end());
    first_ = 0;
    if (size_ > capacity) {
        lines_.erase(lines_.begin(), lines_.begin() + (size_ - capacity));
        size_ = capacity;
    }
    capacity_ = capacity;
}

}  // namespace quillfern
