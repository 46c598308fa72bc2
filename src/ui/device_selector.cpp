/*
 * Shows a labelled combo box of devices and hands the key of the one the user picks to a callback.
 * The constructor only prepares fonts, colours and style strings; build() makes the label and the
 * box when set_devices() first gets two or more entries or when combo() is called. Until then
 * selected() answers from unbuilt_selection_, afterwards from the current item's data.
 * set_devices() raises filling_ while it changes the box, so that its own index changes are not
 * reported as a choice.
 */
#include "ui/device_selector.h"

#include "ui/theme.h"

#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStylePainter>

#include <algorithm>

namespace quillfern::ui {
namespace {

// A styled combo box draws no arrow of its own; this one draws a chevron in the theme's colour.
class ChevronComboBox final : public QComboBox {
public:
    ChevronComboBox(QColor color, QWidget* parent) : QComboBox(parent), color_(color) {}

protected:
    // A device name longer than the box ends in "…" (the box is as wide as its panel; the whole
    // name is in the list and the tooltip).
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The edit field is what the style leaves beside the padding and the drop-down, so the
        // shortened name stops before the chevron.
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color_, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The point is the lower tip of the chevron. Its arms reach 4 px to either side, from
        // width - 17 to width - 9, inside the 26 px that combo_style_ keeps free on the right.
        const QPointF centre(width() - 13.0, height() / 2.0 + 1.0);
        painter.drawPolyline(QPolygonF{centre + QPointF(-4, -2.5), centre, centre + QPointF(4, -2.5)});
    }

private:
    QColor color_;
};

}  // namespace

DeviceSelector::DeviceSelector(const Theme& theme, std::function<void(const QString&)> chosen, QWidget* parent)
    : QWidget(parent),
      label_font_(theme.font(QStringLiteral("small"))),
      combo_font_(theme.font(QStringLiteral("body"))),
      muted_(theme.color(QStringLiteral("text_secondary"))),
      label_style_(QStringLiteral("color: %1;").arg(theme.hex(QStringLiteral("text_secondary")))),
      combo_style_(QStringLiteral(
          "QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 5px 26px 5px 10px; }"
          "QComboBox:hover, QComboBox:focus { border-color: %4; }"
          "QComboBox::drop-down { border: 0; width: 22px; }"
          "QComboBox QAbstractItemView { background: %5; color: %2; border: 1px solid %3; outline: 0;"
          "  selection-background-color: %6; selection-color: %2; }"
          "QComboBox QAbstractItemView::item { min-height: 26px; padding: 0 8px; }"
          "QComboBox QAbstractItemView::item:disabled { color: %7; }")
                       .arg(theme.hex(QStringLiteral("bg_primary")), theme.hex(QStringLiteral("text_primary")),
                            theme.hex(QStringLiteral("border")), theme.hex(QStringLiteral("bg_accent")),
                            theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("bg_selection")),
                            theme.hex(QStringLiteral("text_muted")))),
      chosen_(std::move(chosen)) {
    setObjectName(QStringLiteral("device_selector"));
    // Label above a full-width box: device keys are long and the panel is narrow.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
}

void DeviceSelector::build() {
    if (combo_) return;
    auto* label = new QLabel(tr("📱 目标设备"), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(label_font_);
    label->setStyleSheet(label_style_);
    layout()->addWidget(label);

    combo_ = new ChevronComboBox(muted_, this);
    combo_->setObjectName(QStringLiteral("device_combo"));
    combo_->setFont(combo_font_);
    combo_->setCursor(Qt::PointingHandCursor);
    // The width hint comes from the minimum length of 8 characters, not from the longest entry, so
    // a long device name cannot widen the panel.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(8);
    // A plain list view so the style sheet reaches the drop-down (the native popup ignores it).
    combo_->setView(new QListView(combo_));
    combo_->setStyleSheet(combo_style_);
    layout()->addWidget(combo_);
    // The tooltip follows programmatic changes too, so it is set before filling_ is tested. An
    // index of -1 means no current item and is not reported; the callback gets the stored key, not
    // the label.
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        combo_->setToolTip(combo_->itemText(index));
        if (filling_ || index < 0 || !chosen_) return;
        chosen_(combo_->itemData(index).toString());
    });
}

QComboBox* DeviceSelector::combo() {
    build();
    return combo_;
}

void DeviceSelector::set_devices(const QList<Entry>& entries, const QString& selected) {
    // With no choice to offer, only the key is remembered, and only if it is listed: with the
    // single entry A and selected B, selected() returns an empty string. A built box gives the
    // same result, since findData() then finds nothing.
    if (!combo_ && entries.size() < 2) {
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == selected; });
        unbuilt_selection_ = listed ? selected : QString();
        return;
    }
    build();
    // clear(), the first addItem() and setCurrentIndex() can each emit currentIndexChanged, so the
    // flag must be up before the first of them and down only after the last.
    filling_ = true;
    combo_->clear();
    auto* model = qobject_cast<QStandardItemModel*>(combo_->model());
    for (const Entry& entry : entries) {
        combo_->addItem(entry.label, entry.key);
        // A disabled item stays visible but the user cannot pick it; setCurrentIndex() below can
        // still land on one.
        if (!entry.usable && model) model->item(combo_->count() - 1)->setEnabled(false);
    }
    combo_->setCurrentIndex(combo_->findData(selected));
    combo_->setToolTip(combo_->currentText());
    // The list opens as wide as its longest name, however narrow the box.
    combo_->view()->setMinimumWidth(combo_->view()->sizeHintForColumn(0) + 2 * combo_->view()->frameWidth());
    filling_ = false;
}

QString DeviceSelector::selected() const { return combo_ ? combo_->currentData().toString() : unbuilt_selection_; }

}  // namespace quillfern::ui
