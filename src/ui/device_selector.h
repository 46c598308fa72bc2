#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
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
    QComboBox* combo();

private:
    // The label and the box are made when there is a choice to offer: with one device they are
    // never shown, and start-up need not build them.
    void build();

    QFont label_font_;
    QFont combo_font_;
    QColor muted_;
    QString label_style_;
    QString combo_style_;
    QComboBox* combo_ = nullptr;
    QString unbuilt_selection_;
    std::function<void(const QString&)> chosen_;
    bool filling_ = false;
};

}  // namespace quillfern::ui
