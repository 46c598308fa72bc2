#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <memory>
#include <vector>

class QTextLayout;

namespace quillfern::ui {

// The console's text area. It keeps every line of the run and stays fast with hundreds of
// thousands of them: lines are wrapped by cached character widths and only the rows on screen
// are laid out and drawn. The text can be selected and copied, and what the user types is
// added at its end like a logged line.
class LogView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(int requested_lines, QWidget* parent = nullptr);
    ~LogView() override;

    // Appends text at the end; each '\n' ends a line.
    void append_text(QStringView text);
    void clear();
    // The whole text: lines joined by '\n' (after logged lines, the text ends in '\n').
    QString text() const;
    int line_count() const { return static_cast<int>(lines_.size()); }
    void scroll_to_end();
    bool at_end() const;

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

    qreal advance(char32_t code_point);
    qreal wrap_width() const;
    std::vector<Segment> wrap(const QString& text);
    int rows_of(const QString& text) { return static_cast<int>(wrap(text).size()); }
    void rewrap_all();
    void set_line_rows(size_t index);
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
    std::vector<QString> lines_;
    std::vector<int> line_rows_;    // wrapped rows of each line
    std::vector<int> row_before_;   // rows above each line
    int total_rows_ = 0;
    QHash<char32_t, qreal> advances_;
    QHash<QString, std::shared_ptr<QTextLayout>> layouts_;
    Position anchor_;
    Position cursor_;
    bool selecting_ = false;
};

}  // namespace quillfern::ui
