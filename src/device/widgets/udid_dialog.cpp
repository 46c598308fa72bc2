#include "device/widgets/udid_dialog.h"

#include "ui/dialogs.h"
#include "ui/theme.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quillfern::ui {
namespace {

// The UDID as selectable text that may break anywhere (a UDID has no blanks), so a long one wraps
// inside the card while a selection still copies exactly the UDID.
class UdidText final : public QTextEdit {
public:
    UdidText(const QString& udid, QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);  // Ctrl+A and Ctrl+C work too; no caret
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        document()->setDocumentMargin(0);
        setPlainText(udid);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        // As high as its wrapped lines at this width.
        const int height = static_cast<int>(std::ceil(document()->size().height()));
        if (height != this->height()) setFixedHeight(height);
    }
};

}  // namespace

UdidDialog::UdidDialog(QWidget* main_window, const Theme& theme, const QString& udid, std::function<void()> copy)
    : QDialog(main_window) {
    setObjectName(QStringLiteral("udid_dialog"));
    setWindowTitle(tr("设备 UDID"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(20, 18, 20, 18);
    content->setSpacing(0);
    auto* heading = new QLabel(tr("设备UDID:"), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Theme::make_point_font(Theme::ui_families(), 12, true));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(theme.hex(QStringLiteral("text_primary"))));
    content->addWidget(heading);
    content->addSpacing(10);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("udid_card"));
    card->setStyleSheet(QStringLiteral("QFrame#udid_card { background: %1; border: 1px solid %2; }")
                            .arg(theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("border"))));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(12, 12, 12, 12);
    udid_text_ = new UdidText(udid, card);
    udid_text_->setObjectName(QStringLiteral("udid_text"));
    udid_text_->setFont(Theme::make_point_font(Theme::mono_families(), 11, false));
    udid_text_->setStyleSheet(QStringLiteral("QTextEdit { color: %1; background: %2; border: 0; }")
                                  .arg(theme.hex(QStringLiteral("text_primary")), theme.hex(QStringLiteral("bg_card"))));
    udid_text_->setMaximumWidth(400);
    card_layout->addWidget(udid_text_);
    content->addWidget(card);
    content->addSpacing(16);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addStretch(1);
    auto* copy_button = new QPushButton(tr("复制 UDID"), this);
    style_dialog_button(copy_button, theme, DialogButtonLook::Primary);
    auto* cancel = new QPushButton(tr("取消"), this);
    style_dialog_button(cancel, theme, DialogButtonLook::Secondary);
    row->addWidget(copy_button);
    row->addWidget(cancel);
    content->addLayout(row);
    content->addStretch(1);
    connect(copy_button, &QPushButton::clicked, this, [copy] { copy(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);

    setFixedSize(460, 240);
    center_window(this, main_window, 460, 240);
}

}  // namespace quillfern::ui
