#pragma once

#include <QtWidgets/QDialog>

#include <functional>

class QTextEdit;

namespace quillfern::ui {

class Theme;

// Shows the device UDID with "复制 UDID" and "取消"; modal, but the caller does not wait for it.
class UdidDialog final : public QDialog {
    Q_OBJECT
public:
    UdidDialog(QWidget* main_window, const Theme& theme, const QString& udid, std::function<void()> copy);
    QTextEdit* udid_text() const { return udid_text_; }

private:
    QTextEdit* udid_text_ = nullptr;
};

}  // namespace quillfern::ui
