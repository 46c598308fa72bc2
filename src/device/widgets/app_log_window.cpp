#include "device/widgets/app_log_window.h"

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
#include <QtWidgets/QLabel>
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

AppLogWindow::AppLogWindow(QWidget* main_window, const Theme& theme, qsizetype ring_lines, Hooks hooks)
    : QWidget(main_window, Qt::Window), theme_(theme), hooks_(std::move(hooks)), ring_(ring_lines) {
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
    top->addWidget(heading_, 1);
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
        // Ticked: in the colour its lines are drawn in.
        const QColor color = log_level_color(theme, kLevels[i]);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; }"
                                             "QPushButton:checked { color: %4; background: %5; border-color: %4; font-weight: bold; }"
                                             "QPushButton:focus { border-color: %6; }")
                                  .arg(theme.hex(QStringLiteral("text_muted")), theme.hex(QStringLiteral("bg_primary")),
                                       theme.hex(QStringLiteral("border")), color.name(), theme.hex(QStringLiteral("bg_card")),
                                       theme.hex(QStringLiteral("bg_accent"))));
        connect(button, &QPushButton::toggled, this, [this] { apply_filter(); });
        tools->addWidget(button);
        levels_[i] = button;
    }
    tools->addSpacing(8);
    text_filter_ = new FilterField(theme, tr("筛选日志（标签、内容…）"), this);
    text_filter_->setObjectName(QStringLiteral("app_log_filter"));
    tools->addWidget(text_filter_, 1);
    filter_timer_.setSingleShot(true);
    filter_timer_.setInterval(kFilterDelayMs);
    connect(&filter_timer_, &QTimer::timeout, this, [this] { apply_filter(); });
    connect(text_filter_, &QLineEdit::textChanged, this, [this] { filter_timer_.start(); });
    tools->addSpacing(8);
    pause_ = tool_button(tr("⏸ 暂停"), QStringLiteral("app_log_pause"));
    connect(pause_, &QPushButton::clicked, this, [this] { set_paused(!paused_); });
    clear_ = tool_button(tr("清空"), QStringLiteral("app_log_clear"));
    clear_->setToolTip(tr("清空设备上的日志缓冲区 (hilog -r)"));
    connect(clear_, &QPushButton::clicked, this, [this] { clear_log(); });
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
    setWindowTitle(tr("📜 设备日志 - %1 (%2)").arg(app_name, device));
    heading_->setText(tr("📜 %1  ·  %2").arg(app_name, device));
    heading_->setToolTip(bundle);
}

void AppLogWindow::append(std::vector<LogEntry>&& batch, quint64 dropped) {
    lost_ += dropped;
    if (paused_) {
        held_.insert(held_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        batch.clear();
        // Held no longer than the ring would keep them; trimmed in steps, not per batch.
        const auto keep = static_cast<size_t>(ring_.capacity());
        if (held_.size() > 2 * keep) {
            const size_t excess = held_.size() - keep;
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(excess));
            lost_ += excess;
        }
    } else {
        ring_.append(std::move(batch));
        view_->ring_grew();
    }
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
    if (!paused) {
        std::vector<LogEntry> held = std::move(held_);
        held_.clear();
        ring_.append(std::move(held));
        view_->ring_grew();
    }
    update_footer();
}

void AppLogWindow::set_levels(LevelMask levels) {
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        const QSignalBlocker quiet(levels_[i]);
        levels_[i]->setChecked(levels & level_bit(kLevels[i]));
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
    filter.text = text_filter_->text().trimmed();
    if (filter.levels == view_->filter().levels && filter.text == view_->filter().text) return;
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
    const quint64 dropped = ring_.dropped() + lost_;
    if (dropped > 0) parts.append(tr("最早的 %1 行已丢弃（最多保留 %2 行）").arg(dropped).arg(ring_.capacity()));
    if (paused_) parts.append(tr("⏸ 已暂停，%1 行新日志待显示").arg(held_.size()));
    if (!saved_note_.isEmpty()) parts.append(saved_note_);
    footer_->setText(parts.join(QStringLiteral("  ·  ")));
}

void AppLogWindow::clear_log() {
    if (!ask_yesno(this, theme_, tr("清空设备日志"),
                   tr("清空设备上的全部日志（hilog -r）？\n\n其他应用的日志也会被清除，此窗口中的日志一并清空。"))) {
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
    ring_.clear();
    held_.clear();
    lost_ = 0;
    view_->ring_cleared();
    add_notice(tr("🧹 设备日志已清空"));
    update_footer();
}

void AppLogWindow::save_log() {
    const QString path = hooks_.choose_save_path ? hooks_.choose_save_path() : QString();
    if (path.isEmpty()) return;
    QString error;
    if (!save_log_text(path, ring_, view_->filter(), &error)) {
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
