#pragma once

#include <QtCore/QStringList>

#include <vector>

namespace quillfern::cli {

// A plain text table: a header row and left-aligned columns two blanks apart, measured in
// terminal cells (Chinese characters and pictographs take two).
class Table final {
public:
    explicit Table(QStringList header) : header_(std::move(header)) {}
    void add(QStringList row) { rows_.push_back(std::move(row)); }
    QString text() const;

    static int cells(const QString& text);

private:
    QStringList header_;
    std::vector<QStringList> rows_;
};

}  // namespace quillfern::cli
