#pragma once

#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtWidgets/QFrame>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#include <array>
#include <vector>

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

// A scroll area that scrolls its content only where it has too little room for it, in the
// directions given, and is never smaller than the content in the others. Its content's layout
// changes reach the area's hints and range, and a control the keyboard reaches is scrolled
// into view (the window's own tab order moves the focus without asking the area).
class ScrollPane final : public QScrollArea {
    Q_OBJECT
public:
    ScrollPane(const Theme& theme, QWidget* content, Qt::Orientations scrolled, QWidget* parent);
    // The height that shows all of the content, unscrolled and unshrunk.
    int need_height() const;
    // Scrolls `child` (in the content) into view whenever it is shown.
    void keep_in_view(QWidget* child);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Orientations scrolled_;
    QList<QWidget*> kept_in_view_;
};

// `width` split in proportion to `weights`, each part truncated and the part `taker` taking
// what the rounding leaves; a part that would fall below its minimum gets the minimum instead and
// the others share the rest (the last free one taking the rounding when `taker` is not free).
std::vector<int> share_widths(int width, const std::vector<double>& weights, const std::vector<int>& minimum, int taker);

// What the workspace's cells ask for, in pixels, gaps included.
struct GridDemand {
    std::array<int, 3> column_minimum{};  // below these the upper cards cut their texts
    int top_request = 0;                  // the upper cards' preferred height
    int top_need = 0;                     // all of their controls shown, unscrolled
    int top_minimum = 0;                  // less would hide even what scrolls
    int bottom_request = 0;
    int bottom_minimum = 0;               // the console with its three lines
};

// The workspace grid: three uniform columns weighted 10 : 21 : 10 over two rows.
struct GridCells {
    std::array<QRect, 3> top;  // cells of row 0, columns 0..2
    QRect bottom;              // row 1, spanning all columns
};
// Columns keep 10 : 21 : 10 while each gets its minimum; a column that would not takes its
// minimum and the others share the rest by their weights. Rows start from their requests and
// share the spare (or missing) height equally; then the console keeps its minimum (on macOS at
// least 200 px), the upper row takes from the rest what it needs to show its controls, and
// neither row goes below its minimum as far as the height goes.
GridCells compute_grid_cells(QSize size, const GridDemand& demand, bool mac);

class WorkspaceGrid final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceGrid(bool mac, QWidget* parent = nullptr);
    // Cards sit in their cells with a gap of 10 to the right (columns 0 and 1) and below.
    // `scrolled`: a card's body that scrolls rather than squeeze, counted by what it needs.
    void set_cards(std::array<QWidget*, 3> top, QWidget* bottom, std::array<ScrollPane*, 3> scrolled = {});
    GridDemand demand() const;
    GridCells cells() const;
    // The size at which every card shows all of its controls with nothing scrolled.
    QSize need() const;
    QSize sizeHint() const override;
    // Below it the workspace scrolls.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // need() changed: a card gained or lost controls (the device box, a job's progress row).
    void need_changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();

    bool mac_;
    std::array<QWidget*, 3> top_{};
    std::array<ScrollPane*, 3> scrolled_{};
    QWidget* bottom_ = nullptr;
    QSize last_need_;
};

}  // namespace quillfern::ui
