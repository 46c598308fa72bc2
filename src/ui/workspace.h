#pragma once

#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtWidgets/QFrame>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#include <array>

class QAbstractScrollArea;
class QLabel;

namespace quillfern::ui {

class Theme;
class ModernScrollBar;

struct PanelHeaderSizes {
    int title_row_h;
    int bar_h;
};
// Title row and accent bar heights for a title label of label_h pixels (0: unknown).
PanelHeaderSizes panel_header_sizes(int label_h, double ui_scale);

// A flat panel: a fill inside a 1 px border line, painted by the panel itself. A style sheet
// would do the same, but it puts every widget inside the panel under the style-sheet style,
// which makes the whole window slower to polish and lay out.
class PanelFrame final : public QFrame {
    Q_OBJECT
public:
    PanelFrame(const QColor& fill, const QColor& border, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
};

// A card: bg_card with a 1 px border line.
QFrame* create_card_frame(const Theme& theme, QWidget* parent);

// create_panel_header: accent bar over a title row; the caller places it with its margins.
QWidget* create_panel_header(const Theme& theme, QWidget* parent, const QString& title,
                             const QString& accent_color);

// A plain-text area that asks for the height of a fixed number of lines and takes any width.
// Every line is as tall as one holding Chinese text (whose fallback font has the taller line),
// whatever it holds, and the padding lies outside the viewport: a height of whole lines shows
// whole lines only, and scrolling moves by whole lines.
class TextArea final : public QTextEdit {
    Q_OBJECT
public:
    TextArea(int lines, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int line_height() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void even_lines();

    int lines_;
    bool evening_ = false;
};

// A scroll area beside its themed scroll bar, both held in `container`, which the caller places.
struct ScrolledArea {
    QWidget* container = nullptr;
    ModernScrollBar* scroll_bar = nullptr;
};
ScrolledArea wrap_with_scroll_bar(const Theme& theme, QWidget* parent, QAbstractScrollArea* area);

// create_modern_text: a text area with its own themed scroll bar, held in `container`.
struct ModernText {
    TextArea* text = nullptr;
    QWidget* container = nullptr;
    ModernScrollBar* scroll_bar = nullptr;
};
ModernText create_modern_text(const Theme& theme, QWidget* parent, int lines = 10);
// Height of a text area showing exactly `lines` lines.
int text_area_height(const TextArea* text, int lines);

// The workspace grid: three uniform columns weighted 10 : 21 : 10 over two rows.
struct GridCells {
    std::array<QRect, 3> top;  // cells of row 0, columns 0..2
    QRect bottom;              // row 1, spanning all columns
};
// Rows start from their requested heights and share the spare (or missing) height equally;
// on macOS the lower row never drops below 200 px. The upper row never drops below
// `top_minimum` (what its cards cannot do without), as far as the height goes.
GridCells compute_grid_cells(QSize size, int top_request, int bottom_request, bool mac, int top_minimum = 0);

class WorkspaceGrid final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceGrid(bool mac, QWidget* parent = nullptr);
    // Cards sit in their cells with a gap of 10 to the right (columns 0 and 1) and below.
    void set_cards(std::array<QWidget*, 3> top, QWidget* bottom);
    GridCells cells() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    int top_request() const;
    int top_minimum() const;
    int bottom_request() const;

    bool mac_;
    std::array<QWidget*, 3> top_{};
    QWidget* bottom_ = nullptr;
};

}  // namespace quillfern::ui
