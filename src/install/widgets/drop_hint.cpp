#include "install/widgets/drop_hint.h"

#include "ui/theme.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

namespace quillfern::ui {

DropHint::DropHint(const Theme& theme, QWidget* window)
    : QWidget(window),
      accent_(theme.color(QStringLiteral("bg_accent"))),
      text_(theme.color(QStringLiteral("text_primary"))),
      font_(theme.font(QStringLiteral("heading"))) {
    setObjectName(QStringLiteral("drop_hint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void DropHint::set_shown(bool shown) {
    if (shown) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(shown);
}

void DropHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(15, 20, 25, 200));
    QPen pen(accent_, 3, Qt::DashLine);
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(24, 24, -24, -24), 12, 12);
    painter.setPen(text_);
    painter.setFont(font_);
    painter.drawText(rect(), Qt::AlignCenter, tr("📦 松开鼠标，安装这些 HAP/HSP 文件"));
}

}  // namespace quillfern::ui
