/*
 * Builds the cards, panel headers and scrolled text areas of the workspace, and divides the space
 * between three upper cards and one lower card. Text areas give every line one measured height,
 * and their size hints are computed from it. WorkspaceGrid takes the cards' hints, passes them
 * with its own size to compute_grid_cells, and places the cards in the resulting cells. That
 * calculation needs no widgets. Changes of size, cards or hints lead to relayout, which starts
 * again from the current hints.
 */
#include "ui/workspace.h"

#include "common/numbers.h"
#include "ui/scroll_bar.h"
#include "ui/theme.h"

#include <QtCore/QEvent>
#include <QtCore/QScopedValueRollback>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfern::ui {
namespace {

constexpr int kGap = 10;
constexpr int kTextPadding = 10;

}  // namespace

// A label of 50 px at scale 1.5 gets 3 px above and below, so the row is 56 px and the bar 4 * 56
// / 40 = 5.6, rounded to 6. Rows up to 45 px keep the 4 px bar, and an unknown label height gives
// the 40 px row.
PanelHeaderSizes panel_header_sizes(int label_h, double ui_scale) {
    const int min_pad = std::max(2, round_half_even(2.0 * ui_scale));
    int title_row_h = 40;
    if (label_h > 0) title_row_h = std::max(40, label_h + 2 * min_pad);
    int bar_h = 4;
    if (title_row_h > 45) bar_h = std::max(4, round_half_even(4.0 * title_row_h / 40.0));
    return {title_row_h, bar_h};
}

PanelFrame::PanelFrame(const QColor& fill, const QColor& border, QWidget* parent)
    : QFrame(parent), fill_(fill), border_(border) {
    // Keeps a layout inside the panel off the 1 px border line.
    setContentsMargins(1, 1, 1, 1);
}

// The whole area is filled with the border colour first; the fill, one pixel smaller on each side,
// then leaves just the outline showing.
void PanelFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), border_);
    p.fillRect(rect().adjusted(1, 1, -1, -1), fill_);
}

QFrame* create_card_frame(const Theme& theme, QWidget* parent) {
    auto* card = new PanelFrame(theme.color(QStringLiteral("bg_card")), QColor(0x2F, 0x33, 0x36), parent);
    card->setObjectName(QStringLiteral("card"));
    return card;
}

QWidget* create_panel_header(const Theme& theme, QWidget* parent, const QString& title,
                             const QString& accent_color) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("panel_header"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QFrame(header);
    bar->setObjectName(QStringLiteral("accent_bar"));
    bar->setStyleSheet(QStringLiteral("background: %1; border: 0;").arg(accent_color));

    auto* row = new QWidget(header);
    row->setObjectName(QStringLiteral("title_row"));
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    label->setObjectName(QStringLiteral("panel_title"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme.font(QStringLiteral("heading")));
    label->setStyleSheet(QStringLiteral("color: %1; background: %2;")
                             .arg(theme.hex(QStringLiteral("text_primary")),
                                  theme.hex(QStringLiteral("bg_card"))));
    row_layout->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);

    // Measured only now because the label's size hint depends on the font and style sheet set
    // above.
    const PanelHeaderSizes sizes = panel_header_sizes(label->sizeHint().height(), theme.ui_scale());
    bar->setFixedHeight(sizes.bar_h);
    row->setFixedHeight(sizes.title_row_h);
    column->addWidget(bar);
    column->addWidget(row);
    return header;
}

// Ten lines of 18 px without a frame need 10 * 18 + 2 * 10 = 200 px. The padding counted here must
// match the viewport margins set in the TextArea constructor.
int text_area_height(const TextArea* text, int lines) { return lines * text->line_height() + 2 * kTextPadding + 2 * text->frameWidth(); }

TextArea::TextArea(int lines, QWidget* parent) : QTextEdit(parent), lines_(lines) {
    setAcceptRichText(false);
    // The document's own margin would add height that text_area_height does not count, and would
    // shift the lines off whole steps.
    document()->setDocumentMargin(0);
    setViewportMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
    // Text set, typed or pasted: its lines take the one height.
    connect(document(), &QTextDocument::contentsChanged, this, &TextArea::even_lines);
    even_lines();
}

// Lays out one sample with Latin and Chinese characters, so a fallback font takes part in the
// measurement. Rounding up gives whole pixels without cutting glyphs, and the minimum of 1 keeps
// the height and scroll step above zero.
int TextArea::line_height() const {
    QTextLayout sample(QStringLiteral("Ag中文"), font());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);
    sample.endLayout();
    return std::max(1, static_cast<int>(std::ceil(line.height())));
}

void TextArea::even_lines() {
    // Changing a block format makes the document report a change, which calls this method again;
    // the flag ends that inner call at once.
    if (evening_) return;
    const QScopedValueRollback guard(evening_, true);
    const qreal height = line_height();
    verticalScrollBar()->setSingleStep(static_cast<int>(height));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        // Blocks that already have the height are left alone, so a keystroke does not reformat the
        // whole document. The exact comparison works because the height is a whole number.
        if (current.lineHeightType() == QTextBlockFormat::FixedHeight && current.lineHeight() == height) continue;
        QTextBlockFormat format;
        format.setLineHeight(height, QTextBlockFormat::FixedHeight);
        QTextCursor(block).mergeBlockFormat(format);
    }
}

// A new font changes the measured line height, so blocks holding the old fixed height must be
// updated.
void TextArea::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) even_lines();
}

// The width of 1 leaves the real width to the surrounding layout; only the height carries a
// request.
QSize TextArea::sizeHint() const { return {1, text_area_height(this, lines_)}; }

QSize TextArea::minimumSizeHint() const { return {1, text_area_height(this, 1)}; }

// The container becomes the parent of both the area and its layout, so the returned pointers do
// not own anything. The area takes the stretch, which leaves the bar its own width.
ScrolledArea wrap_with_scroll_bar(const Theme& theme, QWidget* parent, QAbstractScrollArea* area) {
    ScrolledArea result;
    result.container = new QWidget(parent);
    result.container->setObjectName(QStringLiteral("text_container"));
    fill_background(result.container, theme.color(QStringLiteral("bg_primary")));
    auto* layout = new QHBoxLayout(result.container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    area->setParent(result.container);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    result.scroll_bar = create_modern_scrollbar(theme, result.container, area);
    layout->addWidget(area, 1);
    layout->addWidget(result.scroll_bar);
    return result;
}

ModernText create_modern_text(const Theme& theme, QWidget* parent, int lines) {
    ModernText result;
    // Created without a parent because wrap_with_scroll_bar moves it into the container.
    result.text = new TextArea(lines, nullptr);
    result.text->setFrameShape(QFrame::NoFrame);
    result.text->setFont(theme.font(QStringLiteral("mono")));
    result.text->setStyleSheet(theme.text_area_style_sheet());
    result.text->setLineWrapMode(QTextEdit::WidgetWidth);
    result.text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const ScrolledArea wrapped = wrap_with_scroll_bar(theme, parent, result.text);
    result.container = wrapped.container;
    result.scroll_bar = wrapped.scroll_bar;
    return result;
}

GridCells compute_grid_cells(QSize size, int top_request, int bottom_request, bool mac, int top_minimum) {
    GridCells cells;
    const int width = std::max(0, size.width());
    // The middle column takes what the integer division leaves over: a width of 1280 gives 312,
    // 656 and 312, which add up to 1280 again.
    const int side = width * 10 / 41;
    const int widths[3] = {side, width - 2 * side, side};

    int top_h = top_request;
    int bottom_h = bottom_request;
    // With requests of 300 and 200 in a height of 700, the spare 200 makes the rows 400 and 300.
    // Missing height is negative spare and shrinks both rows; an odd pixel falls to the lower row.
    const int spare = size.height() - (top_request + bottom_request);
    top_h += spare / 2;
    bottom_h += spare - spare / 2;
    // Takes the lower row's shortfall from the upper one: 350 and 150 become 300 and 200. The
    // upper minimum is applied afterwards and wins, so a minimum of 320 in a height of 500 leaves
    // the lower row 180.
    if (mac && bottom_h < 200) {
        top_h -= 200 - bottom_h;
        bottom_h = 200;
    }
    // What the upper cards cannot do without comes first, as far as the height goes.
    top_h = std::max({0, top_h, std::min(top_minimum, size.height())});
    bottom_h = std::max(0, std::min(bottom_h, size.height() - top_h));

    int x = 0;
    for (int i = 0; i < 3; ++i) {
        cells.top[i] = QRect(x, 0, widths[i], top_h);
        x += widths[i];
    }
    cells.bottom = QRect(0, top_h, width, bottom_h);
    return cells;
}

WorkspaceGrid::WorkspaceGrid(bool mac, QWidget* parent) : QWidget(parent), mac_(mac) {}

// Null entries leave their cells empty. The cards are not given a new parent here, and their
// geometry is set in their parent's coordinates, so they should already be children of the grid.
void WorkspaceGrid::set_cards(std::array<QWidget*, 3> top, QWidget* bottom) {
    top_ = top;
    bottom_ = bottom;
    relayout();
}

// The tallest card decides, plus the gap that relayout cuts from the cell: hints of 200, 260 and
// 240 give 270.
int WorkspaceGrid::top_request() const {
    int request = 0;
    for (QWidget* card : top_) {
        if (card) request = std::max(request, card->sizeHint().height() + kGap);
    }
    return request;
}

int WorkspaceGrid::top_minimum() const {
    int minimum = 0;
    for (QWidget* card : top_) {
        if (card) minimum = std::max(minimum, card->minimumSizeHint().height() + kGap);
    }
    return minimum;
}

int WorkspaceGrid::bottom_request() const {
    return bottom_ ? bottom_->sizeHint().height() + kGap : 0;
}

GridCells WorkspaceGrid::cells() const {
    return compute_grid_cells(size(), top_request(), bottom_request(), mac_, top_minimum());
}

QSize WorkspaceGrid::sizeHint() const {
    int width = 0;
    for (QWidget* card : top_) {
        if (card) width += card->sizeHint().width() + kGap;
    }
    return {width, top_request() + bottom_request()};
}

void WorkspaceGrid::resizeEvent(QResizeEvent*) { relayout(); }

bool WorkspaceGrid::event(QEvent* event) {
    // The grid has no QLayout, so this event is how it learns that a card's size hint has changed.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
}

void WorkspaceGrid::relayout() {
    const GridCells grid = cells();
    for (int i = 0; i < 3; ++i) {
        if (!top_[i]) continue;
        const int right_gap = i < 2 ? kGap : 0;
        // A cell of 312 by 400 in the first two columns gives a card of 302 by 390; the last
        // column keeps its full width.
        top_[i]->setGeometry(grid.top[i].adjusted(0, 0, -right_gap, -kGap));
    }
    if (bottom_) bottom_->setGeometry(grid.bottom.adjusted(0, 0, 0, -kGap));
}

}  // namespace quillfern::ui
