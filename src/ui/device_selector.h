#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace quillfern::ui {

class Theme;

// The target device, chosen in one click when more than one is attached. Devices that cannot
// be used (not authorized, offline) are listed, greyed, so the user sees why.
class DeviceSelector final : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString key;
        QString label;
        bool usable = true;
    };

    DeviceSelector(const Theme& theme, std::function<void(const QString& key)> chosen, QWidget* parent);

    // Replaces the entries and selects `selected` without reporting it as the user's choice.
    void set_devices(const QList<Entry>& entries, const QString& selected);
    QString selected() const;
    QComboBox* combo() const { return combo_; }

private:
    QComboBox* combo_ = nullptr;
    std::function<void(const QString&)> chosen_;
    bool filling_ = false;
};

}  // namespace quillfern::ui
