/*
 * Builds the workspace's styled widgets and works out where its cards go. Sizes travel upward and
 * rectangles downward: a ScrollPane turns its content's size hints into its own,
 * WorkspaceGrid::demand() gathers the hints of the cards, compute_grid_cells() turns them into
 * cells, and relayout() moves the cards there. Layout requests keep this current: the pane posts
 * its content's requests on to itself, and the grid, which has no QLayout, places its cards again
 * and signals a changed need. TextArea gives its lines one height, so that heights can be counted
 * in lines.
 */
#include "ui/workspace.h"

#include "common/numbers.h"
#include "ui/scroll_bar.h"
#include "ui/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfern::ui {
namespace {

// demand() adds this gap to what the cards ask for and relayout() takes it off the cells again, so
// the two must agree on which sides have one.
constexpr int kGap = 10;
constexpr int kTextPadding = 10;

}  // namespace

// The row grows past 40 only when the label and its padding need it, and the bar follows in the
// ratio 4 : 40. At scale 2.0 the padding is 4, so a 52 px label gives a row of 60 and a bar of 6.
// A row of 45 would give 4.5, which rounds half to even to 4, so the bar first changes at 46.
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
    // Keeps a layout inside the panel off the border line that paintEvent() draws.
    setContentsMargins(1, 1, 1, 1);
}

void PanelFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The border colour covers the whole panel first; the fill, inset by one pixel on each side,
    // then leaves just the line visible.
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

    // The label is measured only now, after its font and style are set, because the row and bar
    // heights depend on the height of the finished text.
    const PanelHeaderSizes sizes = panel_header_sizes(label->sizeHint().height(), theme.ui_scale());
    bar->setFixedHeight(sizes.bar_h);
    row->setFixedHeight(sizes.title_row_h);
    column->addWidget(bar);
    column->addWidget(row);
    return header;
}

// Adds the padding and the frame, which lie outside the lines, at both top and bottom. Three lines
// of 18 px without a frame take 54 + 20 = 74 px.
int text_area_height(const TextArea* text, int lines) { return lines * text->line_height() + 2 * kTextPadding + 2 * text->frameWidth(); }

TextArea::TextArea(int lines, QWidget* parent) : QTextEdit(parent), lines_(lines) {
    setAcceptRichText(false);
    // The document's own margin would add to the viewport margins and make text_area_height() come
    // out too small for its lines.
    document()->setDocumentMargin(0);
    setViewportMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
    // Text set, typed or pasted: its lines take the one height.
    connect(document(), &QTextDocument::contentsChanged, this, &TextArea::even_lines);
    even_lines();
}

// Lays out a sample with Latin and Chinese characters, so the result covers the fallback font too.
// The height is rounded up to whole pixels, since a fraction lost per line would add up over many
// lines, and is at least 1.
int TextArea::line_height() const {
    QTextLayout sample(QStringLiteral("Ag中文"), font());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);
    sample.endLayout();
    return std::max(1, static_cast<int>(std::ceil(line.height())));
}

void TextArea::even_lines() {
    // Changing a block's format makes the document emit contentsChanged, which calls this method
    // again; the flag ends that inner call at once.
    if (evening_) return;
    const QScopedValueRollback guard(evening_, true);
    const qreal height = line_height();
    // One scroll step is one line, so stepping from a line boundary ends on another.
    verticalScrollBar()->setSingleStep(static_cast<int>(height));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        // Blocks that already have the height are left alone, so an ordinary edit does not
        // reformat the whole document. Merging changes just the line height and keeps the block's
        // other properties.
        if (current.lineHeightType() == QTextBlockFormat::FixedHeight && current.lineHeight() == height) continue;
        QTextBlockFormat format;
        format.setLineHeight(height, QTextBlockFormat::FixedHeight);
        QTextCursor(block).mergeBlockFormat(format);
    }
}

void TextArea::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    // The height comes from the font, so a new font makes the one stored in every block out of
    // date.
    if (event->type() == QEvent::FontChange) even_lines();
}

QSize TextArea::sizeHint() const { return {1, text_area_height(this, lines_)}; }

QSize TextArea::minimumSizeHint() const { return {1, text_area_height(this, 1)}; }

ScrolledArea wrap_with_scroll_bar(const Theme& theme, QWidget* parent, QAbstractScrollArea* area) {
    ScrolledArea result;
    result.container = new QWidget(parent);
    result.container->setObjectName(QStringLiteral("text_container"));
    fill_background(result.container, theme.color(QStringLiteral("bg_primary")));
    auto* layout = new QHBoxLayout(result.container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The container becomes the area's parent and so its owner; a caller may pass an area that has
    // no parent yet, as create_modern_text() does.
    area->setParent(result.container);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    result.scroll_bar = create_modern_scrollbar(theme, result.container, area);
    layout->addWidget(area, 1);
    layout->addWidget(result.scroll_bar);
    return result;
}

ModernText create_modern_text(const Theme& theme, QWidget* parent, int lines) {
    ModernText result;
    result.text = new TextArea(lines, nullptr);
    result.text->setFrameShape(QFrame::NoFrame);
    result.text->setFont(theme.font(QStringLiteral("mono")));
    result.text->setStyleSheet(theme.text_area_style_sheet());
    result.text->setLineWrapMode(QTextEdit::WidgetWidth);
    // Lines wrap at the widget's width, so there is nothing to scroll sideways, and a bar at the
    // bottom would take height from the counted lines.
    result.text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const ScrolledArea wrapped = wrap_with_scroll_bar(theme, parent, result.text);
    result.container = wrapped.container;
    result.scroll_bar = wrapped.scroll_bar;
    return result;
}

// --- scroll pane --------------------------------------------------------------------------

ScrollPane::ScrollPane(const Theme& theme, QWidget* content, Qt::Orientations scrolled, QWidget* parent)
    : QScrollArea(parent), scrolled_(scrolled) {
    setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of both bars. They are set before anything asks for size
    // hints, which read the bars' own sizes.
    setVerticalScrollBar(new ModernScrollBar(theme));
    setHorizontalScrollBar(new ModernScrollBar(theme, nullptr, Qt::Horizontal));
    if (!(scrolled & Qt::Vertical)) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!(scrolled & Qt::Horizontal)) setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // What lies behind shows through.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setWidget(content);
    // With the pane as context object the connection ends when the pane is destroyed. The new
    // focus widget is null when the focus leaves the application, and widgets outside the content
    // are ignored.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && widget() && widget()->isAncestorOf(now)) ensureWidgetVisible(now, 0, 0);
    });
}

int ScrollPane::need_height() const { return widget() ? widget()->sizeHint().height() : 0; }

QSize ScrollPane::sizeHint() const {
    if (!widget()) return QScrollArea::sizeHint();
    const QSize content = widget()->sizeHint();
    // Room for a bar is counted in each scrolled direction even while the bar is hidden, so its
    // appearance does not squeeze the content.
    return {content.width() + (scrolled_ & Qt::Vertical ? verticalScrollBar()->sizeHint().width() : 0),
            content.height() + (scrolled_ & Qt::Horizontal ? horizontalScrollBar()->sizeHint().height() : 0)};
}

// Along a scrolled direction, room for its scroll bar; across it, the content with the bar beside.
QSize ScrollPane::minimumSizeHint() const {
    if (!widget()) return QScrollArea::minimumSizeHint();
    const QSize content = widget()->minimumSizeHint();
    const QSize vertical = verticalScrollBar()->sizeHint();
    const QSize horizontal = horizontalScrollBar()->sizeHint();
    // With vertical scrolling only, a content minimum of 200 x 500 and a vertical bar hint of 12 x
    // 60 give 212 x 60: the height may shrink to the bar's, while the width stays whole.
    int width = scrolled_ & Qt::Horizontal ? horizontal.width() : content.width();
    int height = scrolled_ & Qt::Vertical ? vertical.height() : content.height();
    if (scrolled_ & Qt::Vertical) width += vertical.width();
    if (scrolled_ & Qt::Horizontal) height += horizontal.height();
    return {width, height};
}

bool ScrollPane::event(QEvent* event) {
    // Posted when the content's layout changed: the hints follow (and the range, in QScrollArea).
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::event(event);
}

void ScrollPane::keep_in_view(QWidget* child) {
    kept_in_view_.append(child);
    child->installEventFilter(this);
}

bool ScrollPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // The content's request is delivered to the content alone, so a fresh one is posted to the
        // pane, where event() refreshes the hints. Posting rather than sending lets the content
        // handle its own request first.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    if (event->type() == QEvent::Show && kept_in_view_.contains(watched)) {
        // Once the layout has made room for it.
        QPointer<QWidget> child = static_cast<QWidget*>(watched);
        // The zero timer runs once control is back in the event loop. By then the child may be
        // deleted, which clears the QPointer, or hidden again, so both are checked.
        QTimer::singleShot(0, this, [this, child] {
            if (child && child->isVisible()) ensureWidgetVisible(child, 0, 0);
        });
    }
    return QScrollArea::eventFilter(watched, event);
}

// --- grid ---------------------------------------------------------------------------------

std::vector<int> share_widths(int width, const std::vector<double>& weights, const std::vector<int>& minimum, int taker) {
    const size_t n = weights.size();
    std::vector<bool> fixed(n, false);
    std::vector<int> widths(n, 0);
    for (;;) {
        int rest = width;
        double sum = 0;
        int rounding = -1;
        for (size_t i = 0; i < n; ++i) {
            if (fixed[i]) {
                widths[i] = minimum[i];
                rest -= minimum[i];
            } else {
                sum += weights[i];
                if (rounding != taker) rounding = static_cast<int>(i);
            }
        }
        // With every column fixed the minimums stand, even if their sum exceeds the width: three
        // minimums of 60 in a width of 100 return 180 in total.
        if (rounding < 0 || sum <= 0) return widths;
        int given = 0;
        for (size_t i = 0; i < n; ++i) {
            if (fixed[i] || static_cast<int>(i) == rounding) continue;
            // The rest turns negative when the fixed minimums exceed the width; the shares are
            // then 0 instead of negative.
            widths[i] = static_cast<int>(std::max(0, rest) * weights[i] / sum);
            given += widths[i];
        }
        widths[static_cast<size_t>(rounding)] = rest - given;
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            if (!fixed[i] && widths[i] < minimum[i]) fixed[i] = changed = true;
        }
        if (!changed) return widths;
    }
}

GridCells compute_grid_cells(QSize size, const GridDemand& demand, bool mac) {
    GridCells cells;
    // 10 : 21 : 10, the side columns truncated and the middle one taking the rest.
    const std::vector<int> widths = share_widths(std::max(0, size.width()), {10, 21, 10},
                                                 {demand.column_minimum.begin(), demand.column_minimum.end()}, 1);

    const int height = std::max(0, size.height());
    const int bottom_floor = mac ? std::max(200, demand.bottom_minimum) : demand.bottom_minimum;
    // The requests first, and the spare (or missing) height halved between the rows.
    int top = demand.top_request + (height - demand.top_request - demand.bottom_request) / 2;
    top = std::min(top, height - bottom_floor);
    top = std::max(top, std::min(demand.top_need, height - bottom_floor));
    top = std::clamp(std::max(top, demand.top_minimum), 0, height);

    int x = 0;
    for (int i = 0; i < 3; ++i) {
        cells.top[i] = QRect(x, 0, widths[static_cast<size_t>(i)], top);
        x += widths[static_cast<size_t>(i)];
    }
    // The columns can be wider than the grid when their minimums are; the bottom cell then spans
    // them all.
    cells.bottom = QRect(0, top, std::max(x, std::max(0, size.width())), height - top);
    return cells;
}

WorkspaceGrid::WorkspaceGrid(bool mac, QWidget* parent) : QWidget(parent), mac_(mac) {}

// Stores the pointers without reparenting the cards. Null entries are allowed and are skipped when
// measuring and placing; scrolled[i] belongs to the card top[i].
void WorkspaceGrid::set_cards(std::array<QWidget*, 3> top, QWidget* bottom, std::array<ScrollPane*, 3> scrolled) {
    top_ = top;
    bottom_ = bottom;
    scrolled_ = scrolled;
    relayout();
}

GridDemand WorkspaceGrid::demand() const {
    GridDemand demand;
    for (int i = 0; i < 3; ++i) {
        const QWidget* card = top_[i];
        if (!card) continue;
        const QSize minimum = card->minimumSizeHint();
        demand.column_minimum[i] = minimum.width() + (i < 2 ? kGap : 0);
        demand.top_request = std::max(demand.top_request, card->sizeHint().height() + kGap);
        demand.top_minimum = std::max(demand.top_minimum, minimum.height() + kGap);
        int need = minimum.height();
        // A pane's minimum hides part of its content, so the hidden part is added back. A card
        // with minimum height 150, whose pane has minimum 60 and needs 400, needs 150 + 340 = 490
        // before the gap.
        if (const ScrollPane* column = scrolled_[i]) need += std::max(0, column->need_height() - column->minimumSizeHint().height());
        demand.top_need = std::max(demand.top_need, need + kGap);
    }
    if (bottom_) {
        demand.bottom_request = bottom_->sizeHint().height() + kGap;
        demand.bottom_minimum = bottom_->minimumSizeHint().height() + kGap;
    }
    return demand;
}

GridCells WorkspaceGrid::cells() const { return compute_grid_cells(size(), demand(), mac_); }

namespace {

int width_of(const GridDemand& demand, const QWidget* bottom) {
    const int columns = demand.column_minimum[0] + demand.column_minimum[1] + demand.column_minimum[2];
    return std::max(columns, bottom ? bottom->minimumSizeHint().width() : 0);
}

}  // namespace

QSize WorkspaceGrid::need() const {
    const GridDemand d = demand();
    return {width_of(d, bottom_), std::max(d.top_need, d.top_minimum) + d.bottom_minimum};
}

QSize WorkspaceGrid::minimumSizeHint() const {
    const GridDemand d = demand();
    return {width_of(d, bottom_), d.top_minimum + d.bottom_minimum};
}

QSize WorkspaceGrid::sizeHint() const {
    const GridDemand d = demand();
    int width = 0;
    for (QWidget* card : top_) {
        if (card) width += card->sizeHint().width() + kGap;
    }
    return QSize(width, d.top_request + d.bottom_request).expandedTo({width_of(d, bottom_), d.top_minimum + d.bottom_minimum});
}

void WorkspaceGrid::resizeEvent(QResizeEvent*) { relayout(); }

bool WorkspaceGrid::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        // The new size is stored before the signal, so a slot that leads back here does not emit
        // again for the same need. last_need_ starts as an invalid size, so the first layout
        // request emits.
        if (const QSize now = need(); now != last_need_) {
            last_need_ = now;
            Q_EMIT need_changed();
        }
    }
    return QWidget::event(event);
}

void WorkspaceGrid::relayout() {
    const GridCells grid = cells();
    for (int i = 0; i < 3; ++i) {
        if (!top_[i]) continue;
        const int right_gap = i < 2 ? kGap : 0;
        // The cells touch each other; the gaps come from making the cards smaller than their
        // cells.
        top_[i]->setGeometry(grid.top[i].adjusted(0, 0, -right_gap, -kGap));
    }
    if (bottom_) bottom_->setGeometry(grid.bottom.adjusted(0, 0, 0, -kGap));
}

}  // namespace quillfern::ui
