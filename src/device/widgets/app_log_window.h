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

class QLabel;
class QPushButton;

namespace quillfern::ui {

class AppLogView;
class FilterField;
class Theme;

// "📜 设备日志": the app's live log in a dark window of its own. It shows what it is handed (the
// follow runs elsewhere): the lines in a bounded ring, filtered by level and text, with
// pause/resume, "清空" and "保存". Closing it tells its owner, who ends the follow.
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
    };

    AppLogWindow(QWidget* main_window, const Theme& theme, qsizetype ring_lines, Hooks hooks);
    ~AppLogWindow() override;

    // What the window follows, for its title and heading.
    void set_target(const QString& app_name, const QString& bundle, const QString& device);
    QString app_name() const { return app_name_; }
    QString device() const { return device_; }
    QString bundle() const { return bundle_; }

    // The follow's lines, in order; `dropped`: lines lost on the way (the window fell behind).
    void append(std::vector<LogEntry>&& batch, quint64 dropped = 0);
    // A line of the program's own among the log's.
    void add_notice(const QString& text);
    void set_status(const FollowStatus& status);
    // How "清空" went: the view is emptied when the device's buffer was.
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

    // "清空" and "保存" as their buttons run them.
    void clear_log();
    void save_log();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply_filter();
    void update_footer();
    QPushButton* tool_button(const QString& text, const QString& name);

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
    QTimer filter_timer_;  // typing waits a moment before the ring is filtered again
    QTimer footer_timer_;  // the line count follows a few times a second, not per batch
    QString app_name_;
    QString bundle_;
    QString device_;
    bool paused_ = false;
    // Lines that came while paused, shown on resume; bounded like the ring.
    std::vector<LogEntry> held_;
    quint64 lost_ = 0;  // lines that never reached the ring: the hand-over fell behind, or held too long
    QString saved_note_;
    bool closing_ = false;
};

}  // namespace quillfern::ui
