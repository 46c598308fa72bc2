#pragma once

#include <QtWidgets/QDialog>

#include "device/device_list.h"

#include <functional>
#include <vector>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace quillfern::ui {

class Theme;

// "🔗 连接网络设备": an address (the remembered ones offered), the hdc server to reach it through
// when there are several, and the remembered devices, each of which can be removed.
class ConnectDialog final : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // Connects; true closes the dialog.
        std::function<bool(const QString& address, const QString& server)> connect;
        // Drops and forgets a remembered device.
        std::function<void(const DeviceRef& device)> remove;
    };

    // `remembered`: the latest first; `servers`: the hdc servers in use (empty: the local one).
    ConnectDialog(QWidget* main_window, const Theme& theme, const std::vector<DeviceRef>& remembered, const QStringList& servers,
                  Hooks hooks);

    QComboBox* address_entry() const { return address_; }
    QComboBox* server_choice() const { return server_; }
    QPushButton* connect_button() const { return connect_button_; }
    QPushButton* cancel_button() const { return cancel_; }
    // The "移除" button of a remembered device, or nothing.
    QPushButton* remove_button(const QString& id) const;

    void try_connect();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const Theme& theme_;
    Hooks hooks_;
    QComboBox* address_ = nullptr;
    QComboBox* server_ = nullptr;
    QPushButton* connect_button_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString only_server_;  // the server in use when there is no choice
};

}  // namespace quillfern::ui
