#pragma once

#include "device/fault_list.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillfern::ui {

class StripedListView;
class Theme;

// "🧯 故障日志": one app's fault logs on one device, newest first (time, kind, reason, process
// life time), those the device wrote after the app's last install marked "🆕", and a line that
// says how that was told. It shows what it is handed; the listing and the fetch of a log run
// elsewhere, asked for through the hooks.
class FaultListWindow final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> refresh;                     // "刷新"
        std::function<void(const FaultListEntry&)> open;   // a row opened (double-click, Enter, "查看")
        std::function<void()> closed;                      // the window is closing
    };

    FaultListWindow(QWidget* main_window, const Theme& theme, Hooks hooks);
    ~FaultListWindow() override;

    void set_target(const QString& app_name, const QString& bundle, const QString& device);
    QString app_name() const { return app_name_; }
    QString bundle() const { return bundle_; }
    QString device() const { return device_; }

    // The listing is under way: the rows stay until its answer replaces them.
    void show_loading();
    void show_list(const FaultList& list);
    // The listing failed, or the device went away: the rows go, the reason stays.
    void show_problem(const QString& text);
    // A log is being fetched to be shown (the open button waits), or that is over, with `error`
    // when it failed.
    void set_opening(const QString& file);
    void opening_done(const QString& error = {});
    // The device went away: what was being fetched is dropped and `text` says why, until the
    // device is back and listed again.
    void device_lost(const QString& text);
    bool waiting_for_device() const { return lost_; }

    const FaultList& list() const { return list_; }
    StripedListView* list_view() const { return view_; }
    QLabel* heading() const { return heading_; }
    QLabel* status_label() const { return status_; }
    QLabel* install_label() const { return install_; }
    QPushButton* refresh_button() const { return refresh_; }
    static QString new_mark() { return QStringLiteral("🆕"); }

    // The selected row opened, as "查看" does.
    void open_selected();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* tool_button(const QString& text, const QString& name);
    void update_buttons();
    void place_empty_label();

    const Theme& theme_;
    Hooks hooks_;
    FaultList list_;
    QString app_name_;
    QString bundle_;
    QString device_;
    bool loading_ = false;
    QString opening_;
    bool lost_ = false;
    bool closing_ = false;
    QLabel* heading_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* install_ = nullptr;
    QLabel* empty_ = nullptr;
    StripedListView* view_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* open_ = nullptr;
};

}  // namespace quillfern::ui
