#include "install/widgets/local_install_dialog.h"

#include "ui/dialogs.h"
#include "ui/theme.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quillfern::ui {

using form::make_combo;
using form::make_label;

LocalInstallDialog::LocalInstallDialog(QWidget* main_window, const Theme& theme,
                                       const PackageSet& set, const QList<Device>& devices, const QString& preselected)
    : QDialog(main_window) {
    setObjectName(QStringLiteral("local_install_dialog"));
    setWindowTitle(tr("安装本地包"));
    setModal(true);
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(22, 18, 22, 18);
    content->setSpacing(0);
    content->addWidget(make_label(theme, this, tr("📦 安装本地包"), QStringLiteral("text_primary"),
                                  QStringLiteral("heading")));
    content->addSpacing(12);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("local_install_card"));
    card->setStyleSheet(
        QStringLiteral("QFrame#local_install_card { background: %1; border: 1px solid %2; }")
            .arg(theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("border"))));
    auto* form = new QGridLayout(card);
    form->setContentsMargins(16, 14, 16, 14);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(8);
    int row = 0;
    auto add_row = [&](const QString& name, QWidget* value) {
        form->addWidget(make_label(theme, card, name, QStringLiteral("text_secondary")), row, 0,
                        Qt::AlignTop);
        form->addWidget(value, row++, 1);
    };
    auto value_label = [&](const QString& text, const QString& object_name) {
        QLabel* label = make_label(theme, card, text, QStringLiteral("text_primary"));
        label->setObjectName(object_name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    add_row(tr("应用包名"), value_label(set.bundle_name(), QStringLiteral("local_bundle")));
    add_row(tr("版本"), value_label(QStringLiteral("%1 (%2)").arg(
                                        set.version_name(), QString::number(set.version_code())),
                                    QStringLiteral("local_version")));

    // One line a file: its name, what it is, how big.
    auto* files = new QWidget(card);
    files->setObjectName(QStringLiteral("local_files"));
    auto* file_rows = new QGridLayout(files);
    file_rows->setContentsMargins(0, 0, 0, 0);
    file_rows->setHorizontalSpacing(12);
    file_rows->setVerticalSpacing(4);
    for (int i = 0; i < static_cast<int>(set.packages.size()); ++i) {
        const PackageInfo& p = set.packages[static_cast<std::size_t>(i)];
        QLabel* name = make_label(theme, files, p.file_name, QStringLiteral("text_primary"));
        name->setToolTip(p.path);
        file_rows->addWidget(name, i, 0);
        file_rows->addWidget(
            make_label(theme, files, QStringLiteral("%1 · %2").arg(p.kind(), p.module_type),
                       QStringLiteral("text_secondary")),
            i, 1);
        QLabel* size =
            make_label(theme, files, package_size_text(p.size), QStringLiteral("text_secondary"));
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        file_rows->addWidget(size, i, 2);
    }
    file_rows->setColumnStretch(0, 1);
    add_row(tr("文件"), files);

    if (devices.size() > 1) {
        device_choice_ = make_combo(theme, card, false);
        device_choice_->setObjectName(QStringLiteral("local_device_choice"));
        device_choice_->addItem(tr("全部设备"), QString());
        for (const Device& d : devices) device_choice_->addItem(d.label, d.id);
        if (!preselected.isEmpty()) device_choice_->setCurrentIndex(std::max(0, device_choice_->findData(preselected)));
        add_row(tr("目标设备"), device_choice_);
    } else {
        only_device_ = devices.isEmpty() ? QString() : devices.constFirst().id;
        add_row(tr("目标设备"), value_label(devices.isEmpty() ? tr("未检测到已连接设备")
                                                              : devices.constFirst().label,
                                            QStringLiteral("local_device")));
    }
    form->setColumnStretch(1, 1);
    content->addWidget(card);

    content->addSpacing(16);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    install_ = new QPushButton(tr("安装"), this);
    install_->setObjectName(QStringLiteral("local_install_button"));
    style_dialog_button(install_, theme, DialogButtonLook::Primary);
    auto* cancel = new QPushButton(tr("取消"), this);
    style_dialog_button(cancel, theme, DialogButtonLook::Secondary);
    buttons->addWidget(install_);
    buttons->addWidget(cancel);
    content->addLayout(buttons);

    connect(install_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    center_window(this, main_window, 520, sizeHint().height());
    install_->setFocus();
}

bool LocalInstallDialog::all_devices() const {
    return device_choice_ && device_choice_->currentData().toString().isEmpty();
}

QString LocalInstallDialog::chosen_device() const {
    return device_choice_ ? device_choice_->currentData().toString() : only_device_;
}

void LocalInstallDialog::keyPressEvent(QKeyEvent* event) {
    // Return installs.
    if (!take_dialog_key(event, [this] { accept(); })) QDialog::keyPressEvent(event);
}

}  // namespace quillfern::ui
