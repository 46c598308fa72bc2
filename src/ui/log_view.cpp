/*
 * Turns a growing text into wrapped rows and shows the part of them that the vertical scroll bar
 * points at; the bar's value is a row number, not a line number. Incoming text is cut at '\n':
 * finished lines go into the store while the unfinished rest stays in open_, and each finished
 * line adds its row count to running tables of the rows above each line. Painting and pointing
 * search those tables to get from a row to a line, then wrap just the lines they need. Because the
 * tables depend on width and font, a change of either recounts all lines. Appending updates the
 * tables at once but leaves the scroll bar to sync(), so code that reads the bar has to sync
 * first.
 */
#include "ui/log_view.h"

#include <QtCore/QIODevice>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillfern::ui {
namespace {

// The limit is tested before an insertion and the whole cache is dropped once it is exceeded, so
// it can hold 513 layouts at its fullest.
constexpr int kLayoutCacheLimit = 512;
// A line longer than this (in UTF-16 units, or in UTF-8 bytes once stored) keeps its rows; a
// few such lines are kept, the ones used last.
constexpr qsizetype kLongLine = 16384;
constexpr size_t kLongLinesKept = 4;

// UTF-8 bytes of one UTF-16 unit; a surrogate pair's four are split between its two halves.
int utf8_bytes(char16_t unit) {
    // Used to turn a row's start in UTF-16 units into a byte offset: "a中" counts 1 + 3 = 4 bytes.
    // The split of a pair as 2 + 2 works because wrap() keeps both halves in one row, so no row
    // start falls between them.
    if (unit < 0x80) return 1;
    if (unit < 0x800) return 2;
    return QChar::isSurrogate(unit) ? 2 : 3;
}

}  // namespace

LogView::LogView(int requested_lines, QWidget* parent)
    : QAbstractScrollArea(parent), requested_lines_(requested_lines) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // An empty view already has one line, the open one, with zero rows above it. The table
    // therefore has one entry more than there are finished lines, and its last entry is the number
    // of rows above the open line.
    row_before_.push_back(0);
    total_rows_ = 1;
    verticalScrollBar()->setSingleStep(1);
}

LogView::~LogView() = default;

qreal LogView::advance(char32_t code_point) {
    // A negative entry means not measured yet. The table of 65536 floats is allocated at the first
    // measurement, so a view that never wraps text doesn't pay for it.
    if (code_point < plane_advances_.size() && plane_advances_[code_point] >= 0) return plane_advances_[code_point];
    auto it = advances_.constFind(code_point);
    if (it != advances_.constEnd()) return *it;
    const QFontMetricsF metrics(font());
    const qreal width = metrics.horizontalAdvance(QString::fromUcs4(&code_point, 1));
    if (code_point <= 0xFFFF) {
        if (plane_advances_.empty()) plane_advances_.assign(0x10000, -1);
        plane_advances_[code_point] = static_cast<float>(width);
    } else {
        advances_.insert(code_point, width);
    }
    return width;
}

// The padding is taken off both sides, so a viewport 300 wide leaves 280. The lower bound of 1
// keeps the width positive while the widget is narrower than its padding.
qreal LogView::wrap_width() const { return std::max<qreal>(1, viewport()->width() - 2 * padding_); }

// Breaks by adding up character widths, without regard to words. With a width of 100 and
// characters 30 wide, three fit (90) and the fourth starts a new row. Empty text still gives one
// row, with the segment {0, 0}. The count and the segments come from the same loop, which keeps
// the row tables in step with what is painted.
int LogView::wrap(QStringView text, std::vector<Segment>* segments) {
    int rows = 1;
    const qreal width = wrap_width();
    int start = 0;
    qreal x = 0;
    const int size = static_cast<int>(text.size());
    for (int i = 0; i < size;) {
        char32_t cp = text.at(i).unicode();
        int units = 1;
        // A surrogate pair is measured and moved as one character, so a row break can't cut it in
        // half.
        if (QChar::isHighSurrogate(cp) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const qreal w = cp == u'\t' ? advance(u' ') * 8 : advance(cp);
        // The test i > start puts at least one character into a row even when it is wider than the
        // view; without it such a character would leave an empty row before it.
        if (x + w > width && i > start) {
            if (segments) segments->push_back({start, i - start});
            ++rows;
            start = i;
            x = 0;
        }
        x += w;
        i += units;
    }
    if (segments) segments->push_back({start, size - start});
    return rows;
}

QString LogView::line_text(int index) const {
    return index < store_.size() ? store_.line(index) : open_;
}

int LogView::store_line(int shown) const {
    if (!filtered_) return shown;
    return shown < static_cast<int>(filtered_->lines.size()) ? filtered_->lines[static_cast<size_t>(shown)] : static_cast<int>(store_.size());
}

bool LogView::passes(qsizetype line) const {
    // Needs a filter in force, which the callers ensure, and a line that already has its entry in
    // both details_ and store_.
    if (filtered_->hide_details && details_[static_cast<size_t>(line)]) return false;
    return filtered_->text.found_in(store_.line_utf8(line));
}

void LogView::set_filter(const QString& text, bool hide_details) {
    // Asked before the tables change, since afterwards the old scroll position would be compared
    // with rows of another set of lines.
    const bool stick = at_end();
    if (text.isEmpty() && !hide_details) {
        if (!filtered_) return;
        // The unfiltered row table is kept up to date while a filter is in force, so dropping the
        // filter needs no recount.
        filtered_.reset();
    } else {
        if (filtered_ && filtered_->text.text() == text && filtered_->hide_details == hide_details) return;
        filtered_ = Filtered{TextMatcher(text), hide_details, {}, {}};
        rebuild_filtered();
    }
    // Positions count shown lines, so the old ones would point at other text under the new filter.
    anchor_ = cursor_ = {};
    total_rows_ = shown_rows().back() + wrap(open_);
    update_scroll_range();
    if (stick) scroll_to_end();
    viewport()->update();
}

// The lines that pass, with the rows each already has (the width did not change).
void LogView::rebuild_filtered() {
    filtered_->lines.clear();
    filtered_->row_before.assign(1, 0);
    for (qsizetype i = 0; i < store_.size(); ++i) {
        if (!passes(i)) continue;
        const int rows = row_before_[static_cast<size_t>(i) + 1] - row_before_[static_cast<size_t>(i)];
        filtered_->lines.push_back(static_cast<int>(i));
        filtered_->row_before.push_back(filtered_->row_before.back() + rows);
    }
}

void LogView::rewrap_all() {
    wrapped_width_ = wrap_width();
    // The kept rows of long lines were cut for the former width or font and would no longer match
    // the new counts.
    long_lines_.clear();
    int total = 0;
    int shown_total = 0;
    size_t shown = 0;
    for (qsizetype i = 0; i < store_.size(); ++i) {
        const int rows = wrap(store_.line(i));
        row_before_[static_cast<size_t>(i)] = total;
        total += rows;
        if (filtered_ && shown < filtered_->lines.size() && filtered_->lines[shown] == i) {
            filtered_->row_before[shown++] = shown_total;
            shown_total += rows;
        }
    }
    row_before_.back() = total;
    if (filtered_) filtered_->row_before.back() = shown_total;
    total_rows_ = shown_rows().back() + wrap(open_);
    update_scroll_range();
}

int LogView::row_height() const {
    measure_rows();
    return row_height_;
}

qreal LogView::baseline() const {
    measure_rows();
    return baseline_;
}

// Measured when first needed: the font set after construction is the one that counts, and
// loading the fallback fonts for a font nobody draws with would only slow start-up.
void LogView::measure_rows() const {
    if (rows_measured_) return;
    rows_measured_ = true;
    // Rows holding Chinese text or pictographs use fallback fonts with taller lines; every row
    // gets their height and one common baseline so mixed rows line up.
    QTextLayout sample(QStringLiteral("Ag中文📊"), font());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    sample.endLayout();
    const QFontMetricsF metrics(font());
    const qreal ascent = std::max(metrics.ascent(), line.isValid() ? line.ascent() : 0.0);
    const qreal descent = std::max(metrics.descent(), line.isValid() ? line.descent() : 0.0);
    baseline_ = std::ceil(ascent);
    // The two extra pixels leave room around the text; paintEvent() starts it one pixel down. An
    // ascent of 14.2 and a descent of 4.1 give ceil(18.3) + 2 = 21.
    row_height_ = std::max(1, static_cast<int>(std::ceil(ascent + descent)) + 2);
}

int LogView::visible_rows() const {
    // Counts whole rows only: a height of 420 with padding 10 and rows of 21 gives 400 / 21 = 19.
    // At least one is reported, so the page step is never zero.
    return std::max(1, (viewport()->height() - 2 * padding_) / row_height());
}

void LogView::update_scroll_range() {
    QScrollBar* bar = verticalScrollBar();
    const int page = visible_rows();
    bar->setPageStep(page);
    // The highest value puts the last row at the bottom of the page: 100 rows with a page of 19
    // give 0 to 81. A text shorter than the page gives 0 to 0.
    bar->setRange(0, std::max(0, total_rows_ - page));
}

// Takes a store line number, not a shown one, so kept rows stay usable when the filter changes.
// The result refers to scratch_ or to an element of long_lines_; the next call may overwrite or
// move it, so finish with one line before asking for another.
const LogView::WrappedLine& LogView::wrapped_line(int index) {
    const bool open = index >= store_.size();
    const QByteArrayView stored = open ? QByteArrayView() : store_.line_utf8(index);
    if ((open ? open_.size() : stored.size()) <= kLongLine) {
        scratch_.index = index;
        scratch_.text = open ? open_ : QString::fromUtf8(stored);
        scratch_.segments.clear();
        wrap(scratch_.text, &scratch_.segments);
        return scratch_;
    }
    for (WrappedLine& kept : long_lines_) {
        if (kept.index != index) continue;
        kept.last_used = ++uses_;
        return kept;
    }
    if (long_lines_.size() >= kLongLinesKept) {
        long_lines_.erase(std::min_element(long_lines_.begin(), long_lines_.end(),
                                           [](const WrappedLine& a, const WrappedLine& b) { return a.last_used < b.last_used; }));
    }
    WrappedLine line;
    line.index = index;
    line.last_used = ++uses_;
    const QString text = line_text(index);
    wrap(text, &line.segments);
    line.utf8_starts.reserve(line.segments.size());
    qsizetype bytes = 0;
    int unit = 0;
    for (const Segment& segment : line.segments) {
        // unit carries on from one segment to the next, so the text is walked once however many
        // rows it has.
        for (; unit < segment.start; ++unit) bytes += utf8_bytes(text.at(unit).unicode());
        line.utf8_starts.push_back(bytes);
    }
    long_lines_.push_back(std::move(line));
    return long_lines_.back();
}

QString LogView::row_text(const WrappedLine& line, size_t row) const {
    const Segment segment = line.segments[row];
    // Empty utf8_starts marks a line of ordinary length, whose text is at hand. For a long open
    // line the offsets are not used, as its bytes are not in the store yet; its rows are cut from
    // open_.
    if (line.utf8_starts.empty()) return line.text.mid(segment.start, segment.length);
    if (line.index >= store_.size()) return open_.mid(segment.start, segment.length);
    const QByteArrayView bytes = store_.line_utf8(line.index);
    const qsizetype from = line.utf8_starts[row];
    // A row ends where the next begins, and the last one at the end of the line, so only this
    // row's bytes are decoded.
    const qsizetype to = row + 1 < line.utf8_starts.size() ? line.utf8_starts[row + 1] : bytes.size();
    return QString::fromUtf8(bytes.sliced(from, to - from));
}

// The open line changes: rows kept for it no longer fit.
void LogView::forget_long_line(int index) {
    std::erase_if(long_lines_, [index](const WrappedLine& line) { return line.index == index; });
}

// The open line is finished: into the store, and a new, empty one begins below it.
void LogView::close_line(QStringView line) {
    // "[HH:MM:SS] 𝓋 …" begins a detail message; a line without a time stamp goes on the one
    // before it.
    static const QString kDetail = QStringLiteral("𝓋");
    // The stamp with its blank takes 11 characters, as in "[12:34:56] "; only the punctuation is
    // checked, not the digits. The size test comes first because the indexing after it needs those
    // characters. A first line without a stamp counts as no detail.
    const bool stamped = line.size() >= 11 && line[0] == u'[' && line[3] == u':' && line[6] == u':' && line[9] == u']' && line[10] == u' ';
    details_.push_back(stamped ? line.sliced(11).startsWith(kDetail) : !details_.empty() && details_.back());
    // The line must be in details_ and in the store before passes() is asked about it below.
    store_.append(line);
    const int rows = wrap(line);
    row_before_.push_back(row_before_.back() + rows);
    if (filtered_ && passes(store_.size() - 1)) {
        filtered_->lines.push_back(static_cast<int>(store_.size() - 1));
        filtered_->row_before.push_back(filtered_->row_before.back() + rows);
    }
}

void LogView::append_text(QStringView text) {
    // The open line keeps its number when it is finished, so rows kept for its shorter text would
    // otherwise be taken for those of the stored line.
    if (!text.isEmpty()) forget_long_line(static_cast<int>(store_.size()));
    qsizetype from = 0;
    // With "ab" open, the text "c\nd\ne" finishes "abc", then "d" straight from the argument, and
    // leaves "e" open.
    for (qsizetype nl; (nl = text.indexOf(u'\n', from)) >= 0; from = nl + 1) {
        const QStringView part = text.sliced(from, nl - from);
        if (open_.isEmpty()) {
            close_line(part);  // most lines arrive whole: no copy on the way
        } else {
            open_.append(part);
            close_line(open_);
            open_.clear();
        }
    }
    open_.append(text.sliced(from));
    total_rows_ = shown_rows().back() + wrap(open_);
    text_changed(false);
}

void LogView::append_line(QStringView line) {
    append_text(line);
    // The line end goes through append_text() like any other text, so an open line left by earlier
    // typing is continued and finished here. The syncs that these calls ask for merge into one.
    append_text(u"\n");
    text_changed(true);
}

// Appending only stores the text: the scroll bar and the screen follow in sync(), once for a
// whole burst of lines.
void LogView::text_changed(bool follow) {
    sync_pending_ = true;
    // Once a line in a burst asks to follow the end, later text that doesn't ask can't cancel it
    // before the sync.
    follow_end_ = follow_end_ || follow;
    if (sync_posted_) return;
    sync_posted_ = true;
    QMetaObject::invokeMethod(this, [this] {
        sync_posted_ = false;
        sync();
    }, Qt::QueuedConnection);
}

void LogView::sync() {
    if (!sync_pending_) return;
    sync_pending_ = false;
    // The range has to grow first; otherwise the jump below would go to the old maximum and miss
    // the new rows.
    update_scroll_range();
    if (follow_end_) {
        follow_end_ = false;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    viewport()->update();
}

void LogView::clear() {
    store_.clear();
    details_.clear();
    open_.clear();
    row_before_.assign(1, 0);
    // The filter stays in force and goes on applying to the lines that come next; only its results
    // are emptied.
    if (filtered_) {
        filtered_->lines.clear();
        filtered_->row_before.assign(1, 0);
    }
    total_rows_ = 1;
    anchor_ = cursor_ = {};
    layouts_.clear();
    long_lines_.clear();
    sync_pending_ = true;
    sync();
}

QString LogView::text() const {
    QString all;
    // UTF-8 takes at least one byte for each UTF-16 unit, so the byte count is enough room for the
    // text, and more than enough for Chinese.
    all.reserve(static_cast<qsizetype>(store_.utf8_size()) + open_.size());
    store_.append_lines(all, 0, store_.size());
    all.append(open_);
    return all;
}

bool LogView::write_text(QIODevice& device, bool crlf) const {
    if (!store_.write_to(device, crlf)) return false;
    const QByteArray open = open_.toUtf8();
    // The open line is written without a line end. A short or failed write returns another number
    // than the size and so reports false.
    return device.write(open) == open.size();
}

void LogView::scroll_to_end() {
    follow_end_ = true;
    sync_pending_ = true;
    sync();
}

bool LogView::at_end() {
    // Without this, appended text would not yet be in the range and the answer would describe the
    // old one. When all rows fit, value and maximum are both 0, which counts as being at the end.
    sync();
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

QSize LogView::sizeHint() const { return {1, requested_lines_ * row_height() + 2 * padding_}; }

// Fewer than three lines show too little of a log to follow it.
QSize LogView::minimumSizeHint() const { return {1, std::min(3, requested_lines_) * row_height() + 2 * padding_}; }

// The row's text alone is the key, so equal rows share a layout and a new width leaves it valid;
// the font is not in the key, which is why changeEvent() empties the cache. The cache owns the
// result, and a later call may drop it.
QTextLayout* LogView::layout_for(const QString& segment) {
    auto it = layouts_.find(segment);
    if (it != layouts_.end()) return it->get();
    if (layouts_.size() > kLayoutCacheLimit) layouts_.clear();
    auto layout = std::make_shared<QTextLayout>(segment, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout->endLayout();
    return layouts_.insert(segment, layout)->get();
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const int height = row_height();
    const int first_row = verticalScrollBar()->value();
    const std::deque<int>& rows = shown_rows();
    // Finds the last line that starts at or above the first visible row. With rows {0, 1, 4, 5}
    // and first row 2, the search stops at the 4, so the line is 1 and painting starts at its row
    // 2 - 1 = 1.
    auto it = std::upper_bound(rows.begin(), rows.end(), first_row);
    size_t index = static_cast<size_t>(std::max<std::ptrdiff_t>(0, (it - rows.begin()) - 1));
    int sub_row = first_row - rows[index];
    const Position sel_from = std::min(anchor_, cursor_);
    const Position sel_to = std::max(anchor_, cursor_);
    const bool has_selection = !(sel_from == sel_to);
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setPen(palette().color(QPalette::Text));

    int y = padding_;
    const int bottom = viewport()->height();
    while (index < rows.size() && y < bottom) {
        const WrappedLine& line = wrapped_line(store_line(static_cast<int>(index)));
        const std::vector<Segment>& segments = line.segments;
        for (size_t s = static_cast<size_t>(sub_row); s < segments.size() && y < bottom; ++s) {
            const Segment seg = segments[s];
            QTextLayout* layout = layout_for(row_text(line, s));
            if (has_selection) {
                const int line_no = static_cast<int>(index);
                const int from = sel_from.line < line_no ? 0 : (sel_from.line == line_no ? sel_from.column : INT_MAX);
                const int to = sel_to.line > line_no ? INT_MAX : (sel_to.line == line_no ? sel_to.column : -1);
                const int a = std::max(from, seg.start);
                const int b = std::min(to, seg.start + seg.length);
                const bool newline_selected = sel_to.line > line_no && s + 1 == segments.size();
                // The second case marks a selected line end even where no character is selected,
                // as on an empty line. Its comparison with the row's end keeps out lines above the
                // selection, for which newline_selected is also true but a is INT_MAX.
                if (a < b || (newline_selected && a <= seg.start + seg.length)) {
                    const QTextLine tl = layout->lineAt(0);
                    const qreal x1 = tl.cursorToX(std::max(0, a - seg.start));
                    qreal x2 = tl.cursorToX(std::max(0, std::min(b, seg.start + seg.length) - seg.start));
                    if (newline_selected) x2 += advance(u' ');
                    painter.fillRect(QRectF(padding_ + x1, y, std::max<qreal>(0, x2 - x1), height), highlight);
                }
            }
            const qreal ascent = layout->lineCount() ? layout->lineAt(0).ascent() : baseline();
            // A layout draws from its own top, so it is moved down by the difference between the
            // common baseline and its ascent: 15 and 12 give 3 pixels.
            layout->draw(&painter, QPointF(padding_, y + 1 + baseline() - ascent));
            y += height;
        }
        sub_row = 0;
        ++index;
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Must be known before the rows are recounted, because the recount changes the maximum that
    // the position is compared with.
    const bool stick = at_end();
    // Only a new width moves line breaks; a new height changes just the page.
    if (wrap_width() != wrapped_width_) rewrap_all();
    else update_scroll_range();
    if (stick) scroll_to_end();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Widths, layouts and row height all come from the font, so they are dropped before
        // rewrap_all(), which measures anew through wrap() and row_height().
        advances_.clear();
        plane_advances_.clear();
        layouts_.clear();
        rows_measured_ = false;
        rewrap_all();  // forgets the kept rows too
    }
}

LogView::Position LogView::position_at(const QPoint& point) {
    const int row = verticalScrollBar()->value() + std::max(0, point.y() - padding_) / row_height();
    // A point below the last row means the end of the open line, so a drag into the empty area
    // takes in all the text down to there.
    if (row >= total_rows_) {
        return {shown_line_count() - 1, static_cast<int>(open_.size())};
    }
    const std::deque<int>& rows = shown_rows();
    auto it = std::upper_bound(rows.begin(), rows.end(), row);
    const size_t index = static_cast<size_t>((it - rows.begin()) - 1);
    const WrappedLine& line = wrapped_line(store_line(static_cast<int>(index)));
    const size_t row_in_line = std::min(line.segments.size() - 1, static_cast<size_t>(row - rows[index]));
    const Segment seg = line.segments[row_in_line];
    QTextLayout* layout = layout_for(row_text(line, row_in_line));
    const int column = layout->lineAt(0).xToCursor(point.x() - padding_);
    // The cursor found counts from the row's start; a row starting at column 80 with the cursor at
    // 5 gives column 85 of the line.
    return {static_cast<int>(index), seg.start + column};
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const Position pos = position_at(event->position().toPoint());
    // With Shift the anchor stays, so the click extends the selection from where it began.
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = pos;
    cursor_ = pos;
    selecting_ = true;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    cursor_ = position_at(event->position().toPoint());
    QScrollBar* bar = verticalScrollBar();
    // One row is scrolled for each move event outside the viewport; no timer goes on scrolling
    // while the mouse rests.
    if (event->position().y() < 0) bar->setValue(bar->value() - 1);
    if (event->position().y() > viewport()->height()) bar->setValue(bar->value() + 1);
    viewport()->update();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    const Position pos = position_at(event->position().toPoint());
    anchor_ = {pos.line, 0};
    // The selection holds shown line numbers, while line_length() takes a store number, hence the
    // conversion for the length alone.
    cursor_ = {pos.line, line_length(store_line(pos.line))};
    viewport()->update();
}

QString LogView::selected_text() const {
    Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    if (from == to) return {};
    if (from.line == to.line) return line_text(store_line(from.line)).mid(from.column, to.column - from.column);
    // Hidden lines between the ends must not be copied, so the store can't hand over the range in
    // one piece.
    if (filtered_) {
        // The lines shown between the ends, one by one.
        QString out = line_text(store_line(from.line)).mid(from.column);
        for (int line = from.line + 1; line < to.line; ++line) out += u'\n' + line_text(store_line(line));
        out += u'\n';
        out += QStringView(line_text(store_line(to.line))).left(to.column);
        return out;
    }
    // The lines between the ends come from the store in large pieces: selecting the whole
    // history of a day stays quick.
    QString out = line_text(from.line).mid(from.column);
    out.append(u'\n');
    store_.append_lines(out, from.line + 1, std::min<qsizetype>(to.line, store_.size()));
    out.append(QStringView(line_text(to.line)).left(to.column));
    return out;
}

void LogView::select_all() {
    anchor_ = {0, 0};
    cursor_ = {shown_line_count() - 1, static_cast<int>(open_.size())};
    viewport()->update();
}

void LogView::copy_selection() const {
    const QString text = selected_text();
    // With nothing selected the clipboard keeps what it held.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void LogView::type_text(const QString& text) {
    append_text(text);
    scroll_to_end();
}

void LogView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) return copy_selection();
    if (event->matches(QKeySequence::SelectAll)) return select_all();
    if (event->matches(QKeySequence::Paste)) return type_text(QGuiApplication::clipboard()->text());
    switch (event->key()) {
        case Qt::Key_PageUp: bar->setValue(bar->value() - bar->pageStep()); return;
        case Qt::Key_PageDown: bar->setValue(bar->value() + bar->pageStep()); return;
        case Qt::Key_Up: bar->setValue(bar->value() - 1); return;
        case Qt::Key_Down: bar->setValue(bar->value() + 1); return;
        case Qt::Key_Home:
            if (event->modifiers() & Qt::ControlModifier) bar->setValue(0);
            return;
        case Qt::Key_End:
            if (event->modifiers() & Qt::ControlModifier) scroll_to_end();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: return type_text(QStringLiteral("\n"));
        case Qt::Key_Backspace:
            if (!open_.isEmpty()) {
                // Only the open line can be shortened, and its number stays the same, so its kept
                // rows must be forgotten here just as when text is appended.
                forget_long_line(static_cast<int>(store_.size()));
                open_.chop(1);
                total_rows_ = shown_rows().back() + wrap(open_);
                scroll_to_end();
            }
            return;
        default: break;
    }
    const QString typed = event->text();
    // Keys that yield no text or a control character go to the base class instead of into the log.
    if (!typed.isEmpty() && typed.at(0).isPrint()) return type_text(typed);
    QAbstractScrollArea::keyPressEvent(event);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("复制"), this, &LogView::copy_selection);
    copy->setEnabled(!selected_text().isEmpty());
    menu.addAction(tr("全选"), this, &LogView::select_all);
    menu.exec(event->globalPos());
}

}  // namespace quillfern::ui
