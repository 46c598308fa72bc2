#include "cli/table.h"

namespace quillfern::cli {
namespace {

bool is_wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

int Table::cells(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        if (c == 0xFE0F || c == 0x200B) continue;  // variation selector, zero-width space
        width += is_wide(c) ? 2 : 1;
    }
    return width;
}

QString Table::text() const {
    std::vector<int> widths;
    auto measure = [&](const QStringList& row) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (static_cast<size_t>(i) >= widths.size()) widths.push_back(0);
            widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], cells(row[i]));
        }
    };
    measure(header_);
    for (const QStringList& row : rows_) measure(row);
    QString text;
    auto write = [&](const QStringList& row) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Line breaks inside a cell would break the table; they become blanks.
            const QString cell = QString(row[i]).replace(u'\n', u' ');
            line += cell;
            if (i + 1 < row.size()) line += QString(widths[static_cast<size_t>(i)] - cells(cell) + 2, u' ');
        }
        text += line.trimmed() + u'\n';
    };
    write(header_);
    for (const QStringList& row : rows_) write(row);
    return text;
}

}  // namespace quillfern::cli
