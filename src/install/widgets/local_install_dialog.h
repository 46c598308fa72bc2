#pragma once

#include "install/package_reader.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QPushButton;

namespace quillfern::ui {

class Theme;

// Asks before packages from this computer are installed: the bundle, its version, each file with
// its module type and size, and the device it goes to, a choice with "全部设备" when several are
// attached.
class LocalInstallDialog final : public QDialog {
    Q_OBJECT
public:
    struct Device {
        QString id;
        QString label;
    };

    // `devices`: the usable devices; `preselected`: the id of the one the main window has chosen,
    // offered first (none, or one not listed: "全部设备").
    LocalInstallDialog(QWidget* main_window, const Theme& theme, const PackageSet& set,
                       const QList<Device>& devices, const QString& preselected = {});

    // Every usable device, or the one in chosen_device().
    bool all_devices() const;
    QString chosen_device() const;

    QPushButton* install_button() const { return install_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QComboBox* device_choice_ = nullptr;
    QString only_device_;
    QPushButton* install_ = nullptr;
};

}  // namespace quillfern::ui
