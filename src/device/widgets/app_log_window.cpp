#include "device/widgets/app_log_window.h"

#include "common/platform.h"
#include "ui/app_log_view.h"
#include "ui/dialogs.h"
#include "ui/filter_field.h"
#include "ui/theme.h"
#include "ui/workspace.h"

#include <QtCore/QDir>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <iterator>

namespace quillfern::ui {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 640;
constexpr int kFilterDelayMs = 150;
constexpr LogLevel kLevels[] = {LogLevel::Debug, LogLevel::Info, LogLevel::Warn, LogLevel::Error, LogLevel::Fatal};

}  // namespace

AppLogWindow::AppLogWindow(QWidget* main_window, const Theme& theme, qsizetype ring_lines, Hooks hooks, qsizetype ring_bytes)
    : QWidget(main_window, Qt::Window), theme_(theme), hooks_(std::move(hooks)), ring_(ring_lines, ring_bytes), held_(ring_lines, ring_bytes) {
    setObjectName(QStringLiteral("app_log_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("📜 设备日志"));
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(16, 14, 16, 10);
    content->setSpacing(10);

    // What is followed, and where the follow is.
    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    heading_ = form::make_label(theme, this, QString(), QStringLiteral("text_primary"), QStringLiteral("subtitle"));
    heading_->setObjectName(QStringLiteral("app_log_heading"));
    // The device box keeps its whole text; a long app name gives way.
    heading_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    heading_->setMinimumWidth(120);
    top->addWidget(heading_, 1);
    device_box_ = form::make_combo(theme, this, false);
    device_box_->setObjectName(QStringLiteral("app_log_device"));
    device_box_->setToolTip(tr("要跟踪日志的设备"));
    device_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(device_box_, &QComboBox::activated, this, [this](int index) {
        const QString key = device_box_->itemData(index).toString();
        if (!key.isEmpty() && key != device_ && hooks_.choose_device) hooks_.choose_device(key);
    });
    top->addWidget(device_box_, 0, Qt::AlignVCenter);
    status_ = form::make_label(theme, this, QString(), QStringLiteral("text_secondary"));
    status_->setObjectName(QStringLiteral("app_log_status"));
    top->addWidget(status_, 0, Qt::AlignRight | Qt::AlignVCenter);
    content->addLayout(top);

    // The level toggles, the text filter and the actions.
    auto* tools = new QHBoxLayout();
    tools->setSpacing(6);
    const QString level_names[] = {tr("调试"), tr("信息"), tr("警告"), tr("错误"), tr("致命")};
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        auto* button = new QPushButton(QString(level_letter(kLevels[i])), this);
        button->setObjectName(QStringLiteral("level_%1").arg(level_letter(kLevels[i])));
        button->setCheckable(true);
        button->setChecked(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(tr("显示%1级别 (%2) 的日志").arg(level_names[i], QString(level_letter(kLevels[i]))));
        button->setFont(theme.font(QStringLiteral("mono")));
        button->setFixedSize(30, 28);
        style_level_button(button, kLevels[i]);
        connect(button, &QPushButton::toggled, this, [this, button, level = kLevels[i]] {
            style_level_button(button, level);
            apply_filter();
        });
        tools->addWidget(button);
        levels_[i] = button;
    }
    tools->addSpacing(8);
    text_filter_ = new FilterField(theme, tr("筛选：文字  tag:标签  pid:进程  level:W  -排除  /正则/"), this);
    text_filter_->setObjectName(QStringLiteral("app_log_filter"));
    text_filter_->setToolTip(filter_help());
    tools->addWidget(text_filter_, 1);
    filter_timer_.setSingleShot(true);
    filter_timer_.setInterval(kFilterDelayMs);
    connect(&filter_timer_, &QTimer::timeout, this, [this] { apply_filter(); });
    connect(text_filter_, &QLineEdit::textChanged, this, [this] { filter_timer_.start(); });
    tools->addSpacing(8);
    pause_ = tool_button(tr("⏸ 暂停"), QStringLiteral("app_log_pause"));
    connect(pause_, &QPushButton::clicked, this, [this] { set_paused(!paused_); });
    clear_ = tool_button(tr("清空 ▾"), QStringLiteral("app_log_clear"));
    clear_->setToolTip(tr("清空此窗口，或清空设备上的日志缓冲区"));
    clear_menu_ = new QMenu(this);
    clear_menu_->setObjectName(QStringLiteral("app_log_clear_menu"));
    clear_menu_->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                                              "QMenu::item { padding: 6px 18px; }"
                                              "QMenu::item:selected { background: %4; }")
                                   .arg(theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("text_primary")),
                                        theme.hex(QStringLiteral("border")), theme.hex(QStringLiteral("bg_selection"))));
    clear_menu_->addAction(tr("仅清空此窗口"), this, [this] { clear_view(); })->setObjectName(QStringLiteral("app_log_clear_view"));
    clear_menu_->addAction(tr("清空设备日志缓冲区 (hilog -r)…"), this, [this] { clear_device_log(); })
        ->setObjectName(QStringLiteral("app_log_clear_device"));
    connect(clear_, &QPushButton::clicked, this, [this] { clear_menu_->popup(clear_->mapToGlobal(QPoint(0, clear_->height()))); });
    save_ = tool_button(tr("保存"), QStringLiteral("app_log_save"));
    save_->setToolTip(tr("把当前显示的日志保存为 UTF-8 文本文件"));
    connect(save_, &QPushButton::clicked, this, [this] { save_log(); });
    for (QPushButton* button : {pause_, clear_, save_}) tools->addWidget(button);
    content->addLayout(tools);

    // The lines, in a card with the program's scroll bar.
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("app_log_card"));
    card->setStyleSheet(QStringLiteral("QFrame#app_log_card { background: %1; border: 1px solid %2; }")
                            .arg(theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("border"))));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(1, 1, 1, 1);
    view_ = new AppLogView(theme, ring_, card);
    view_->setObjectName(QStringLiteral("app_log_view"));
    card_layout->addWidget(wrap_with_scroll_bar(theme, card, view_).container);
    content->addWidget(card, 1);

    footer_ = form::make_label(theme, this, QString(), QStringLiteral("text_muted"), QStringLiteral("small"));
    footer_->setObjectName(QStringLiteral("app_log_footer"));
    content->addWidget(footer_);

    // The tab order follows the reading order: levels, filter, actions, the lines.
    setTabOrder(device_box_, levels_.front());
    QWidget* previous = levels_.front();
    for (QWidget* next : {static_cast<QWidget*>(levels_[1]), static_cast<QWidget*>(levels_[2]), static_cast<QWidget*>(levels_[3]),
                          static_cast<QWidget*>(levels_[4]), static_cast<QWidget*>(text_filter_), static_cast<QWidget*>(pause_),
                          static_cast<QWidget*>(clear_), static_cast<QWidget*>(save_), static_cast<QWidget*>(view_)}) {
        setTabOrder(previous, next);
        previous = next;
    }
    footer_timer_.setSingleShot(true);
    footer_timer_.setInterval(200);
    connect(&footer_timer_, &QTimer::timeout, this, [this] { update_footer(); });

    resize(kWidth, kHeight);
    if (main_window) center_window(this, main_window, kWidth, kHeight);
    update_footer();
    set_status(FollowStatus{});
}

AppLogWindow::~AppLogWindow() {
    // Destroyed without being closed (the main window went first): the follow still ends.
    if (!closing_ && hooks_.closed) hooks_.closed();
}

QString AppLogWindow::filter_help() const {
    return tr("文字：行中任意位置（不分大小写）\ntag:文字  标签包含该文字\npid:数字  该进程的行\n"
              "level:W  该级别及以上（D、I、W、E、F）\n/正则/  正则表达式\n-条件  排除符合条件的行\n"
              "同类条件满足其一即可，不同类条件须都满足");
}

QPushButton* AppLogWindow::tool_button(const QString& text, const QString& name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme_.font(QStringLiteral("body")));
    button->setMinimumHeight(28);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; padding: 3px 14px; }"
                                         "QPushButton:hover { background: %4; }"
                                         "QPushButton:focus { border-color: %5; }"
                                         "QPushButton:disabled { color: %6; }")
                              .arg(theme_.hex(QStringLiteral("text_primary")), theme_.hex(QStringLiteral("bg_card")),
                                   theme_.hex(QStringLiteral("border")), theme_.hex(QStringLiteral("bg_selection")),
                                   theme_.hex(QStringLiteral("bg_accent")), theme_.hex(QStringLiteral("text_muted"))));
    return button;
}

// On: filled with the colour its lines are drawn in. Off: hollow, the letter struck through and
// dim, so which levels are shown reads at a glance.
void AppLogWindow::style_level_button(QPushButton* button, LogLevel level) {
    const QColor color = log_level_color(theme_, level);
    QFont font = button->font();
    font.setBold(button->isChecked());
    font.setStrikeOut(!button->isChecked());
    button->setFont(font);
    button->setStyleSheet(button->isChecked()
                              ? QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %2; }"
                                               "QPushButton:focus { border-color: %3; }")
                                    .arg(theme_.hex(QStringLiteral("bg_primary")), color.name(), theme_.hex(QStringLiteral("text_primary")))
                              : QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px dashed %2; }"
                                               "QPushButton:focus { border: 1px solid %3; }")
                                    .arg(theme_.hex(QStringLiteral("text_muted")), theme_.hex(QStringLiteral("border")),
                                         theme_.hex(QStringLiteral("bg_accent"))));
}

QPushButton* AppLogWindow::level_button(LogLevel level) const {
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        if (kLevels[i] == level) return levels_[i];
    }
    return nullptr;
}

void AppLogWindow::set_target(const QString& app_name, const QString& bundle, const QString& device) {
    app_name_ = app_name;
    bundle_ = bundle;
    device_ = device;
    qsizetype known = line_devices_.indexOf(device);
    if (known < 0) {
        line_devices_.append(device);
        known = line_devices_.size() - 1;
        view_->set_devices(line_devices_);
    }
    line_device_ = static_cast<quint16>(known + 1);
    const qsizetype shown = device_box_->findData(device);
    if (shown >= 0) device_box_->setCurrentIndex(static_cast<int>(shown));
    setWindowTitle(tr("📜 设备日志 - %1 (%2)").arg(app_name, device));
    // The device is the box's beside it.
    heading_->setText(tr("📜 %1").arg(app_name));
    heading_->setToolTip(bundle);
}

void AppLogWindow::set_devices(const std::vector<DeviceChoice>& devices) {
    if (devices != device_choices_) {
        device_choices_ = devices;
        const QSignalBlocker quiet(device_box_);
        device_box_->clear();
        for (const DeviceChoice& choice : devices) device_box_->addItem(choice.label, choice.key);
    }
    const qsizetype shown = device_box_->findData(device_);
    if (shown >= 0) device_box_->setCurrentIndex(static_cast<int>(shown));
}

void AppLogWindow::append(std::vector<LogEntry>&& batch, quint64 dropped) {
    lost_ += dropped;
    for (LogEntry& entry : batch) entry.device = line_device_;
    // Held no longer than the ring would keep them: the held ring drops its oldest as the ring does.
    LogRing& into = paused_ ? held_ : ring_;
    into.append(std::move(batch));
    if (!paused_) view_->ring_grew();
    if (!footer_timer_.isActive()) footer_timer_.start();
}

void AppLogWindow::add_notice(const QString& text) {
    std::vector<LogEntry> one;
    one.push_back(LogEntry::notice(text));
    append(std::move(one));
}

void AppLogWindow::set_status(const FollowStatus& status) {
    QString text;
    QString role = QStringLiteral("text_secondary");
    switch (status.state) {
        case FollowStatus::State::Starting: text = tr("⏳ 正在查找应用进程…"); break;
        case FollowStatus::State::NotRunning:
            text = tr("应用未运行");
            role = QStringLiteral("bg_warning");
            break;
        case FollowStatus::State::Following:
            text = tr("● 跟踪中 · PID %1").arg(status.pid);
            role = QStringLiteral("bg_success");
            break;
        case FollowStatus::State::DeviceLost:
            text = tr("⚠️ 设备已断开，跟踪已结束");
            role = QStringLiteral("bg_danger");
            break;
        case FollowStatus::State::Failed:
            text = tr("❌ 跟踪失败");
            role = QStringLiteral("bg_danger");
            break;
        case FollowStatus::State::Stopped: text = tr("■ 跟踪已结束"); break;
    }
    status_->setText(text);
    status_->setToolTip(status.error);
    status_->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: 0;").arg(theme_.hex(role)));
}

void AppLogWindow::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    pause_->setText(paused ? tr("▶ 继续") : tr("⏸ 暂停"));
    if (!paused) take_held();
    update_footer();
}

void AppLogWindow::take_held() {
    lost_ += held_.dropped();
    ring_.take_all(held_);
    view_->ring_grew();
}

void AppLogWindow::set_levels(LevelMask levels) {
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        const QSignalBlocker quiet(levels_[i]);
        levels_[i]->setChecked(levels & level_bit(kLevels[i]));
        style_level_button(levels_[i], kLevels[i]);
    }
    apply_filter();
}

void AppLogWindow::set_text_filter(const QString& text) {
    text_filter_->setText(text);
    apply_filter();
}

void AppLogWindow::apply_filter() {
    filter_timer_.stop();
    LogFilter filter;
    filter.levels = 0;
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        if (levels_[i]->isChecked()) filter.levels |= level_bit(kLevels[i]);
    }
    filter = LogFilter(filter.levels, text_filter_->text().trimmed());
    // A term that cannot be read is left out, and the field says why.
    text_filter_->setToolTip(filter.error().isEmpty() ? filter_help() : filter.error());
    text_filter_->set_invalid(!filter.error().isEmpty());
    if (filter == view_->filter()) return;
    view_->set_filter(filter);
    update_footer();
}

void AppLogWindow::update_footer() {
    footer_timer_.stop();
    QStringList parts;
    if (view_->filter().is_everything()) {
        parts.append(tr("共 %1 行").arg(ring_.size()));
    } else {
        parts.append(tr("显示 %1 行，共 %2 行").arg(view_->row_count()).arg(ring_.size()));
    }
    const quint64 dropped = ring_.dropped() + lost_ + held_.dropped();
    if (dropped > 0) {
        // Whichever bound the ring met: its lines or its text.
        if (ring_.size() >= ring_.capacity()) parts.append(tr("最早的 %1 行已丢弃（最多保留 %2 行）").arg(dropped).arg(ring_.capacity()));
        else parts.append(tr("最早的 %1 行已丢弃（最多保留 %2 MB 文本）").arg(dropped).arg(ring_.byte_capacity() / (1024 * 1024)));
    }
    if (!view_->filter().error().isEmpty()) parts.append(tr("⚠️ %1").arg(view_->filter().error().section(u'\n', 0, 0)));
    if (paused_) parts.append(tr("⏸ 已暂停，%1 行新日志待显示").arg(held_.size()));
    if (!saved_note_.isEmpty()) parts.append(saved_note_);
    footer_->setText(parts.join(QStringLiteral("  ·  ")));
}

void AppLogWindow::start_afresh(const QString& notice) {
    ring_.clear();
    held_.clear();
    lost_ = 0;
    view_->ring_cleared();
    add_notice(notice);
    update_footer();
}

void AppLogWindow::clear_view() { start_afresh(tr("🧹 已清空此窗口（设备上的日志仍在）")); }

void AppLogWindow::clear_device_log() {
    if (!ask_yesno(this, theme_, tr("清空设备日志"),
                   tr("清空设备上的全部日志（hilog -r）？\n\n日志缓冲区由所有应用共用：其他应用的日志也会被清除，此窗口中的日志一并清空。\n"
                      "只想清空此窗口时，请选“仅清空此窗口”。"))) {
        return;
    }
    clear_->setEnabled(false);
    if (hooks_.clear_device) hooks_.clear_device();
}

void AppLogWindow::device_cleared(bool ok, const QString& message) {
    clear_->setEnabled(true);
    if (!ok) {
        add_notice(tr("❌ 清空设备日志失败: %1").arg(message));
        show_error(this, theme_, tr("错误"), tr("清空设备日志失败:\n%1").arg(message));
        return;
    }
    start_afresh(tr("🧹 设备日志已清空"));
}

void AppLogWindow::save_log() {
    const QString path = hooks_.choose_save_path ? hooks_.choose_save_path() : QString();
    if (path.isEmpty()) return;
    QString error;
    if (!save_log_text(path, ring_, view_->filter(), &error, platform::saved_text_uses_crlf(), line_devices_)) {
        show_error(this, theme_, tr("错误"), tr("日志保存失败: %1").arg(error));
        return;
    }
    saved_note_ = tr("💾 已保存: %1").arg(QDir::toNativeSeparators(path));
    update_footer();
}

void AppLogWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        if (hooks_.closed) hooks_.closed();
    }
    QWidget::closeEvent(event);
}

void AppLogWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Find)) {
        text_filter_->setFocus(Qt::ShortcutFocusReason);
        text_filter_->selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quillfern::ui
