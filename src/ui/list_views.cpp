/*
 * Builds the striped row lists of the window, a one-column app list and a four-column version
 * table, and a footnote line. The base view keeps its rows in items_, with two parallel vectors
 * for the stripe each row was given and the one it now has, and a hash from id to row. A filter
 * takes rows out of the tree without deleting them, so a row can be in items_ and in no view;
 * positions passed around are indices into items_, not places in the view. The version table adds
 * proportional columns, separator lines laid over the tree, row marks, and a report to
 * on_near_end, which scrolling, resizing and row changes all feed through one timer.
 */
#include "ui/list_views.h"

#include "ui/scroll_bar.h"
#include "ui/theme.h"
#include "ui/workspace.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

namespace quillfern::ui {
namespace {

constexpr int kSeparatorRetryMs = 50;
constexpr double kNearEnd = 0.95;
// Neither 0 nor 1, so the comparison in paint_stripe() cannot mistake a new row for one already
// painted.
constexpr char kUnpainted = 2;  // a row's stripe before its first paint
constexpr int kNewRole = Qt::UserRole + 1;  // on the version cell: the row has the new-build mark

// Keeps the usual width but fixes the height. prepend_rows() and vertical_fractions() multiply row
// counts by this height, so a row of another height would put both out.
class RowHeightDelegate final : public QStyledItemDelegate {
public:
    RowHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

}  // namespace

StripedListView::StripedListView(const Theme& theme, QWidget* parent)
    : QTreeWidget(nullptr),
      even_(theme.color(QStringLiteral("bg_secondary"))),
      odd_(theme.color(QStringLiteral("bg_card"))),
      row_height_(theme.list_row_height()) {
    // The container takes the given parent; the tree and its scroll bar sit side by side inside
    // it.
    container_ = new QWidget(parent);
    container_->setObjectName(QStringLiteral("list_container"));
    fill_background(container_, theme.color(QStringLiteral("bg_card")));
    auto* layout = new QHBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Fonts before the parent: joining the window measures the heading, and the default font
    // would be loaded only for that.
    setFont(theme.font(QStringLiteral("body")));
    header()->setFont(theme.heading_font());
    // The style sheet can keep the heading's viewport, which paints the labels, from inheriting
    // the heading's font, so the viewport is given it too.
    header()->viewport()->setFont(theme.heading_font());
    setParent(container_);

    setStyleSheet(theme.list_style_sheet());
    setFrameShape(QFrame::NoFrame);
    setRootIsDecorated(false);
    setIndentation(0);
    // Lets the view measure one row for all of them, which holds because the delegate returns a
    // constant height.
    setUniformRowHeights(true);
    setItemDelegate(new RowHeightDelegate(row_height_, this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The bar is only hidden: its object still carries the horizontal offset, and VersionTableView
    // listens to it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No allColumnsShowFocus: the view would paint its own focus frame past the style sheet's
    // "outline: 0", tinting the current row.

    scroll_bar_ = create_modern_scrollbar(theme, container_, this);
    layout->addWidget(this, 1);
    layout->addWidget(scroll_bar_);
    scroll_bar_->raise();

    // A child of the viewport and in no layout, so update_no_match() and resizeEvent() have to
    // place it by hand.
    no_match_ = new QLabel(viewport());
    no_match_->setObjectName(QStringLiteral("no_match"));
    no_match_->setTextFormat(Qt::PlainText);
    no_match_->setAlignment(Qt::AlignCenter);
    no_match_->setFont(theme.font(QStringLiteral("body")));
    no_match_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.hex(QStringLiteral("text_secondary"))));
    no_match_->hide();
}

StripedListView::~StripedListView() {
    // Rows kept aside by a filter belong to no view.
    for (QTreeWidgetItem* item : items_) {
        // A row has no tree widget while a filter keeps it out; the rows still in the tree are
        // deleted by QTreeWidget itself.
        if (!item->treeWidget()) delete item;
    }
}

// Asks for twelve rows and the heading, if shown: rows of 28 px under a heading of 30 px give 366.
QSize StripedListView::sizeHint() const {
    const int heading = isHeaderHidden() ? 0 : header()->sizeHint().height();
    return {QTreeWidget::sizeHint().width(), 12 * row_height_ + heading};
}

// Rows kept aside are deleted first, while the pointers in items_ are still good: clear() frees
// the ones in the tree. filtered_ stays as it was, so rows added next still obey the filter, and
// an emptied list can show the no-match text.
void StripedListView::clear_rows() {
    for (QTreeWidgetItem* item : items_) {
        if (!item->treeWidget()) delete item;
    }
    items_.clear();
    given_even_.clear();
    shown_even_.clear();
    shown_.clear();
    rows_.clear();
    clear();
    update_no_match();
}

// Returns false for an id already present and changes nothing. `shown` counts only while a filter
// is on; a row it hides is kept in items_ alone until show_only() or show_all() puts it into the
// tree. The columns must be set up before, as alignment and stripes are applied per column.
bool StripedListView::add_row(const QString& id, const QStringList& cells, bool even, bool shown) {
    if (rows_.contains(id)) return false;
    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, Qt::UserRole, id);
    for (int c = 0; c < columnCount(); ++c) item->setTextAlignment(c, cell_alignment_.value(c, Qt::AlignLeft) | Qt::AlignVCenter);
    items_.push_back(item);
    given_even_.push_back(even);
    shown_even_.push_back(kUnpainted);
    rows_.insert(id, item);
    if (filtered_ && !shown) {
        paint_stripe(items_.size() - 1, even);
        return true;
    }
    // The row is painted before it joins the tree, so the view gets no change signals for it.
    // Under a filter the stripe follows the place in the view: with two rows shown, the new one is
    // the third and even.
    paint_stripe(items_.size() - 1, filtered_ ? topLevelItemCount() % 2 == 0 : even);
    if (filtered_) shown_.push_back(static_cast<int>(items_.size()) - 1);
    addTopLevelItem(item);
    update_no_match();
    return true;
}

// Puts the rows above the present ones, the first given ending up topmost, without repainting any
// row below. Ids already known are skipped, and so are repeats within `rows`, because each id
// enters rows_ at once.
void StripedListView::prepend_rows(const std::vector<ListRow>& rows) {
    std::vector<QTreeWidgetItem*> added;
    std::vector<char> shown;
    for (const ListRow& row : rows) {
        if (rows_.contains(row.id)) continue;
        auto* item = new QTreeWidgetItem(row.cells);
        item->setData(0, Qt::UserRole, row.id);
        for (int c = 0; c < columnCount(); ++c) item->setTextAlignment(c, cell_alignment_.value(c, Qt::AlignLeft) | Qt::AlignVCenter);
        rows_.insert(row.id, item);
        added.push_back(item);
        shown.push_back(!filtered_ || row.shown);
    }
    const size_t count = added.size();
    if (count == 0) return;
    // Stripes go on alternating upwards from the first row (given, and shown among the shown
    // ones); with nothing below, the top row is even. `index` counts from the top of `total`.
    auto upwards = [](size_t index, size_t total, bool has_below, bool below_even) {
        if (!has_below) return index % 2 == 0;
        // total - index is the distance to the first row below. With two new rows above an even
        // one, index 1 is at distance 1 and gets odd, index 0 is at distance 2 and gets even.
        return (total - index) % 2 == 1 ? !below_even : below_even;
    };
    // The stripes of the old top rows are read here because the insertions below shift every
    // position, and shown_ is corrected only later.
    const bool has_given = !items_.empty();
    const bool given_below = has_given && given_even_.front() == 1;
    const bool has_shown = filtered_ ? !shown_.empty() : has_given;
    const bool shown_below = has_shown && shown_even_[filtered_ ? static_cast<size_t>(shown_.front()) : 0] == 1;
    const auto shown_count = static_cast<size_t>(std::count(shown.begin(), shown.end(), 1));

    items_.insert(items_.begin(), added.begin(), added.end());
    // The zeros are placeholders that the loop overwrites; the vectors must have their full length
    // before paint_stripe() indexes them.
    given_even_.insert(given_even_.begin(), count, 0);
    shown_even_.insert(shown_even_.begin(), count, kUnpainted);
    std::vector<int> new_shown;
    QList<QTreeWidgetItem*> to_view;
    for (size_t i = 0; i < count; ++i) {
        given_even_[i] = upwards(i, count, has_given, given_below);
        if (!shown[i]) {
            // A hidden row gets its given stripe for now; show_only() repaints it if its place
            // among the shown rows calls for the other.
            paint_stripe(i, given_even_[i] == 1);
            continue;
        }
        const bool even = filtered_ ? upwards(static_cast<size_t>(to_view.size()), shown_count, has_shown, shown_below) : given_even_[i] == 1;
        paint_stripe(i, even);
        new_shown.push_back(static_cast<int>(i));
        to_view.append(added[i]);
    }
    if (filtered_) {
        // Old positions move down by all the new rows, hidden ones included. With shown_ at {0, 3}
        // and two rows added, only the second shown, the result is {1, 2, 5}.
        for (int& position : shown_) position += static_cast<int>(count);
        shown_.insert(shown_.begin(), new_shown.begin(), new_shown.end());
    }
    QScrollBar* bar = verticalScrollBar();
    // Read before the insertion and raised after it by the height of the rows that went into the
    // view, to keep the same rows in sight: offset 56 with three rows of 28 px becomes 140. A list
    // at the very top stays there and shows the new rows.
    const int offset = bar->value();
    insertTopLevelItems(0, to_view);
    if (offset > 0) bar->setValue(offset + static_cast<int>(to_view.size()) * row_height_);
    update_no_match();
}

// False both for an unknown id and for a row the filter keeps out.
bool StripedListView::row_shown(const QString& id) const {
    const QTreeWidgetItem* item = rows_.value(id);
    return item && item->treeWidget() == this;
}

// `position` indexes items_, whether or not the row is in the view. An unchanged stripe returns
// early, since setting the background of a row in the tree reports a change for each column.
void StripedListView::paint_stripe(size_t position, bool even) {
    if (shown_even_[position] == static_cast<char>(even)) return;
    shown_even_[position] = static_cast<char>(even);
    const QColor background = even ? even_ : odd_;
    for (int c = 0; c < columnCount(); ++c) items_[position]->setBackground(c, background);
}

// Shows just the rows at `positions`, striped afresh from an even first row: {1, 4, 6} come out
// even, odd, even. While no filter is on, only the count is compared with items_, so the positions
// must be distinct and in row order for a full count to mean the list as it stands.
void StripedListView::show_only(const std::vector<int>& positions) {
    // The rows shown already (often all of them, as a filter's first letters match every row):
    // only their stripes may change, in place.
    const bool same_rows = filtered_ ? positions == shown_ : positions.size() == items_.size();
    if (same_rows) {
        for (size_t k = 0; k < positions.size(); ++k) paint_stripe(static_cast<size_t>(positions[k]), k % 2 == 0);
    } else {
        // Detaches every row without deleting it; those not added again below are owned through
        // items_ alone. The removal also drops the selection.
        invisibleRootItem()->takeChildren();
        QList<QTreeWidgetItem*> shown;
        shown.reserve(static_cast<qsizetype>(positions.size()));
        for (const int position : positions) {
            // Painted while aside: no change is reported to the view row by row.
            paint_stripe(static_cast<size_t>(position), shown.size() % 2 == 0);
            shown.append(items_[static_cast<size_t>(position)]);
        }
        addTopLevelItems(shown);
    }
    filtered_ = true;
    shown_ = positions;
    update_no_match();
}

void StripedListView::show_all() {
    if (!filtered_) return;
    // With every row still in the tree only the stripes go back to the given ones, so selection
    // and scroll position survive.
    if (shown_.size() == items_.size()) {
        for (size_t i = 0; i < items_.size(); ++i) paint_stripe(i, given_even_[i]);
    } else {
        invisibleRootItem()->takeChildren();
        for (size_t i = 0; i < items_.size(); ++i) paint_stripe(i, given_even_[i]);
        addTopLevelItems(QList<QTreeWidgetItem*>(items_.begin(), items_.end()));
    }
    filtered_ = false;
    shown_.clear();
    update_no_match();
}

void StripedListView::set_no_match_text(const QString& text) {
    no_match_->setText(text);
    update_no_match();
}

void StripedListView::update_no_match() {
    // An empty list without a filter shows no text: only a filter that leaves nothing does.
    const bool show = filtered_ && topLevelItemCount() == 0 && !no_match_->text().isEmpty();
    if (show) no_match_->setGeometry(0, 0, viewport()->width(), row_height_);
    no_match_->setVisible(show);
}

void StripedListView::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    if (no_match_->isVisible()) no_match_->setGeometry(0, 0, viewport()->width(), row_height_);
}

// Returns false and leaves the selection alone when the id is unknown or its row is filtered out.
bool StripedListView::select_row(const QString& id) {
    QTreeWidgetItem* item = rows_.value(id);
    if (!item || item->treeWidget() != this) return false;
    const QModelIndex index = indexFromItem(item);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToItem(item);
    return true;
}

// The first id found in the view replaces the old selection, becomes current and is scrolled to;
// later ones are added without moving the current row. If none is found, the old selection stays.
void StripedListView::select_rows(const QStringList& ids) {
    bool first = true;
    for (const QString& id : ids) {
        QTreeWidgetItem* item = rows_.value(id);
        if (!item || item->treeWidget() != this) continue;
        const QModelIndex index = indexFromItem(item);
        if (first) {
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollToItem(item);
            first = false;
        } else {
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

void StripedListView::deselect_all() { clearSelection(); }

QStringList StripedListView::selected_ids() const {
    QStringList ids;
    // In row order, like the toolkit's selection.
    QList<QTreeWidgetItem*> items = selectedItems();
    std::sort(items.begin(), items.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return indexOfTopLevelItem(a) < indexOfTopLevelItem(b);
    });
    for (QTreeWidgetItem* item : items) ids.append(row_id(item));
    return ids;
}

QString StripedListView::row_id(const QTreeWidgetItem* item) const {
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// --- app list -----------------------------------------------------------------------------

AppListView::AppListView(const Theme& theme, QWidget* parent) : StripedListView(theme, parent) {
    setObjectName(QStringLiteral("app_tree"));
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The style's own minimum could otherwise keep the column wider than a narrow list, and
    // resizeEvent() could not shrink it to the viewport.
    header()->setMinimumSectionSize(1);
    header()->resizeSection(0, 220);
    header()->setStretchLastSection(true);
    cell_alignment_ = {Qt::AlignLeft};
}

// As wide as the list, however narrow: a long name ends in "…" rather than past the edge. The
// last section's stretch only ever widens it, and the hidden heading gets no resize of its own.
void AppListView::resizeEvent(QResizeEvent* event) {
    StripedListView::resizeEvent(event);
    header()->resizeSection(0, viewport()->width());
}

QItemSelectionModel::SelectionFlags AppListView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags flags = StripedListView::selectionCommand(index, event);
    // Ctrl+click (or Ctrl+Space) on the selected row would leave none selected while its app
    // stays the chosen one.
    return flags.testFlag(QItemSelectionModel::Deselect) ? QItemSelectionModel::NoUpdate : flags;
}

// --- version table ------------------------------------------------------------------------

VersionTableView::VersionTableView(const Theme& theme, QWidget* parent)
    : StripedListView(theme, parent),
      separator_color_(theme.color(QStringLiteral("border"))),
      mark_color_(theme.color(QStringLiteral("bg_success"))) {
    setObjectName(QStringLiteral("version_tree"));
    setColumnCount(4);
    setHeaderLabels({tr("编号"), tr("版本"), tr("发布日期"), tr("描述")});
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    const int widths[4] = {120, 100, 140, 200};
    const Qt::Alignment heading_align[4] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter};
    const Qt::Alignment cell_align[4] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignLeft};
    QHeaderView* heading = header();
    heading->setStretchLastSection(false);
    heading->setSectionsMovable(false);
    heading->setMinimumSectionSize(20);
    for (int c = 0; c < 4; ++c) {
        heading->setSectionResizeMode(c, QHeaderView::Interactive);
        heading->resizeSection(c, widths[c]);
        headerItem()->setTextAlignment(c, heading_align[c] | Qt::AlignVCenter);
        cell_alignment_.append(cell_align[c]);
        // 560 is the sum of the four widths, so the shares add up to 1 (the first is 120 / 560,
        // about 0.21). A changed width needs a changed divisor.
        column_shares_[static_cast<size_t>(c)] = widths[c] / 560.0;
    }

    for (QFrame*& line : separators_) {
        // Children of the container rather than the viewport, so one line can span heading and
        // rows and does not scroll with the content.
        line = new QFrame(container_);
        line->setObjectName(QStringLiteral("column_separator"));
        // The lines lie over the borders the user drags, so clicks must pass through them to the
        // heading.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->setFixedWidth(1);
        line->setAutoFillBackground(true);
        line->hide();
    }

    // A single shot of zero length gathers a burst of scroll, range and row signals into one
    // report when control returns to the event loop.
    view_report_.setSingleShot(true);
    view_report_.setInterval(0);
    connect(&view_report_, &QTimer::timeout, this, &VersionTableView::report_view);
    // The timer is the context: it goes before the base class tears the model down.
    auto schedule = [this] { schedule_view_report(); };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, &view_report_, schedule);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, &view_report_, schedule);
    connect(model(), &QAbstractItemModel::rowsInserted, &view_report_, schedule);
    connect(model(), &QAbstractItemModel::rowsRemoved, &view_report_, schedule);
    connect(model(), &QAbstractItemModel::modelReset, &view_report_, schedule);
    connect(heading, &QHeaderView::sectionResized, &view_report_, [this] {
        // fit_columns() raises the same signal. Without the flag its rounded widths, or those held
        // up by a heading, would replace the shares, and the columns would drift with each resize.
        if (!fitting_) {
            // A heading border dragged by the user: the new widths set the shares.
            double total = 0;
            for (int c = 0; c < 4; ++c) total += header()->sectionSize(c);
            for (int c = 0; c < 4 && total > 0; ++c) column_shares_[static_cast<size_t>(c)] = header()->sectionSize(c) / total;
        }
        update_column_separators();
    });
    // Put off by one turn of the event loop, so the heading has taken the new offset before its
    // section positions are read.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, &view_report_,
            [this] { QTimer::singleShot(0, this, &VersionTableView::update_column_separators); });
    QTimer::singleShot(0, this, &VersionTableView::update_column_separators);
}

// The top and bottom of the visible part as fractions of the whole height. 100 rows of 30 px in a
// view of 600 px scrolled to 2280 give 0.76 and 0.96. An empty list, or one that fits, gives 0 and
// 1.
std::pair<double, double> VersionTableView::vertical_fractions() const {
    const double content = static_cast<double>(topLevelItemCount()) * row_height();
    const double view = viewport()->height();
    if (content <= 0 || content <= view) return {0.0, 1.0};
    const double top = verticalScrollBar()->value();
    return {top / content, std::min(1.0, (top + view) / content)};
}

void VersionTableView::schedule_view_report() {
    // A pending report is left to run; restarting the timer would only postpone it.
    if (!view_report_.isActive()) view_report_.start();
}

void VersionTableView::report_view() {
    update_column_separators();
    // A table that is empty or fits its view ends at 1.0 and so counts as near the end too. Rows
    // added by the callback schedule another report, so it can be called repeatedly until the rows
    // outgrow the view, and must cope with having nothing more to add.
    if (vertical_fractions().second > kNearEnd && on_near_end) on_near_end();
}

// Lays a line at the left edge of the second, third and fourth columns. It reads positions from
// the laid-out heading, so a table not yet visible is tried again after a delay.
void VersionTableView::update_column_separators() {
    if (!isVisible() || height() <= 1) {
        QTimer::singleShot(kSeparatorRetryMs, this, &VersionTableView::update_column_separators);
        return;
    }
    QHeaderView* heading = header();
    // Section positions are relative to the viewport, while the lines live in the container, so
    // the tree's and the viewport's own offsets are added. With both at 0 and columns of 120 and
    // 100, the first two lines stand at 120 and 220.
    const int base = x() + viewport()->x();
    const int xs[3] = {base + heading->sectionViewportPosition(1), base + heading->sectionViewportPosition(2),
                       base + heading->sectionViewportPosition(3)};
    const int scroll_x = scroll_bar_ ? scroll_bar_->x() : INT_MAX;
    for (int i = 0; i < 3; ++i) {
        QFrame* line = separators_[static_cast<size_t>(i)];
        QPalette pal = line->palette();
        // Set only on a difference, as each new palette sends the line a change event and this
        // runs on every scroll report.
        if (pal.color(QPalette::Window) != separator_color_) {
            pal.setColor(QPalette::Window, separator_color_);
            line->setPalette(pal);
        }
        // A column pushed out to the scroll bar or beyond would draw its line across the bar, so
        // that line is hidden.
        if (xs[i] >= scroll_x) {
            line->hide();
            continue;
        }
        line->setGeometry(xs[i], y(), 1, height());
        line->show();
    }
    // The order matters: the lines go above the tree, then the scroll bar above the lines.
    for (QFrame* line : separators_) line->raise();
    if (scroll_bar_) scroll_bar_->raise();
}

// Without a viewport width there is nothing to share out, and the present widths stay.
void VersionTableView::fit_columns() {
    const int width = viewport()->width();
    if (width <= 0) return;
    fitting_ = true;
    // Each column keeps its share, and at least its heading.
    std::vector<int> headings;
    for (int c = 0; c < 4; ++c) headings.push_back(header()->sectionSizeHint(c));
    const std::vector<int> sizes = share_widths(width, {column_shares_.begin(), column_shares_.end()}, headings, 3);
    for (int c = 0; c < 4; ++c) header()->resizeSection(c, std::max(header()->minimumSectionSize(), sizes[static_cast<size_t>(c)]));
    fitting_ = false;
}

// At least as wide as the four headings: the horizontal bar is hidden, so columns past the edge
// would have no visible way to be reached.
QSize VersionTableView::minimumSizeHint() const {
    const QSize base = StripedListView::minimumSizeHint();
    int headings = 0;
    for (int c = 0; c < columnCount(); ++c) headings += header()->sectionSizeHint(c);
    return {std::max(base.width(), headings + 2 * frameWidth()), base.height()};
}

void VersionTableView::showEvent(QShowEvent* event) {
    StripedListView::showEvent(event);
    QTimer::singleShot(0, this, &VersionTableView::update_column_separators);
}

// The base class goes first so the columns are fitted to the new viewport. A taller view can reach
// the end of the list without any scrolling, so a report is scheduled as well.
void VersionTableView::resizeEvent(QResizeEvent* event) {
    StripedListView::resizeEvent(event);
    fit_columns();
    QTimer::singleShot(kSeparatorRetryMs, this, &VersionTableView::update_column_separators);
    schedule_view_report();
}

void VersionTableView::moveEvent(QMoveEvent* event) {
    StripedListView::moveEvent(event);
    // The lines are siblings of the tree in the container and do not move along with it.
    QTimer::singleShot(kSeparatorRetryMs, this, &VersionTableView::update_column_separators);
}

void VersionTableView::mouseReleaseEvent(QMouseEvent* event) {
    StripedListView::mouseReleaseEvent(event);
    update_column_separators();
}

ListFootnote::ListFootnote(const Theme& theme, const QString& heading, QWidget* parent) : QWidget(parent) {
    // With this policy a layout may stretch the footnote but not squeeze it below its hints.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(4);
    const QString style = QStringLiteral("color: %1; background: transparent;").arg(theme.hex(QStringLiteral("text_secondary")));
    for (QLabel** label : {&heading_, &text_}) {
        *label = new QLabel(this);
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setFont(theme.font(QStringLiteral("small")));
        (*label)->setStyleSheet(style);
        (*label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(*label, 0, Qt::AlignTop);
    }
    heading_->setText(heading);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addStretch(1);
}

void ListFootnote::set_text(const QString& text) {
    text_->setText(text);
    updateGeometry();
}

QString ListFootnote::shown_text() const { return heading_->text() + u' ' + text_->text(); }

// The height is asked for through minimumSizeHint() instead; a layout takes the larger of the two,
// so the text still gets its full room.
QSize ListFootnote::sizeHint() const { return {QWidget::sizeHint().width(), 0}; }

QSize ListFootnote::minimumSizeHint() const { return QWidget::sizeHint(); }

// Puts the prefix before the version text and sets the whole row in bold. kNewRole on the version
// cell records the mark, so a second call with the same id does not add the prefix again; ids
// without a row are skipped.
void VersionTableView::mark_new(const QStringList& row_ids) {
    const QString prefix = new_mark_prefix();
    for (const QString& id : row_ids) {
        QTreeWidgetItem* item = row(id);
        if (!item || marked_new(id)) continue;
        item->setData(1, kNewRole, true);
        item->setText(1, prefix + item->text(1));
        for (int c = 0; c < columnCount(); ++c) {
            QFont bold = item->font(c);
            bold.setBold(true);
            item->setFont(c, bold);
        }
    }
}

bool VersionTableView::marked_new(const QString& row_id) const {
    const QTreeWidgetItem* item = row(row_id);
    return item && item->data(1, kNewRole).toBool();
}

// Replaces the whole set of marks, each given as row id and tooltip. Marked rows missing from
// `marks` are restored first, so an empty hash takes every mark off; rows in both sets keep their
// prefix and get the new tooltip. This mark sits in the first column and mark_new()'s in the
// second, so a row can carry both.
void VersionTableView::mark_rows(const QHash<QString, QString>& marks) {
    const QString prefix = mark_prefix();
    for (const QString& id : std::as_const(marked_)) {
        QTreeWidgetItem* item = row(id);
        if (!item || marks.contains(id)) continue;
        // A row of an earlier table under the same id never had the mark: only a mark is taken off.
        if (item->text(0).startsWith(prefix)) item->setText(0, item->text(0).mid(prefix.size()));
        for (int c = 0; c < columnCount(); ++c) {
            // An invalid QVariant removes the item's own colour, so the row falls back to the
            // view's text colour.
            item->setData(c, Qt::ForegroundRole, QVariant());
            item->setToolTip(c, QString());
        }
    }
    marked_.clear();
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
        QTreeWidgetItem* item = row(it.key());
        // An id without a row is not remembered, so a row added later under it stays unmarked
        // until the next call.
        if (!item) continue;
        // A row that kept its mark already has the prefix; without this test each call would add
        // another.
        if (!item->text(0).startsWith(prefix)) item->setText(0, prefix + item->text(0));
        for (int c = 0; c < columnCount(); ++c) {
            item->setForeground(c, mark_color_);
            item->setToolTip(c, it.value());
        }
        marked_.append(it.key());
    }
}

}  // namespace quillfern::ui
