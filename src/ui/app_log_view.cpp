/*
 * Draws the lines of a log ring that pass a filter, one row each, and handles scrolling, selecting
 * and copying. Rows hold line numbers, and entry() looks the text up in the ring when it is
 * needed, so the owner must call ring_grew() after appending and ring_cleared() after emptying,
 * before rows are read again. New lines go through take_new_lines() into rows_, then
 * update_ranges() fits the scroll bars to them. follow_ together with at_end() decides whether the
 * view moves to the newest line or stays put.
 */
#include "ui/app_log_view.h"

#include "device/app_log.h"
#include "ui/theme.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillfern::ui {
namespace {

// While filtering a full ring, the clock is read every so many lines.
constexpr quint64 kLinesPerClockRead = 2048;

}  // namespace

// hilog's levels as a dark terminal shows them: debug quiet, info plain, warnings amber, errors
// red, fatal a louder red.
QColor log_level_color(const Theme& theme, LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return QColor(QStringLiteral("#8B98A5"));
        case LogLevel::Warn: return theme.color(QStringLiteral("bg_warning"));
        case LogLevel::Error: return QColor(QStringLiteral("#FF5C66"));
        case LogLevel::Fatal: return QColor(QStringLiteral("#FF3DA8"));
        case LogLevel::Info:
        case LogLevel::None: break;
    }
    return theme.color(QStringLiteral("text_primary"));
}

AppLogView::AppLogView(const Theme& theme, const LogRing& ring, QWidget* parent)
    : QAbstractScrollArea(parent), ring_(ring), theme_(theme) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFont(theme.font(QStringLiteral("mono")));
    viewport()->setCursor(Qt::IBeamCursor);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QColor(QStringLiteral("#0F1419")));
    colors.setColor(QPalette::Text, theme.color(QStringLiteral("text_primary")));
    setPalette(colors);
    horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { background: %1; height: 10px; border: 0; margin: 0; }"
                       "QScrollBar::handle:horizontal { background: %2; min-width: 24px; }"
                       "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                       "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
            .arg(theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("border"))));
    // The vertical bar counts rows, not pixels, so one step is one line.
    verticalScrollBar()->setSingleStep(1);
    // Back at the newest line, by any means: new lines keep it in view again.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= verticalScrollBar()->maximum()) follow_ = true;
    });
    notice_color_ = QColor(QStringLiteral("#5CB8F2"));
    unparsed_color_ = theme.color(QStringLiteral("text_secondary"));
    selection_color_ = theme.color(QStringLiteral("hover"));
    // A filter's matches: a teal wash under the text, apart from every level's colour and
    // keeping each readable.
    match_color_ = QColor(0x2E, 0xC4, 0x8A, 0x60);
    device_color_ = theme.color(QStringLiteral("text_muted"));
    char_width_ = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M'));
}

LogEntry AppLogView::entry(quint64 number) const { return ring_.at(static_cast<qsizetype>(number - first_number())); }

LogEntry AppLogView::row(qsizetype index) const { return entry(rows_[static_cast<size_t>(index)]); }

// text_at receives the length of the device label; adding it turns a position in e.text() into one
// in the shown row.
QString AppLogView::shown_text(const LogEntry& e, int* text_at) const {
    QString shown = device_label(e, devices_);
    if (text_at) *text_at = static_cast<int>(shown.size());
    shown += e.text();
    shown += cut_note(e);
    return shown;
}

QString AppLogView::row_text(qsizetype index) const { return shown_text(row(index)); }

void AppLogView::set_devices(const QStringList& devices) {
    if (devices == devices_) return;
    devices_ = devices;
    viewport()->update();
}

QColor AppLogView::line_color(const LogEntry& e) const {
    switch (e.kind) {
        case LogEntry::Kind::Notice: return notice_color_;
        case LogEntry::Kind::Unparsed: return unparsed_color_;
        case LogEntry::Kind::Device: break;
    }
    return log_level_color(theme_, e.level);
}

// Measured on first use and kept; 0 means not measured yet, which changeEvent() restores for a new
// font.
int AppLogView::row_height() const {
    if (row_height_ == 0) {
        // Chinese text and pictographs come from fallback fonts with taller lines.
        const QFontMetrics metrics(font());
        row_height_ = std::max(metrics.height(), metrics.boundingRect(QStringLiteral("Ag中文📊")).height()) + 2;
    }
    return row_height_;
}

int AppLogView::visible_rows() const { return std::max(1, (viewport()->height() - padding_) / row_height()); }

// Also true when all rows fit, as value and maximum are then both 0.
bool AppLogView::at_end() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum(); }

void AppLogView::scroll_to_end() {
    // Set here because the bar sends no valueChanged when it already stands at its maximum, where
    // a click may have turned following off.
    follow_ = true;
    update_ranges();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void AppLogView::note_width(const LogEntry& e) {
    // Bytes for characters: wide enough for CJK text too (three bytes, two columns).
    const qsizetype columns = e.utf8.size() + (e.cut() ? 24 : 0) + (devices_.size() > 1 ? 24 : 0);
    const int width = static_cast<int>(std::ceil(columns * char_width_));
    if (width > widest_) widest_ = width;
}

// Filters from taken_ up to the ring's end or the end of the time slice, adding numbers to rows_
// in rising order. Callers must run update_ranges() and a repaint afterwards.
void AppLogView::take_new_lines() {
    const quint64 first = first_number();
    const quint64 end = ring_.appended();
    // Lines dropped before they were looked at are skipped: with taken_ at 500 and the oldest held
    // line at 800, work starts at 800.
    quint64 n = std::max(taken_, first);
    // A filter over a full ring is taken a slice per turn of the event loop: typing in the
    // filter never holds the window up for the whole ring.
    QElapsedTimer slice;
    slice.start();
    // The first clock read comes after 2048 lines, so a slice makes progress however short its
    // limit is.
    for (quint64 clock_at = n + kLinesPerClockRead; n < end; ++n) {
        if (n == clock_at) {
            if (slice.nsecsElapsed() > filter_slice_ns) break;
            clock_at += kLinesPerClockRead;
        }
        const LogEntry e = entry(n);
        if (!filter_.accepts(e)) continue;
        rows_.push_back(n);
        note_width(e);
    }
    taken_ = n;
    // One timer waits at a time, though the owner may call ring_grew() again before it fires. The
    // flag is lowered before ring_grew() runs, so that the next slice can schedule its successor.
    if (taken_ < end && !catching_up_) {
        catching_up_ = true;
        QTimer::singleShot(0, this, [this] {
            catching_up_ = false;
            ring_grew();
        });
    }
}

void AppLogView::ring_grew() {
    QScrollBar* bar = verticalScrollBar();
    // Asked before the range changes: new rows raise the maximum, and at_end() would then deny
    // that the view was at the newest line.
    const bool stick = follow_ && at_end();
    // Rows whose lines the ring dropped go; the view keeps still over the rows that stay.
    const quint64 first = first_number();
    int gone = 0;
    while (!rows_.empty() && rows_.front() < first) {
        rows_.pop_front();
        ++gone;
    }
    take_new_lines();
    // Read before update_ranges() can clamp it. With the top at row 50 and 3 rows gone from the
    // front, the view moves to 47 and shows the same lines.
    const int value = bar->value();
    update_ranges();
    if (stick) {
        bar->setValue(bar->maximum());
    } else {
        bar->setValue(std::max(0, value - gone));
    }
    viewport()->update();
}

void AppLogView::ring_cleared() {
    // Line numbers start again after a clear, so old rows and the old selection would name the
    // wrong lines.
    rows_.clear();
    taken_ = 0;
    widest_ = 0;
    anchor_.reset();
    follow_ = true;
    update_ranges();
    viewport()->update();
}

void AppLogView::set_filter(const LogFilter& filter) {
    // A view at the newest line stays there; one scrolled up keeps its row number.
    const bool stick = at_end();
    // Everything the ring still holds is looked at again. A slice already waiting on its timer
    // needs no cancelling, as it goes on from the new taken_ with the new filter.
    rows_.clear();
    widest_ = 0;
    taken_ = 0;
    filter_ = filter;
    take_new_lines();
    update_ranges();
    if (stick) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void AppLogView::update_ranges() {
    QScrollBar* bar = verticalScrollBar();
    const int page = visible_rows();
    bar->setPageStep(page);
    // The last position still shows a full page: 100 rows with 24 visible give 0 to 76. The bar
    // takes an int, so the row count is capped first.
    bar->setRange(0, std::max(0, static_cast<int>(std::min<qsizetype>(row_count(), INT_MAX)) - page));
    QScrollBar* across = horizontalScrollBar();
    across->setPageStep(viewport()->width());
    across->setSingleStep(static_cast<int>(char_width_ * 4));
    across->setRange(0, std::max(0, widest_ + 2 * padding_ - viewport()->width()));
}

// With the bar at 40, rows 20 px high and y at 50, (50 - 4) / 20 is 2, so this gives row 42.
// Points below the last row give the last one. Without rows the result is 0, which is no valid
// index, so callers check rows_ first.
qsizetype AppLogView::row_at(int y) const {
    const qsizetype row = verticalScrollBar()->value() + std::max(0, y - padding_ / 2) / row_height();
    return std::clamp<qsizetype>(row, 0, std::max<qsizetype>(0, row_count() - 1));
}

void AppLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (rows_.empty()) return;
    const int height = row_height();
    const QFontMetrics metrics(font());
    const int ascent = metrics.ascent() + (height - metrics.height()) / 2;
    const int x = padding_ - horizontalScrollBar()->value();
    // The cursor may lie above the anchor, hence minmax. Line numbers rather than row indexes keep
    // the selection on its lines when rows go or the filter changes.
    const std::optional<std::pair<quint64, quint64>> selected =
        anchor_ ? std::optional(std::minmax(*anchor_, cursor_)) : std::nullopt;
    int y = padding_ / 2;
    for (qsizetype i = verticalScrollBar()->value(); i < row_count() && y < viewport()->height(); ++i, y += height) {
        const quint64 number = rows_[static_cast<size_t>(i)];
        const LogEntry e = entry(number);
        if (selected && number >= selected->first && number <= selected->second) {
            painter.fillRect(QRect(0, y, viewport()->width(), height), selection_color_);
        }
        int text_at = 0;
        const QString shown = shown_text(e, &text_at);
        const QString text = e.text();
        if (!filter_.is_everything()) {
            for (const TextRange& range : filter_.highlights(e, text)) {
                // Ranges count from the start of the line's text, so the label's length is added
                // before measuring.
                const int from = metrics.horizontalAdvance(shown.left(text_at + range.start));
                const int width = metrics.horizontalAdvance(QStringView(shown).sliced(text_at + range.start, range.length).toString());
                painter.fillRect(QRect(x + from, y + 1, width, height - 2), match_color_);
            }
        }
        int at = x;
        if (text_at > 0) {
            painter.setPen(device_color_);
            const QString label = shown.left(text_at);
            painter.drawText(at, y + ascent, label);
            at += metrics.horizontalAdvance(label);
        }
        painter.setPen(line_color(e));
        painter.drawText(at, y + ascent, text);
        if (e.cut()) {
            painter.setPen(device_color_);
            painter.drawText(at + metrics.horizontalAdvance(text), y + ascent, cut_note(e));
        }
    }
}

void AppLogView::resizeEvent(QResizeEvent* event) {
    // Asked before the new height alters the range; a shorter viewport raises the maximum and
    // would leave the newest line out of view.
    const bool stick = follow_ && at_end();
    QAbstractScrollArea::resizeEvent(event);
    update_ranges();
    if (stick) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void AppLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        row_height_ = 0;
        char_width_ = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M'));
        update_ranges();
    }
}

QSize AppLogView::sizeHint() const { return {800, 24 * row_height() + padding_}; }

void AppLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || rows_.empty()) return QAbstractScrollArea::mousePressEvent(event);
    const quint64 number = rows_[static_cast<size_t>(row_at(event->position().toPoint().y()))];
    if (!(event->modifiers() & Qt::ShiftModifier) || !anchor_) anchor_ = number;
    cursor_ = number;
    follow_ = false;  // reading: new lines do not pull the view away
    viewport()->update();
}

void AppLogView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !anchor_ || rows_.empty()) return;
    QScrollBar* bar = verticalScrollBar();
    // Past an edge, each move event scrolls one row before row_at() is asked, so the cursor takes
    // the row now under the pointer.
    if (event->position().y() < 0) bar->setValue(bar->value() - 1);
    if (event->position().y() > viewport()->height()) bar->setValue(bar->value() + 1);
    cursor_ = rows_[static_cast<size_t>(row_at(event->position().toPoint().y()))];
    viewport()->update();
}

QString AppLogView::selected_text() const {
    if (!anchor_) return {};
    const auto [from, to] = std::minmax(*anchor_, cursor_);
    QString out;
    // Walks the shown rows, so lines between the ends that the filter hides or the ring dropped
    // are not copied.
    for (const quint64 number : rows_) {
        if (number < from || number > to) continue;
        if (!out.isEmpty()) out.append(u'\n');
        out.append(shown_text(entry(number)));
    }
    return out;
}

void AppLogView::select_all() {
    if (rows_.empty()) return;
    anchor_ = rows_.front();
    cursor_ = rows_.back();
    viewport()->update();
}

void AppLogView::copy_selection() const {
    const QString text = selected_text();
    // When the selected rows are all gone the text is empty, and the clipboard keeps what it had.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void AppLogView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) return copy_selection();
    if (event->matches(QKeySequence::SelectAll)) return select_all();
    switch (event->key()) {
        case Qt::Key_PageUp: bar->setValue(bar->value() - bar->pageStep()); break;
        case Qt::Key_PageDown: bar->setValue(bar->value() + bar->pageStep()); break;
        case Qt::Key_Up: bar->setValue(bar->value() - 1); break;
        case Qt::Key_Down: bar->setValue(bar->value() + 1); break;
        case Qt::Key_Home: bar->setValue(0); break;
        case Qt::Key_End: scroll_to_end(); return;
        default: return QAbstractScrollArea::keyPressEvent(event);
    }
}

void AppLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("复制"), this, &AppLogView::copy_selection);
    copy->setEnabled(anchor_.has_value());
    menu.addAction(tr("全选"), this, &AppLogView::select_all);
    // The menu runs its own event loop, so lines can arrive while it is open; the selection, kept
    // as line numbers, still names the same lines.
    menu.exec(event->globalPos());
}

}  // namespace quillfern::ui
