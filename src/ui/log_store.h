#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <deque>
#include <memory>
#include <vector>

class QIODevice;

namespace quillfern::ui {

// The console's finished lines: UTF-8 with their line ends, packed into large blocks, and one
// 4-byte start per line. A day of progress lines costs little more than its text, and saving
// writes the blocks as they are.
class LogStore final {
public:
    // Adds a finished line (without its line end).
    void append(QStringView line);
    qsizetype size() const { return static_cast<qsizetype>(starts_.size()); }
    QString line(qsizetype index) const;
    // The same line's UTF-8 bytes (without the line end), valid until the store changes.
    QByteArrayView line_utf8(qsizetype index) const;
    // Lines [first, last) as text, each followed by '\n'.
    void append_lines(QString& out, qsizetype first, qsizetype last) const;
    // Every line with its line end ("\r\n" when crlf), as UTF-8; false when the device refused.
    bool write_to(QIODevice& device, bool crlf) const;
    qint64 utf8_size() const { return bytes_; }
    void clear();

private:
    struct Block {
        std::unique_ptr<char[]> data;
        qsizetype capacity = 0;
        qsizetype used = 0;
        qsizetype first_line = 0;
    };
    const Block& block_of(qsizetype line) const;
    // The bytes of lines [first, last) that lie in one block, line ends included.
    template <typename Visit>
    void visit_spans(qsizetype first, qsizetype last, Visit visit) const;

    std::vector<Block> blocks_;
    std::deque<quint32> starts_;  // each line's offset in its block
    qint64 bytes_ = 0;
};

}  // namespace quillfern::ui
