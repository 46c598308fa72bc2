#pragma once

#include "device/log_filter.h"
#include "ui/log_store.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace quillfern::ui {

// The console's text area. It keeps every line of the run and stays fast with millions of
// them: finished lines are kept as UTF-8 in a LogStore, lines are wrapped by cached character
// widths and only the rows on screen are laid out and drawn. Appending only stores the text;
// the scroll range and the screen follow once per burst (sync()). The text can be selected and
// copied, and what the user types is added at its end like a logged line.
//
// A filter shows only some lines (a text, and whether the detail lines, "[HH:MM:SS] 𝓋 …" and
// the lines of such a message, are shown); every line is still kept, and text() and
// write_text() give them all. The line being written (where typing goes) is always shown.
class LogView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(int requested_lines, QWidget* parent = nullptr);
    ~LogView() override;

    // Appends text at the end; each '\n' ends a line.
    void append_text(QStringView text);
    // Appends one line (a line end is added) and keeps the end in view.
    void append_line(QStringView line);
    void clear();
    // The whole text: lines joined by '\n' (after logged lines, the text ends in '\n').
    QString text() const;
    // The whole text as UTF-8, written in large pieces; false when the device refused.
    bool write_text(QIODevice& device, bool crlf) const;
    int line_count() const { return static_cast<int>(store_.size()) + 1; }
    // Shows only the lines holding `text` (case ignored; empty: every line), and without the
    // detail lines when `hide_details`. The view stays at the end when it was there.
    void set_filter(const QString& text, bool hide_details);
    bool filtered() const { return filtered_.has_value(); }
    // The lines shown, the one being written included.
    int shown_line_count() const { return filtered_ ? static_cast<int>(filtered_->lines.size()) + 1 : line_count(); }
    // The text of a line shown (0 is the first shown).
    QString shown_line(int index) const { return line_text(store_line(index)); }
    void scroll_to_end();
    bool at_end();
    // Brings the scroll range, the position and the screen up to date with appended text. Runs
    // by itself once the event loop gets its turn; call it before reading the scroll bar sooner.
    void sync();

    QString selected_text() const;
    void select_all();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Position {
        int line = 0;
        int column = 0;
        bool operator<(const Position& o) const { return line != o.line ? line < o.line : column < o.column; }
        bool operator==(const Position& o) const { return line == o.line && column == o.column; }
    };
    struct Segment {
        int start;
        int length;
    };
    // The lines a filter leaves, with their rows (positions then count lines shown, not lines kept).
    struct Filtered {
        TextMatcher text;
        bool hide_details = false;
        std::vector<int> lines;       // the finished lines shown, by their number in the store
        std::deque<int> row_before;   // rows above each of them, the line being written last
    };
    // A line's rows as painting and pointing need them. A line of ordinary length is wrapped
    // when needed; a long one's rows are kept (with where each row's UTF-8 begins in the store),
    // so that showing part of a line of millions of characters costs what is on screen.
    struct WrappedLine {
        int index = -1;
        std::vector<Segment> segments;
        QString text;                         // the whole line; empty for a kept long line
        std::vector<qsizetype> utf8_starts;  // a kept long line's rows in the store's bytes
        quint64 last_used = 0;
    };

    qreal advance(char32_t code_point);
    qreal wrap_width() const;
    // The rows of a wrapped line; `segments` receives them when given.
    int wrap(QStringView text, std::vector<Segment>* segments = nullptr);
    QString line_text(int index) const;
    // The store's number of the line shown at `shown` (store_.size(): the line being written).
    int store_line(int shown) const;
    const std::deque<int>& shown_rows() const { return filtered_ ? filtered_->row_before : row_before_; }
    bool passes(qsizetype line) const;
    void rebuild_filtered();
    int line_length(int index) const { return static_cast<int>(line_text(index).size()); }
    const WrappedLine& wrapped_line(int index);
    QString row_text(const WrappedLine& line, size_t row) const;
    void forget_long_line(int index);
    void close_line(QStringView line);
    void text_changed(bool follow);
    void rewrap_all();
    void update_scroll_range();
    int row_height() const;
    qreal baseline() const;
    int visible_rows() const;
    QTextLayout* layout_for(const QString& segment);
    Position position_at(const QPoint& viewport_point);
    void copy_selection() const;
    void type_text(const QString& text);

    void measure_rows() const;

    int requested_lines_;
    int padding_ = 10;
    mutable bool rows_measured_ = false;
    mutable int row_height_ = 16;
    mutable qreal baseline_ = 12;
    LogStore store_;               // every line but the last
    std::vector<bool> details_;    // per finished line: part of a detail message ("𝓋")
    std::optional<Filtered> filtered_;
    QString open_;                 // the last line, still growing
    std::deque<int> row_before_;   // rows above each line, the open one included
    int total_rows_ = 0;
    qreal wrapped_width_ = -1;  // the width every line's rows were counted for
    WrappedLine scratch_;
    std::vector<WrappedLine> long_lines_;
    quint64 uses_ = 0;
    bool sync_pending_ = false;
    bool sync_posted_ = false;
    bool follow_end_ = false;
    // Widths of the Basic Multilingual Plane by code point (negative: not measured yet), the
    // rest in a hash: wrapping a line looks up each of its characters.
    std::vector<float> plane_advances_;
    QHash<char32_t, qreal> advances_;
    QHash<QString, std::shared_ptr<QTextLayout>> layouts_;
    Position anchor_;
    Position cursor_;
    bool selecting_ = false;
};

}  // namespace quillfern::ui
