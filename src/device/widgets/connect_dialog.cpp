#include "device/widgets/connect_dialog.h"

#include "device/device_list.h"
#include "ui/dialogs.h"
#include "ui/theme.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace quillfern::ui {

using form::make_combo;
using form::make_label;

namespace {
// A remembered address's hdc server, beside its id.
constexpr int kServerRole = Qt::UserRole + 1;
}  // namespace

ConnectDialog::ConnectDialog(QWidget* main_window, const Theme& theme, const std::vector<DeviceRef>& remembered,
                             const QStringList& servers, Hooks hooks)
    : QDialog(main_window), theme_(theme), hooks_(std::move(hooks)), only_server_(servers.value(0)) {
    setObjectName(QStringLiteral("connect_dialog"));
    setWindowTitle(tr("连接网络设备"));
    setModal(true);
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(22, 18, 22, 18);
    content->setSpacing(0);
    content->addWidget(make_label(theme, this, tr("🔗 连接网络设备"), QStringLiteral("text_primary"), QStringLiteral("heading")));
    content->addSpacing(12);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("connect_card"));
    card->setStyleSheet(QStringLiteral("QFrame#connect_card { background: %1; border: 1px solid %2; }")
                            .arg(theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("border"))));
    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(16, 14, 16, 14);
    form->setSpacing(6);
    form->addWidget(make_label(theme, card, tr("设备地址（IP:端口）"), QStringLiteral("text_secondary")));
    address_ = make_combo(theme, card, true);
    address_->setObjectName(QStringLiteral("address_entry"));
    address_->setInsertPolicy(QComboBox::NoInsert);
    // The remembered addresses through the first server are offered; the field starts empty.
    for (const DeviceRef& device : remembered) {
        address_->addItem(device.key, device.id());
        address_->setItemData(address_->count() - 1, device.server, kServerRole);
    }
    address_->setCurrentIndex(-1);
    address_->lineEdit()->setPlaceholderText(tr("例如 192.168.1.30:5555"));
    form->addWidget(address_);
    if (servers.size() > 1) {
        form->addSpacing(6);
        form->addWidget(make_label(theme, card, tr("通过 HDC 服务器"), QStringLiteral("text_secondary")));
        server_ = make_combo(theme, card, false);
        server_->setObjectName(QStringLiteral("server_choice"));
        for (const QString& server : servers) server_->addItem(server, server);
        form->addWidget(server_);
        // A remembered address brings its server along.
        connect(address_, &QComboBox::activated, this, [this](int index) {
            const int at = server_->findData(address_->itemData(index, kServerRole));
            if (at >= 0) server_->setCurrentIndex(at);
        });
    }
    form->addSpacing(4);
    form->addWidget(make_label(theme, card, tr("设备需开启网络调试（无线调试），并与%1在同一网络。")
                                                .arg(servers.isEmpty() ? tr("本机") : tr("HDC 服务器")),
                               QStringLiteral("text_muted"), QStringLiteral("small")));
    content->addWidget(card);

    if (!remembered.empty()) {
        content->addSpacing(12);
        auto* list = new QWidget(this);
        list->setObjectName(QStringLiteral("remembered_devices"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        rows->addWidget(make_label(theme, list, tr("已记住的网络设备（断开后会自动重新连接）"), QStringLiteral("text_secondary")));
        for (const DeviceRef& device : remembered) {
            const QString id = device.id();
            auto* row = new QWidget(list);
            auto* row_layout = new QHBoxLayout(row);
            row_layout->setContentsMargins(0, 0, 0, 0);
            row_layout->addWidget(make_label(theme, row, id, QStringLiteral("text_primary")), 1);
            auto* remove = new QPushButton(tr("移除"), row);
            remove->setObjectName(QStringLiteral("remove:") + id);
            style_dialog_button(remove, theme, DialogButtonLook::Secondary);
            row_layout->addWidget(remove);
            rows->addWidget(row);
            connect(remove, &QPushButton::clicked, this, [this, device, id, row, list] {
                if (hooks_.remove) hooks_.remove(device);
                row->deleteLater();
                const int at = address_->findData(id);
                if (at >= 0) address_->removeItem(at);
                if (list->findChildren<QPushButton*>().size() <= 1) list->hide();
            });
        }
        content->addWidget(list);
    }

    content->addSpacing(16);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    connect_button_ = new QPushButton(tr("连接"), this);
    connect_button_->setObjectName(QStringLiteral("connect_button"));
    style_dialog_button(connect_button_, theme, DialogButtonLook::Primary);
    cancel_ = new QPushButton(tr("取消"), this);
    style_dialog_button(cancel_, theme, DialogButtonLook::Secondary);
    buttons->addWidget(connect_button_);
    buttons->addWidget(cancel_);
    content->addLayout(buttons);

    connect(connect_button_, &QPushButton::clicked, this, &ConnectDialog::try_connect);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    center_window(this, main_window, 440, sizeHint().height());
    address_->setFocus();
}

QPushButton* ConnectDialog::remove_button(const QString& id) const {
    return findChild<QPushButton*>(QStringLiteral("remove:") + id);
}

void ConnectDialog::try_connect() {
    const QString address = address_->currentText().trimmed();
    const QString server = server_ ? server_->currentData().toString() : only_server_;
    if (hooks_.connect && hooks_.connect(address, server)) accept();
}

void ConnectDialog::keyPressEvent(QKeyEvent* event) {
    // Escape closes it as "取消" does (the message boxes take no Escape; this is a form); Return connects.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        reject();
        return;
    }
    if (!take_dialog_key(event, [this] { try_connect(); })) QDialog::keyPressEvent(event);
}

}  // namespace quillfern::ui
