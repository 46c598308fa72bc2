#include "ui/log_view.h"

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

constexpr int kLayoutCacheLimit = 512;

}  // namespace

LogView::LogView(int requested_lines, QWidget* parent)
    : QAbstractScrollArea(parent), requested_lines_(requested_lines) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    lines_.emplace_back();
    line_rows_.push_back(1);
    row_before_.push_back(0);
    total_rows_ = 1;
    verticalScrollBar()->setSingleStep(1);
}

LogView::~LogView() = default;

qreal LogView::advance(char32_t code_point) {
    auto it = advances_.constFind(code_point);
    if (it != advances_.constEnd()) return *it;
    const QFontMetricsF metrics(font());
    const qreal width = metrics.horizontalAdvance(QString::fromUcs4(&code_point, 1));
    advances_.insert(code_point, width);
    return width;
}

qreal LogView::wrap_width() const { return std::max<qreal>(1, viewport()->width() - 2 * padding_); }

std::vector<LogView::Segment> LogView::wrap(const QString& text) {
    std::vector<Segment> segments;
    const qreal width = wrap_width();
    int start = 0;
    qreal x = 0;
    const int size = static_cast<int>(text.size());
    for (int i = 0; i < size;) {
        char32_t cp = text.at(i).unicode();
        int units = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const qreal w = cp == u'\t' ? advance(u' ') * 8 : advance(cp);
        if (x + w > width && i > start) {
            segments.push_back({start, i - start});
            start = i;
            x = 0;
        }
        x += w;
        i += units;
    }
    segments.push_back({start, size - start});
    return segments;
}

void LogView::set_line_rows(size_t index) {
    const int rows = rows_of(lines_[index]);
    total_rows_ += rows - line_rows_[index];
    line_rows_[index] = rows;
}

void LogView::rewrap_all() {
    total_rows_ = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        row_before_[i] = total_rows_;
        line_rows_[i] = rows_of(lines_[i]);
        total_rows_ += line_rows_[i];
    }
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
    row_height_ = std::max(1, static_cast<int>(std::ceil(ascent + descent)) + 2);
}

int LogView::visible_rows() const {
    return std::max(1, (viewport()->height() - 2 * padding_) / row_height());
}

void LogView::update_scroll_range() {
    QScrollBar* bar = verticalScrollBar();
    const int page = visible_rows();
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, total_rows_ - page));
}

void LogView::append_text(QStringView text) {
    qsizetype from = 0;
    bool first = true;
    while (true) {
        const qsizetype nl = text.indexOf(u'\n', from);
        const QStringView part = text.mid(from, nl < 0 ? -1 : nl - from);
        if (first) {
            if (!part.isEmpty()) {
                QString& open = lines_.back();
                if (open.isEmpty()) {
                    open = part.toString();  // exact size: most lines arrive whole
                } else {
                    open.append(part);
                }
                set_line_rows(lines_.size() - 1);
            }
            first = false;
        } else {
            lines_.back().squeeze();  // a closed line never grows again
            row_before_.push_back(total_rows_);
            lines_.emplace_back(part.toString());
            line_rows_.push_back(0);
            set_line_rows(lines_.size() - 1);
        }
        if (nl < 0) break;
        from = nl + 1;
    }
    update_scroll_range();
    viewport()->update();
}

void LogView::clear() {
    lines_.assign(1, QString());
    line_rows_.assign(1, 1);
    row_before_.assign(1, 0);
    total_rows_ = 1;
    anchor_ = cursor_ = {};
    layouts_.clear();
    update_scroll_range();
    viewport()->update();
}

QString LogView::text() const {
    qsizetype size = 0;
    for (const QString& l : lines_) size += l.size() + 1;
    QString all;
    all.reserve(size);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) all.append(u'\n');
        all.append(lines_[i]);
    }
    return all;
}

void LogView::scroll_to_end() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool LogView::at_end() const { return verticalScrollBar()->value() == verticalScrollBar()->maximum(); }

QSize LogView::sizeHint() const { return {1, requested_lines_ * row_height() + 2 * padding_}; }

QSize LogView::minimumSizeHint() const { return {1, row_height() + 2 * padding_}; }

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
    auto it = std::upper_bound(row_before_.begin(), row_before_.end(), first_row);
    size_t index = static_cast<size_t>(std::max<std::ptrdiff_t>(0, (it - row_before_.begin()) - 1));
    int sub_row = first_row - row_before_[index];
    const Position sel_from = std::min(anchor_, cursor_);
    const Position sel_to = std::max(anchor_, cursor_);
    const bool has_selection = !(sel_from == sel_to);
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setPen(palette().color(QPalette::Text));

    int y = padding_;
    const int bottom = viewport()->height();
    while (index < lines_.size() && y < bottom) {
        const QString& text = lines_[index];
        const std::vector<Segment> segments = wrap(text);
        for (size_t s = static_cast<size_t>(sub_row); s < segments.size() && y < bottom; ++s) {
            const Segment seg = segments[s];
            const QString piece = text.mid(seg.start, seg.length);
            QTextLayout* layout = layout_for(piece);
            if (has_selection) {
                const int line_no = static_cast<int>(index);
                const int from = sel_from.line < line_no ? 0 : (sel_from.line == line_no ? sel_from.column : INT_MAX);
                const int to = sel_to.line > line_no ? INT_MAX : (sel_to.line == line_no ? sel_to.column : -1);
                const int a = std::max(from, seg.start);
                const int b = std::min(to, seg.start + seg.length);
                const bool newline_selected = sel_to.line > line_no && s + 1 == segments.size();
                if (a < b || (newline_selected && a <= seg.start + seg.length)) {
                    const QTextLine tl = layout->lineAt(0);
                    const qreal x1 = tl.cursorToX(std::max(0, a - seg.start));
                    qreal x2 = tl.cursorToX(std::max(0, std::min(b, seg.start + seg.length) - seg.start));
                    if (newline_selected) x2 += advance(u' ');
                    painter.fillRect(QRectF(padding_ + x1, y, std::max<qreal>(0, x2 - x1), height), highlight);
                }
            }
            const qreal ascent = layout->lineCount() ? layout->lineAt(0).ascent() : baseline();
            layout->draw(&painter, QPointF(padding_, y + 1 + baseline() - ascent));
            y += height;
        }
        sub_row = 0;
        ++index;
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const bool stick = at_end();
    rewrap_all();
    if (stick) scroll_to_end();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        advances_.clear();
        layouts_.clear();
        rows_measured_ = false;
        rewrap_all();
    }
}

LogView::Position LogView::position_at(const QPoint& point) {
    const int row = verticalScrollBar()->value() + std::max(0, point.y() - padding_) / row_height();
    if (row >= total_rows_) {
        return {static_cast<int>(lines_.size()) - 1, static_cast<int>(lines_.back().size())};
    }
    auto it = std::upper_bound(row_before_.begin(), row_before_.end(), row);
    const size_t index = static_cast<size_t>((it - row_before_.begin()) - 1);
    const QString& text = lines_[index];
    const std::vector<Segment> segments = wrap(text);
    const Segment seg = segments[std::min(segments.size() - 1, static_cast<size_t>(row - row_before_[index]))];
    QTextLayout* layout = layout_for(text.mid(seg.start, seg.length));
    const int column = layout->lineAt(0).xToCursor(point.x() - padding_);
    return {static_cast<int>(index), seg.start + column};
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const Position pos = position_at(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = pos;
    cursor_ = pos;
    selecting_ = true;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    cursor_ = position_at(event->position().toPoint());
    QScrollBar* bar = verticalScrollBar();
    if (event->position().y() < 0) bar->setValue(bar->value() - 1);
    if (event->position().y() > viewport()->height()) bar->setValue(bar->value() + 1);
    viewport()->update();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    const Position pos = position_at(event->position().toPoint());
    anchor_ = {pos.line, 0};
    cursor_ = {pos.line, static_cast<int>(lines_[static_cast<size_t>(pos.line)].size())};
    viewport()->update();
}

QString LogView::selected_text() const {
    Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    if (from == to) return {};
    QString out;
    for (int l = from.line; l <= to.line; ++l) {
        const QString& text = lines_[static_cast<size_t>(l)];
        const int a = l == from.line ? from.column : 0;
        const int b = l == to.line ? to.column : static_cast<int>(text.size());
        out.append(text.mid(a, b - a));
        if (l != to.line) out.append(u'\n');
    }
    return out;
}

void LogView::select_all() {
    anchor_ = {0, 0};
    cursor_ = {static_cast<int>(lines_.size()) - 1, static_cast<int>(lines_.back().size())};
    viewport()->update();
}

void LogView::copy_selection() const {
    const QString text = selected_text();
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
            if (!lines_.back().isEmpty()) {
                lines_.back().chop(1);
                set_line_rows(lines_.size() - 1);
                update_scroll_range();
                scroll_to_end();
                viewport()->update();
            }
            return;
        default: break;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).isPrint()) return type_text(typed);
    QAbstractScrollArea::keyPressEvent(event);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("复制"), this, &LogView::copy_selection);
    copy->setEnabled(!selected_text().isEmpty());
    menu.addAction(QStringLiteral("全选"), this, &LogView::select_all);
    menu.exec(event->globalPos());
}

}  // namespace quillfern::ui
