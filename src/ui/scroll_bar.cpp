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

void draw_arrow(QPainter& p, const QRect& box, bool up, const QColor& color) {
    const QPointF c = QRectF(box).center();
    const double half = kArrowSize / 4.0 + 0.5;
    QPainterPath path;
    if (up) {
        path.moveTo(c.x() - half, c.y() + half / 2);
        path.lineTo(c.x() + half, c.y() + half / 2);
        path.lineTo(c.x(), c.y() - half / 2 - 1);
    } else {
        path.moveTo(c.x() - half, c.y() - half / 2);
        path.lineTo(c.x() + half, c.y() - half / 2);
        path.lineTo(c.x(), c.y() + half / 2 + 1);
    }
    path.closeSubpath();
    p.fillPath(path, color);
}

}  // namespace

ModernScrollBar::ModernScrollBar(const Theme& theme, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent),
      trough_(theme.color(QStringLiteral("bg_card"))),
      thumb_(theme.color(QStringLiteral("border"))),
      arrow_(theme.color(QStringLiteral("text_secondary"))) {
    setFixedWidth(kBarWidth);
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
        p.drawRoundedRect(QRectF(slider).adjusted(2, 1, -2, -1), 3, 3);
    }
    if (sub.isValid()) draw_arrow(p, sub, true, arrow_);
    if (add.isValid()) draw_arrow(p, add, false, arrow_);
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
