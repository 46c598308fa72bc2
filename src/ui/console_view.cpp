/*
 * Provides the console pane with its filter, the status bar, and two helpers for frequent logging:
 * one limits forced repaints, the other keeps the time text for as long as it holds. ConsoleView
 * passes lines, filter settings and saving on to its LogView. FrameFlusher paints at once when the
 * last paint is old enough, and otherwise leaves the work to a timer or to flush(). StatusBar
 * drives its own clock, each tick scheduling the next.
 */
#include "ui/console_view.h"

#include "ui/filter_field.h"
#include "ui/log_view.h"
#include "ui/scroll_bar.h"
#include "ui/theme.h"
#include "ui/workspace.h"

#include <QtCore/QTime>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quillfern::ui {
namespace {

// The shortest gap request() leaves between paints, in milliseconds; 1000 / 16 allows about 62 a
// second.
constexpr int kFrameMs = 16;

}  // namespace

FrameFlusher::FrameFlusher(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &FrameFlusher::flush);
}

void FrameFlusher::add(QWidget* widget) {
    targets_.append(widget);
}

void FrameFlusher::request() {
    dirty_ = true;
    if (!since_paint_.isValid() || since_paint_.elapsed() >= kFrameMs) {
        paint_now();
    } else if (!timer_.isActive()) {
        // Waits for the rest of the frame: 10 ms after the last paint, the timer gets 6 ms.
        // Further requests meanwhile are covered by that one paint.
        timer_.start(kFrameMs - static_cast<int>(since_paint_.elapsed()));
    }
}

// Does not wait for the frame to pass, and does nothing when no request is pending.
void FrameFlusher::flush() {
    if (dirty_) paint_now();
}

// Uses repaint(), which draws before it returns; update() would wait for an event loop that a long
// call may hold up. Stopping the timer drops a paint this one has made needless.
void FrameFlusher::paint_now() {
    dirty_ = false;
    timer_.stop();
    if (prepare_) prepare_();
    for (const QPointer<QWidget>& target : targets_) {
        // The QPointer turns null when its widget is destroyed, so a target need not be taken off
        // the list.
        if (target && target->isVisible()) target->repaint();
    }
    since_paint_.start();
}

ConsoleView::ConsoleView(Theme& theme, bool mac, std::function<void()> on_clear,
                         std::function<void()> on_save, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("console"));
    fill_background(this, theme.color(QStringLiteral("bg_card")));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // The filter: its owner places it (in the console's title row, where it costs no line).
    filter_bar_ = new QWidget(this);
    filter_bar_->setObjectName(QStringLiteral("console_filter_bar"));
    auto* filter_row = new QHBoxLayout(filter_bar_);
    filter_row->setContentsMargins(0, 0, 0, 0);
    filter_row->setSpacing(6);
    filter_ = new FilterField(theme, tr("🔍 筛选控制台"), filter_bar_);
    filter_->setObjectName(QStringLiteral("console_filter"));
    filter_->setFont(theme.font(QStringLiteral("small")));
    filter_->setMinimumWidth(220);
    filter_->setToolTip(tr("只显示含有此文字的行（不分大小写）；所有行仍被保留和保存"));
    filter_row->addWidget(filter_, 1);
    hide_details_ = new QPushButton(tr("隐藏 𝓋 详情"), filter_bar_);
    hide_details_->setObjectName(QStringLiteral("console_hide_details"));
    hide_details_->setCheckable(true);
    hide_details_->setCursor(Qt::PointingHandCursor);
    hide_details_->setFont(theme.font(QStringLiteral("small")));
    hide_details_->setToolTip(tr("隐藏以 𝓋 开头的详细信息行（它们仍被保留、保存和写入问题报告）"));
    hide_details_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; padding: 4px 10px; }"
                                                "QPushButton:checked { color: %4; background: %5; border-color: %5; }"
                                                "QPushButton:focus { border-color: %6; }")
                                     .arg(theme.hex(QStringLiteral("text_secondary")), theme.hex(QStringLiteral("bg_primary")),
                                          theme.hex(QStringLiteral("border")), theme.hex(QStringLiteral("text_primary")),
                                          theme.hex(QStringLiteral("bg_accent")), theme.hex(QStringLiteral("text_secondary"))));
    filter_row->addWidget(hide_details_);
    filter_timer_.setSingleShot(true);
    filter_timer_.setInterval(150);
    connect(&filter_timer_, &QTimer::timeout, this, [this] { apply_filter(); });
    // Each change restarts the 150 ms wait: keys pressed 100 ms apart filter the text once, 150 ms
    // after the last.
    connect(filter_, &QLineEdit::textChanged, this, [this] { filter_timer_.start(); });
    connect(hide_details_, &QPushButton::toggled, this, [this] { apply_filter(); });

    text_ = new LogView(mac ? 11 : 10);
    text_->setObjectName(QStringLiteral("log_text"));
    text_->setFont(theme.font(QStringLiteral("mono")));
    QPalette text_palette = text_->palette();
    text_palette.setColor(QPalette::Base, QColor(QStringLiteral("#0F1419")));
    text_palette.setColor(QPalette::Text, theme.color(QStringLiteral("text_primary")));
    text_palette.setColor(QPalette::Highlight, theme.color(QStringLiteral("hover")));
    text_->setPalette(text_palette);
    layout->addWidget(wrap_with_scroll_bar(theme, this, text_).container, 1);

    auto* column = new QWidget(this);
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(8);
    const QString muted = theme.hex(QStringLiteral("text_muted"));
    const QString secondary = theme.hex(QStringLiteral("text_secondary"));
    // The buttons get the owner's callbacks; clear() and save_to() are not wired to them here.
    clear_button_ = theme.create_modern_button(column, tr("清除"), std::move(on_clear), muted, secondary);
    clear_button_->setObjectName(QStringLiteral("clear_log_button"));
    save_button_ = theme.create_modern_button(column, tr("保存"), std::move(on_save), muted, secondary);
    save_button_->setObjectName(QStringLiteral("save_log_button"));
    column_layout->addWidget(clear_button_);
    column_layout->addWidget(save_button_);
    column_layout->addStretch(1);
    layout->addWidget(column, 0);
}

void ConsoleView::apply_filter() {
    // The switch may be toggled while typing still waits. This call applies the new text as well,
    // so the pending one is dropped.
    filter_timer_.stop();
    text_->set_filter(filter_->text(), hide_details_->isChecked());
}

void ConsoleView::append_line(QStringView line) { text_->append_line(line); }

void ConsoleView::scroll_to_end() { text_->scroll_to_end(); }

void ConsoleView::sync() { text_->sync(); }

void ConsoleView::clear() { text_->clear(); }

// Stops at the first failure, so after a false the device may already hold part of the text.
bool ConsoleView::save_to(QIODevice& device, bool crlf) const {
    // Logged lines each end in a line end; the saved file gets one more after them.
    return text_->write_text(device, crlf) && device.write(crlf ? "\r\n" : "\n") > 0;
}

QString ClockStamp::now() {
    // A negative valid_ms_ means no text has been made yet, so the first call reads the clock.
    if (valid_ms_ < 0 || since_.elapsed() >= valid_ms_) {
        const QTime time = QTime::currentTime();
        text_ = time.toString(QStringLiteral("HH:mm:ss"));
        since_.start();
        // The text holds until the next full second: read at 12:00:05.300, it is kept for 700 ms.
        // A change of the system clock shows once that time has run out.
        valid_ms_ = 1000 - time.msec();
    }
    return text_;
}

StatusBar::StatusBar(const Theme& theme, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status_bar"));
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 5, 20, 5);
    layout->setSpacing(40);
    status_info_ = new QLabel(tr("就绪"), this);
    status_info_->setObjectName(QStringLiteral("status_info"));
    // Log lines carry catalogue and device values: never markup to render (a link, a local image).
    status_info_->setTextFormat(Qt::PlainText);
    status_info_->setFont(theme.font(QStringLiteral("small")));
    status_info_->setStyleSheet(QStringLiteral("color: %1;").arg(theme.hex(QStringLiteral("text_secondary"))));
    // The message's width does not count in the layout, so a long one cannot force the window
    // wider.
    status_info_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    time_label_ = new QLabel(this);
    time_label_->setObjectName(QStringLiteral("time_label"));
    time_label_->setTextFormat(Qt::PlainText);
    time_label_->setFont(theme.font(QStringLiteral("small")));
    time_label_->setStyleSheet(QStringLiteral("color: %1;").arg(theme.hex(QStringLiteral("text_muted"))));
    layout->addWidget(status_info_, 1);
    layout->addWidget(time_label_, 0);
    // Starts the ticking, and gives the clock its text before the height is measured below.
    update_time();
    // 30 px, unless the text is taller (a large scale): then as tall as it with its margins.
    setFixedHeight(std::max(30, layout->minimumSize().height()));
}

void StatusBar::set_message(const QString& message) {
    // The label lays out all it is given, and one line of the widest screen shows far less than
    // this: a message of millions of characters would hold the window for many seconds.
    constexpr qsizetype kShown = 4096;
    // Cutting to 16384 characters first bounds the work of splitting lines; what exceeds 4096
    // makes up for the blanks dropped there.
    QString shown = message.left(4 * kShown);
    if (shown.contains(u'\n')) {
        // One line high: a message's lines side by side, rather than the middle one cut in half.
        QStringList lines = shown.split(u'\n', Qt::SkipEmptyParts);
        for (QString& line : lines) line = line.trimmed();
        // Lines of spaces become empty only by trimming, after SkipEmptyParts has done its work.
        // The lines "a", "  " and "b" thus give "a b".
        lines.removeAll(QString());
        shown = lines.join(u' ');
    }
    // A character stored as a surrogate pair takes two units. If the 4096th unit is the first half
    // of one, the cut falls at 4095, so no half is left at the end.
    if (shown.size() > kShown) shown.truncate(QChar::isHighSurrogate(shown.at(kShown - 1).unicode()) ? kShown - 1 : kShown);
    status_info_->setText(shown);
}

void StatusBar::update_time() {
    time_label_->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // One call keeps the clock running, and an extra call would start a second chain of ticks. The
    // timer is bound to the bar, so the ticks end when it is destroyed.
    QTimer::singleShot(1000, this, &StatusBar::update_time);
}

}  // namespace quillfern::ui
