#include "device/widgets/report_dialog.h"

#include "ui/dialogs.h"
#include "ui/theme.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace quillfern::ui {
namespace {

constexpr int kWidth = 520;

}  // namespace

ReportDialog::ReportDialog(QWidget* main_window, const Theme& theme, const QString& app_name, const QString& device)
    : QDialog(main_window) {
    setObjectName(QStringLiteral("report_dialog"));
    setWindowTitle(tr("🧾 问题报告"));
    setModal(true);
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(20, 18, 20, 18);
    content->setSpacing(10);
    QLabel* heading = form::make_label(theme, this, tr("🧾 问题报告: %1").arg(app_name), QStringLiteral("text_primary"), QStringLiteral("subtitle"));
    content->addWidget(heading);
    QLabel* what = form::make_label(
        theme, this,
        device.isEmpty() ? tr("报告是一个 zip 文件，包含应用和所选版本、最近一次任务的结果和控制台日志。\n"
                              "没有已连接的设备：设备信息、应用日志、故障日志和截图会在报告中注明缺失。")
                         : tr("报告是一个 zip 文件，包含应用和所选版本、设备 %1 上安装的版本、设备型号和系统版本、"
                              "最近一次任务的结果、控制台日志、应用本次启动以来的日志、最后一次安装以来的故障日志（最新的 5 个）和一张截图。")
                               .arg(device),
        QStringLiteral("text_secondary"));
    what->setWordWrap(true);
    content->addWidget(what);
    QLabel* key = form::make_label(theme, this, tr("API Key 不会写入报告。"), QStringLiteral("text_muted"), QStringLiteral("small"));
    content->addWidget(key);

    udid_ = new QCheckBox(tr("包含设备 UDID"), this);
    udid_->setObjectName(QStringLiteral("report_udid"));
    udid_->setFont(theme.font(QStringLiteral("body")));
    udid_->setEnabled(!device.isEmpty());
    udid_->setStyleSheet(QStringLiteral("QCheckBox { color: %1; spacing: 8px; } QCheckBox:disabled { color: %2; }"
                                        "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %3; background: %4; }"
                                        "QCheckBox::indicator:checked { background: %5; border-color: %5; }"
                                        "QCheckBox::indicator:focus { border-color: %5; }")
                             .arg(theme.hex(QStringLiteral("text_primary")), theme.hex(QStringLiteral("text_muted")),
                                  theme.hex(QStringLiteral("text_secondary")), theme.hex(QStringLiteral("bg_primary")),
                                  theme.hex(QStringLiteral("bg_accent"))));
    content->addSpacing(4);
    content->addWidget(udid_);
    content->addStretch(1);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addStretch(1);
    auto* cancel = new QPushButton(tr("取消"), this);
    style_dialog_button(cancel, theme, DialogButtonLook::Secondary);
    write_ = new QPushButton(tr("生成报告"), this);
    write_->setObjectName(QStringLiteral("report_write"));
    style_dialog_button(write_, theme, DialogButtonLook::Primary);
    row->addWidget(cancel);
    row->addWidget(write_);
    content->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(write_, &QPushButton::clicked, this, &QDialog::accept);

    setFixedWidth(kWidth);
    const int height = std::max(230, content->hasHeightForWidth() ? content->totalHeightForWidth(kWidth) : sizeHint().height());
    setFixedHeight(height);
    center_window(this, main_window, kWidth, height);
}

std::optional<bool> ReportDialog::include_udid() const {
    if (result() != QDialog::Accepted) return std::nullopt;
    return udid_->isChecked();
}

void ReportDialog::keyPressEvent(QKeyEvent* event) {
    if (take_dialog_key(event, [this] { accept(); })) return;
    QDialog::keyPressEvent(event);
}

}  // namespace quillfern::ui
