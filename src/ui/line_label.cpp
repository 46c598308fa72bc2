/*
 * Works out the size hint of a one-line plain-text label and keeps it until something it depends
 * on changes. sizeHint() hands every label that plain_line() rejects to QLabel; for the rest it
 * takes a snapshot through input() and lays the text out only if same_input() finds a difference
 * from the cached one. The cache is mutable, so the const hints can fill it.
 */
#include "ui/line_label.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPicture>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyle>

namespace quillfern::ui {

LineLabel::LineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setTextFormat(Qt::PlainText); }

bool LineLabel::plain_line() const {
    return textFormat() == Qt::PlainText && !wordWrap() && !text().isEmpty() && pixmap().isNull() && picture().isNull() && !movie() &&
           !buddy();
}

// The size takes no part, as it is the result and input() leaves it empty. A new input must be
// compared here too, or a stale size would be returned.
bool LineLabel::Measured::same_input(const Measured& other) const {
    return text == other.text && font == other.font && contents == other.contents && margin == other.margin &&
           indent == other.indent && alignment == other.alignment && minimum == other.minimum && frame == other.frame;
}

LineLabel::Measured LineLabel::input() const {
    return {text(), font(), contentsMargins(), margin(), indent(), alignment(), minimumSize(), frameWidth(), {}};
}

// QLabel's own arithmetic for a line of plain text, with the text laid out once.
QSize LineLabel::sizeHint() const {
    if (!plain_line()) return QLabel::sizeHint();
    ensurePolished();  // a style sheet may set the font or the margins
    Measured now = input();
    if (measured_ && measured_->same_input(now)) return measured_->size;
    const QFontMetrics metrics(now.font);
    const Qt::Alignment align = QStyle::visualAlignment(now.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, now.alignment);
    int hextra = 2 * now.margin;
    int vextra = hextra;
    int indent = now.indent;
    // A negative indent means unset: with a frame it becomes the width of an "x" less both
    // margins, and a result of zero or less adds nothing.
    if (indent < 0 && now.frame) indent = metrics.horizontalAdvance(u'x') - now.margin * 2;
    if (indent > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += indent;
        if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += indent;
    }
    const QSize contents(now.contents.left() + now.contents.right(), now.contents.top() + now.contents.bottom());
    const int flags = static_cast<int>(align & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    // A minimum width of 300 with margin 2 and no indent or contents margins leaves 296 for the
    // text.
    const int width = (now.minimum.width() > 0 ? now.minimum.width() : 2000) - hextra - contents.width();
    const QRect box = metrics.boundingRect(0, 0, width, 2000, flags, now.text);
    now.size = (QSize(box.width() + hextra, box.height() + vextra) + contents).expandedTo(now.minimum);
    measured_ = now;
    return now.size;
}

// The same as the size for a line that never wraps.
QSize LineLabel::minimumSizeHint() const { return plain_line() ? sizeHint() : QLabel::minimumSizeHint(); }

}  // namespace quillfern::ui
