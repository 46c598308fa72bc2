#pragma once

#include <QtWidgets/QDialog>

#include <optional>

class QCheckBox;
class QPushButton;

namespace quillfern::ui {

class Theme;

// Asked before "🧾 问题报告" writes anything: what goes into the report, and whether the device's
// UDID may (unticked by default: a UDID identifies a person's device).
class ReportDialog final : public QDialog {
    Q_OBJECT
public:
    ReportDialog(QWidget* main_window, const Theme& theme, const QString& app_name, const QString& device);

    QCheckBox* udid_box() const { return udid_; }
    QPushButton* write_button() const { return write_; }
    // Nothing when cancelled; otherwise whether the UDID goes in.
    std::optional<bool> include_udid() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCheckBox* udid_ = nullptr;
    QPushButton* write_ = nullptr;
};

}  // namespace quillfern::ui
