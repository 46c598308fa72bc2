#pragma once

#include "device/app_log.h"
#include "device/hilog_line.h"
#include "device/log_ring.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace quillfern::ui {

class AppLogView;
class FilterField;
class Theme;

// "📜 设备日志": the app's live log in a dark window of its own. It shows what it is handed (the
// follow runs elsewhere): the lines in a bounded ring (lines and bytes), filtered by level and a
// query (LogFilter), with the device to follow, pause/resume, "清空" (this window, or the
// device's buffer) and "保存". Closing it tells its owner, who ends the follow.
class AppLogWindow final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // "清空" confirmed: empty the device's log buffer; the owner answers with device_cleared().
        std::function<void()> clear_device;
        // The file "保存" writes to; empty: the user cancelled. Unset: the system's chooser.
        std::function<QString()> choose_save_path;
        // The window is closing.
        std::function<void()> closed;
        // The user chose another device in the device box (its key).
        std::function<void(const QString& device)> choose_device;
    };
    // A device the box offers: its key and how it reads ("KEY · MODEL · VERSION").
    struct DeviceChoice {
        QString key;
        QString label;
        bool operator==(const DeviceChoice&) const = default;
    };

    AppLogWindow(QWidget* main_window, const Theme& theme, qsizetype ring_lines, Hooks hooks,
                 qsizetype ring_bytes = kDefaultLogRingBytes);
    ~AppLogWindow() override;

    // What the window follows, for its title and heading. Lines appended from now on are this
    // device's; once there were several, every line says its device.
    void set_target(const QString& app_name, const QString& bundle, const QString& device);
    // The devices the box offers; the one followed is shown chosen.
    void set_devices(const std::vector<DeviceChoice>& devices);
    QString app_name() const { return app_name_; }
    QString device() const { return device_; }
    QString bundle() const { return bundle_; }

    // The follow's lines, in order; `dropped`: lines lost on the way (the window fell behind).
    void append(std::vector<LogEntry>&& batch, quint64 dropped = 0);
    // A line of the program's own among the log's.
    void add_notice(const QString& text);
    void set_status(const FollowStatus& status);
    // How clearing the device's buffer went: the view is emptied when the buffer was.
    void device_cleared(bool ok, const QString& message);

    bool paused() const { return paused_; }
    void set_paused(bool paused);
    void set_levels(LevelMask levels);
    void set_text_filter(const QString& text);

    const LogRing& ring() const { return ring_; }
    AppLogView* view() const { return view_; }
    QLabel* heading() const { return heading_; }
    QLabel* status_label() const { return status_; }
    QLabel* footer() const { return footer_; }
    FilterField* text_filter() const { return text_filter_; }
    QPushButton* level_button(LogLevel level) const;
    QPushButton* pause_button() const { return pause_; }
    QPushButton* clear_button() const { return clear_; }
    QPushButton* save_button() const { return save_; }
    QComboBox* device_box() const { return device_box_; }
    // "清空"'s choices: this window only, or the device's buffer (every app's log).
    QMenu* clear_menu() const { return clear_menu_; }
    // Lines that came while paused, shown on resume.
    const LogRing& held() const { return held_; }

    // "清空"'s two choices, and "保存", as their buttons run them.
    void clear_view();
    void clear_device_log();
    void save_log();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply_filter();
    void update_footer();
    void take_held();
    // Every line gone, the window's and the held ones, and a notice saying why.
    void start_afresh(const QString& notice);
    QString filter_help() const;
    QPushButton* tool_button(const QString& text, const QString& name);
    void style_level_button(QPushButton* button, LogLevel level);

    const Theme& theme_;
    Hooks hooks_;
    LogRing ring_;
    AppLogView* view_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* footer_ = nullptr;
    FilterField* text_filter_ = nullptr;
    std::array<QPushButton*, 5> levels_{};
    QPushButton* pause_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* save_ = nullptr;
    QMenu* clear_menu_ = nullptr;
    QComboBox* device_box_ = nullptr;
    std::vector<DeviceChoice> device_choices_;
    QStringList line_devices_;  // the devices lines came from, in the order they were first followed
    quint16 line_device_ = 0;  // the number lines appended now get (line_devices_[N - 1])
    QTimer filter_timer_;  // typing waits a moment before the ring is filtered again
    QTimer footer_timer_;  // the line count follows a few times a second, not per batch
    QString app_name_;
    QString bundle_;
    QString device_;
    bool paused_ = false;
    // Lines that came while paused, shown on resume; bounded like the ring.
    LogRing held_;
    quint64 lost_ = 0;  // lines that never reached the ring: the hand-over fell behind, or held too long
    QString saved_note_;
    bool closing_ = false;
};

}  // namespace quillfern::ui
