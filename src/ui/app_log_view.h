#pragma once

#include "device/hilog_line.h"
#include "device/log_filter.h"
#include "device/log_ring.h"

#include <QtGui/QColor>
#include <QtWidgets/QAbstractScrollArea>

#include <deque>
#include <optional>

namespace quillfern::ui {

class Theme;

// The colour hilog's lines of a level are drawn in (the window's level buttons take it too).
QColor log_level_color(const Theme& theme, LogLevel level);

// The app log window's text: the lines of a LogRing that pass a LogFilter, one row each, the
// level coloured and what the filter matched marked. The ring belongs to the caller, who tells
// the view when it grew; the view keeps only the numbers of the lines it shows, so a follow of
// ten thousand lines a second costs it a filter check per line and one paint per frame of the
// rows on screen, whatever the ring holds. It stays at the newest line while it is there, and
// keeps still while the user reads further up. A line kept cut ends in what was cut; once the
// ring holds lines of several devices, each row starts with its device.
// Lines can be selected (a click, Shift and dragging), copied (Ctrl+C) and all selected (Ctrl+A).
class AppLogView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    AppLogView(const Theme& theme, const LogRing& ring, QWidget* parent = nullptr);

    // The ring took new lines (and may have dropped its oldest ones).
    void ring_grew();
    // The ring was emptied.
    void ring_cleared();
    void set_filter(const LogFilter& filter);
    const LogFilter& filter() const { return filter_; }
    // The ring is still being filtered, a slice per turn of the event loop.
    bool filtering() const { return catching_up_; }
    // How long a slice may take: typing in the filter never holds the window up longer.
    qint64 filter_slice_ns = 8'000'000;

    // The devices the ring's lines name (entry.device N is devices[N - 1]); with two or more,
    // rows say theirs.
    void set_devices(const QStringList& devices);
    const QStringList& devices() const { return devices_; }

    // The rows shown, oldest first. An entry's text points into the ring (see LogRing::at).
    qsizetype row_count() const { return static_cast<qsizetype>(rows_.size()); }
    LogEntry row(qsizetype index) const;
    // A row as it reads on screen: its device, its text, what was cut.
    QString row_text(qsizetype index) const;
    // Whether the newest line is in view (and new lines keep it there).
    bool at_end() const;
    void scroll_to_end();
    QString selected_text() const;
    void select_all();
    // The colour a line is drawn in.
    QColor line_color(const LogEntry& entry) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The ring's line with this number (numbers count every line appended since the ring's last
    // clear, so they stay put while the ring drops its oldest).
    LogEntry entry(quint64 number) const;
    QString shown_text(const LogEntry& entry, int* text_at = nullptr) const;
    quint64 first_number() const { return ring_.appended() - static_cast<quint64>(ring_.size()); }
    void take_new_lines();
    void update_ranges();
    int row_height() const;
    int visible_rows() const;
    qsizetype row_at(int y) const;
    void note_width(const LogEntry& entry);
    void copy_selection() const;

    const LogRing& ring_;
    LogFilter filter_;
    std::deque<quint64> rows_;  // the numbers of the lines shown
    quint64 taken_ = 0;         // lines of the ring looked at so far
    const Theme& theme_;
    QColor notice_color_;
    QColor unparsed_color_;
    QColor selection_color_;
    QColor match_color_;
    QColor device_color_;
    QStringList devices_;
    int padding_ = 8;
    mutable int row_height_ = 0;
    qreal char_width_ = 8;
    int widest_ = 0;  // the widest row shown so far, in pixels (estimated from its length)
    bool follow_ = true;
    bool catching_up_ = false;  // a slice of the ring is still to be filtered
    // The selection, as line numbers; none while anchor is unset.
    std::optional<quint64> anchor_;
    quint64 cursor_ = 0;
};

}  // namespace quillfern::ui
