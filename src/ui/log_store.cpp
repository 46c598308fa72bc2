/*
 * Packs finished lines as UTF-8 into a growing list of blocks and keeps one start offset per line,
 * counted from its block's beginning. append() never splits a line between blocks; block_of()
 * finds the block by binary search, and the readers take a line's end from the next start or, at a
 * block's end, from its used count. visit_spans() gives text and device output whole runs of lines
 * instead of single ones.
 */
#include "ui/log_store.h"

#include <QtCore/QIODevice>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>

#include <algorithm>

namespace quillfern::ui {
namespace {

// Large enough that the blocks cost nothing per line, small enough that the unused end of the
// last one does not matter; its pages are touched only as the text arrives.
constexpr qsizetype kBlockSize = 256 * 1024;

}  // namespace

void LogStore::append(QStringView line) {
    // UTF-8 takes at most three bytes per UTF-16 unit; plus the line end.
    const qsizetype needed = line.size() * 3 + 1;
    // The test uses the worst case: 100 units ask for 301 bytes even if they fill only 101. Room
    // that is too short stays unused, which keeps the line in one piece.
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < needed) {
        Block block;
        block.capacity = std::max(kBlockSize, needed);
        block.data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(block.capacity));
        // size() does not count this line yet, so it is the line's own index.
        block.first_line = size();
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    char* start = block.data.get() + block.used;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char* end = encoder.appendToBuffer(start, line);
    *end++ = '\n';
    starts_.push_back(static_cast<quint32>(block.used));
    block.used += end - start;
    bytes_ += end - start;
}

const LogStore::Block& LogStore::block_of(qsizetype line) const {
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), line,
                                     [](qsizetype l, const Block& b) { return l < b.first_line; });
    return *(it - 1);
}

QString LogStore::line(qsizetype index) const { return QString::fromUtf8(line_utf8(index)); }

QByteArrayView LogStore::line_utf8(qsizetype index) const {
    const Block& block = block_of(index);
    const qsizetype start = starts_[static_cast<size_t>(index)];
    // Starts begin again at 0 in the next block, so a block's last line has to end at `used`.
    const bool last_in_block = &block == &blocks_.back() ? index + 1 == size() : index + 1 == (&block + 1)->first_line;
    const qsizetype end = last_in_block ? block.used : starts_[static_cast<size_t>(index + 1)];
    return QByteArrayView(block.data.get() + start, end - start - 1);
}

template <typename Visit>
void LogStore::visit_spans(qsizetype first, qsizetype last, Visit visit) const {
    while (first < last) {
        const Block& block = block_of(first);
        const qsizetype block_end_line = &block == &blocks_.back() ? size() : (&block + 1)->first_line;
        const qsizetype until = std::min(last, block_end_line);
        const qsizetype from = starts_[static_cast<size_t>(first)];
        const qsizetype to = until == block_end_line ? block.used : starts_[static_cast<size_t>(until)];
        if (!visit(block.data.get() + from, to - from)) return;
        first = until;
    }
}

void LogStore::append_lines(QString& out, qsizetype first, qsizetype last) const {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    visit_spans(first, last, [&](const char* data, qsizetype length) {
        out.append(decoder.decode(QByteArrayView(data, length)));
        return true;
    });
}

bool LogStore::write_to(QIODevice& device, bool crlf) const {
    bool ok = true;
    visit_spans(0, size(), [&](const char* data, qsizetype length) {
        if (!crlf) {
            ok = device.write(data, length) == length;
        } else {
            // Only one span is copied at a time. No multi-byte UTF-8 character contains the byte
            // of '\n', so a plain byte replacement is enough.
            QByteArray converted(data, length);
            converted.replace("\n", "\r\n");
            ok = device.write(converted) == converted.size();
        }
        return ok;
    });
    return ok;
}

void LogStore::clear() {
    blocks_.clear();
    starts_.clear();
    bytes_ = 0;
}

}  // namespace quillfern::ui
