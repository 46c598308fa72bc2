#include "ui/scroll_bar.h"

#include "ui/theme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QStyleOptionSlider>

namespace quillfern::ui {
namespace {

constexpr int kBarWidth = 14;
constexpr int kArrowSize = 12;

// A triangle pointing towards the start (up, left) or the end of the bar.
void draw_arrow(QPainter& p, const QRect& box, bool towards_start, Qt::Orientation orientation, const QColor& color) {
    const QPointF c = QRectF(box).center();
    const double half = kArrowSize / 4.0 + 0.5;
    const double base = towards_start ? half / 2 : -half / 2;
    const double tip = towards_start ? -half / 2 - 1 : half / 2 + 1;
    // Drawn as for a vertical bar, with x and y swapped for a horizontal one.
    auto at = [&](double across, double along) {
        return orientation == Qt::Vertical ? QPointF(c.x() + across, c.y() + along) : QPointF(c.x() + along, c.y() + across);
    };
    QPainterPath path;
    path.moveTo(at(-half, base));
    path.lineTo(at(half, base));
    path.lineTo(at(0, tip));
    path.closeSubpath();
    p.fillPath(path, color);
}

}  // namespace

ModernScrollBar::ModernScrollBar(const Theme& theme, QWidget* parent, Qt::Orientation orientation)
    : QScrollBar(orientation, parent),
      trough_(theme.color(QStringLiteral("bg_card"))),
      thumb_(theme.color(QStringLiteral("border"))),
      arrow_(theme.color(QStringLiteral("text_secondary"))) {
    if (orientation == Qt::Vertical) {
        setFixedWidth(kBarWidth);
    } else {
        setFixedHeight(kBarWidth);
    }
    setCursor(Qt::ArrowCursor);
}

void ModernScrollBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), trough_);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect sub = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSubLine, this);
    const QRect add = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, this);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    if (maximum() > minimum() && slider.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(thumb_);
        const QRectF thumb = orientation() == Qt::Vertical ? QRectF(slider).adjusted(2, 1, -2, -1) : QRectF(slider).adjusted(1, 2, -1, -2);
        p.drawRoundedRect(thumb, 3, 3);
    }
    if (sub.isValid()) draw_arrow(p, sub, true, orientation(), arrow_);
    if (add.isValid()) draw_arrow(p, add, false, orientation(), arrow_);
}

ModernScrollBar* create_modern_scrollbar(const Theme& theme, QWidget* parent,
                                         QAbstractScrollArea* area) {
    auto* bar = new ModernScrollBar(theme, parent);
    QScrollBar* inner = area->verticalScrollBar();
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto sync_range = [bar, inner] {
        bar->setRange(inner->minimum(), inner->maximum());
        bar->setPageStep(inner->pageStep());
        bar->setSingleStep(inner->singleStep());
        bar->setValue(inner->value());
    };
    QObject::connect(inner, &QScrollBar::rangeChanged, bar, sync_range);
    QObject::connect(inner, &QScrollBar::valueChanged, bar, sync_range);
    QObject::connect(bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    sync_range();
    return bar;
}

}  // namespace quillfern::ui
