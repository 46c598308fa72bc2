#pragma once

#include <QtWidgets/QDialog>

#include <functional>

class QLabel;

namespace quillfern::ui {

class Theme;

// Shows the device UDID with "复制 UDID" and "取消"; modal, but the caller does not wait for it.
class UdidDialog final : public QDialog {
    Q_OBJECT
public:
    UdidDialog(QWidget* main_window, const Theme& theme, const QString& udid, std::function<void()> copy);
    QLabel* udid_label() const { return udid_label_; }

private:
    QLabel* udid_label_ = nullptr;
};

}  // namespace quillfern::ui
