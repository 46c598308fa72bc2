/*
 * Keeps the newest log lines by copying each one's text into the last block and queueing a record
 * that points at it. Appending ends by trimming from the front, and a block is freed once its
 * count of live lines reaches zero. Reading rebuilds an entry from its record without copying the
 * text.
 */
#include "device/log_ring.h"

#include <algorithm>
#include <cstring>

namespace quillfern {
namespace {

// Large enough that the blocks cost nothing per line, small enough that the unused end of the
// newest and the dropped start of the oldest do not matter.
constexpr qsizetype kBlockSize = 512 * 1024;

}  // namespace

// The lower bounds leave room for one line of the greatest kept length, so trimming after an
// append does not drop the line just added.
LogRing::LogRing(qsizetype capacity, qsizetype byte_capacity)
    : capacity_(std::max<qsizetype>(capacity, 1)), byte_capacity_(std::max<qsizetype>(byte_capacity, kKeptLineBytes)) {}

LogRing::~LogRing() = default;
// Records keep their block pointers: a moved deque hands over its elements where they lie.
LogRing::LogRing(LogRing&&) noexcept = default;
LogRing& LogRing::operator=(LogRing&&) noexcept = default;

void LogRing::append(const LogEntry& original) {
    const LogEntry* entry = &original;
    LogEntry cut;
    if (original.utf8.size() > kKeptLineBytes) {
        cut = original;
        cut.cut_to(kKeptLineBytes);
        entry = &cut;
    }
    const qsizetype size = entry->utf8.size();
    // A line's text is never split: with 288 bytes left, a 300-byte line opens a new block and
    // those 288 stay unused.
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) {
        Block block;
        block.capacity = std::max(kBlockSize, size);
        block.data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(block.capacity));
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    char* text = block.data.get() + block.used;
    if (size > 0) std::memcpy(text, entry->utf8.constData(), static_cast<size_t>(size));
    block.used += size;
    ++block.lines;
    const bool device = entry->kind == LogEntry::Kind::Device;
    // The process offset is stored plus one, so -1 fits an unsigned field as 0; at() subtracts it
    // again.
    records_.push_back(Record{text, &block, static_cast<quint32>(size), entry->full_size, entry->pid, entry->tid, entry->device,
                              static_cast<quint16>(device ? entry->source_at_ : 0), static_cast<quint16>(device ? entry->process_at_ + 1 : 0),
                              static_cast<quint16>(device ? entry->tag_at_ : 0), static_cast<quint16>(device ? entry->source_end_ : 0),
                              static_cast<quint16>(device ? entry->message_at_ : 0), entry->kind, entry->level});
    bytes_ += size;
    ++appended_;
    trim();
}

void LogRing::append(std::vector<LogEntry>&& batch) {
    for (const LogEntry& entry : batch) append(entry);
    batch.clear();
}

// Each entry read here points into `other`, so `other` is cleared only after append() has copied
// them all.
void LogRing::take_all(LogRing& other) {
    for (qsizetype i = 0; i < other.size(); ++i) append(other.at(i));
    other.clear();
}

void LogRing::drop_oldest() {
    const Record& oldest = records_.front();
    // The record is read before pop_front(), which ends the reference.
    bytes_ -= oldest.size;
    --oldest.block->lines;
    records_.pop_front();
    // Blocks that hold nothing of the ring any more go (the newest stays, to be filled).
    while (blocks_.size() > 1 && blocks_.front().lines == 0) blocks_.pop_front();
}

void LogRing::trim() {
    while (!records_.empty() && (size() > capacity_ || bytes_ > byte_capacity_)) drop_oldest();
}

void LogRing::clear() {
    records_.clear();
    records_.shrink_to_fit();
    blocks_.clear();
    bytes_ = 0;
    // dropped() starts again from 0 too; both limits stay as set.
    appended_ = 0;
}

LogEntry LogRing::at(qsizetype i) const {
    const Record& r = records_[static_cast<size_t>(i)];
    LogEntry entry;
    // The bytes are not copied, and `i` is not checked: it must be below size().
    entry.utf8 = QByteArray::fromRawData(r.text, static_cast<qsizetype>(r.size));
    entry.kind = r.kind;
    entry.level = r.level;
    entry.device = r.device;
    entry.pid = r.pid;
    entry.tid = r.tid;
    entry.full_size = r.full_size;
    if (r.kind == LogEntry::Kind::Device) {
        entry.time_length_ = 18;
        entry.source_at_ = r.source_at;
        entry.process_at_ = static_cast<qint32>(r.process_at) - 1;
        entry.tag_at_ = r.tag_at;
        entry.source_end_ = r.source_end;
        entry.message_at_ = r.message_at;
    }
    return entry;
}

void LogRing::set_capacity(qsizetype capacity) {
    capacity_ = std::max<qsizetype>(capacity, 1);
    trim();
}

}  // namespace quillfern
