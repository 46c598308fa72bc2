#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>

class QIODevice;
class QLabel;
class QPushButton;

namespace quillfern::ui {

class Theme;
class LogView;
class ModernScrollBar;

// Forces freshly logged text onto the screen, at most once per display frame. A skipped paint
// is done by a short timer, or by flush() before the UI thread blocks in a long call.
class FrameFlusher final : public QObject {
    Q_OBJECT
public:
    explicit FrameFlusher(QObject* parent = nullptr);
    void add(QWidget* widget);
    // Runs before each forced paint (bringing a view up to date with its text).
    void before_paint(std::function<void()> prepare) { prepare_ = std::move(prepare); }
    void request();
    void flush();

private:
    void paint_now();

    QList<QPointer<QWidget>> targets_;
    std::function<void()> prepare_;
    QElapsedTimer since_paint_;
    QTimer timer_;
    bool dirty_ = false;
};

class FilterField;

// The console: the log text area and its "清除" / "保存" buttons, and above the text a filter
// (a text, and a switch that hides the "𝓋" detail lines). The filter only changes what is
// shown: every line is kept, saved and reported.
class ConsoleView final : public QWidget {
    Q_OBJECT
public:
    ConsoleView(Theme& theme, bool mac, std::function<void()> on_clear,
                std::function<void()> on_save, QWidget* parent = nullptr);

    LogView* text() const { return text_; }
    QPushButton* clear_button() const { return clear_button_; }
    QPushButton* save_button() const { return save_button_; }
    // The filter field and the switch, for the owner to place.
    QWidget* filter_bar() const { return filter_bar_; }
    FilterField* filter_field() const { return filter_; }
    QPushButton* details_button() const { return hide_details_; }
    // What the filter field and the switch say, applied now (typing waits a moment).
    void apply_filter();

    // Appends one logged line (a line end is added) and keeps the end in view.
    void append_line(QStringView line);
    void clear();
    // Writes the text as the saved log file holds it: every line ended, plus one more line end
    // ("\r\n" line ends when crlf). False when the device refused.
    bool save_to(QIODevice& device, bool crlf) const;
    void scroll_to_end();
    // Brings the text area's scroll bar and screen up to date with appended lines.
    void sync();

private:
    LogView* text_ = nullptr;
    QWidget* filter_bar_ = nullptr;
    FilterField* filter_ = nullptr;
    QPushButton* hide_details_ = nullptr;
    QTimer filter_timer_;
    QPushButton* clear_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
};

// "HH:mm:ss" of the local time, worked out again only when the second has changed: reading the
// local time checks the time zone file each time, too slow for a line of its own.
class ClockStamp final {
public:
    QString now();

private:
    QString text_;
    QElapsedTimer since_;
    qint64 valid_ms_ = -1;
};

// The status bar: last message at the left, the clock at the right.
class StatusBar final : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(const Theme& theme, QWidget* parent = nullptr);
    QLabel* status_info() const { return status_info_; }
    QLabel* time_label() const { return time_label_; }
    void set_message(const QString& message);
    // One clock tick: show the time and schedule the next tick in 1000 ms.
    void update_time();

private:
    QLabel* status_info_ = nullptr;
    QLabel* time_label_ = nullptr;
};

}  // namespace quillfern::ui
