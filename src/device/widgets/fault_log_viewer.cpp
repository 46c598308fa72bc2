#include "device/widgets/fault_log_viewer.h"

#include "ui/dialogs.h"
#include "ui/filter_field.h"
#include "ui/theme.h"

#include <QtCore/QDir>
#include <QtCore/QSaveFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtGui/QTextBlock>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace quillfern::ui {
namespace {

// Marking more matches than this would cost more than it shows; the count goes on.
constexpr int kMarkedMatches = 2000;

}  // namespace

FaultLogViewer::FaultLogViewer(QWidget* main_window, const Theme& theme, FaultLog log, Hooks hooks)
    : QWidget(main_window, Qt::Window), theme_(theme), hooks_(std::move(hooks)), log_(std::move(log)) {
    setObjectName(QStringLiteral("fault_log_viewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(log_.device.isEmpty() ? tr("🧯 故障日志 - %1").arg(log_.name.file) : tr("🧯 故障日志 - %1 - %2").arg(log_.device, log_.name.file));
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(16, 14, 16, 14);
    content->setSpacing(8);

    // What faulted, when, and why, before the text.
    auto* heading = form::make_label(theme, this, tr("💥 %1 · %2 · %3").arg(fault_kind_text(log_.name.kind), log_.name.bundle, log_.time()),
                                     QStringLiteral("text_primary"), QStringLiteral("subtitle"));
    heading->setObjectName(QStringLiteral("fault_log_heading"));
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(heading);
    QStringList facts{tr("原因：%1").arg(log_.reason.isEmpty() ? tr("（未写明）") : log_.reason)};
    if (const QString error = fault_error_text(log_); !error.isEmpty() && error != log_.reason) facts.append(tr("错误：%1").arg(error));
    if (!log_.process_life_time.isEmpty()) facts.append(tr("进程存活：%1").arg(log_.process_life_time));
    auto* summary = form::make_label(theme, this, facts.join(QStringLiteral("    ")), QStringLiteral("text_secondary"));
    summary->setObjectName(QStringLiteral("fault_log_summary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(summary);

    auto* find_row = new QHBoxLayout();
    find_row->setSpacing(6);
    search_ = new FilterField(theme, tr("搜索日志…（Enter 下一个，Shift+Enter 上一个）"), this);
    search_->setObjectName(QStringLiteral("fault_log_search"));
    find_row->addWidget(search_, 1);
    matches_ = form::make_label(theme, this, QString(), QStringLiteral("text_muted"), QStringLiteral("small"));
    matches_->setObjectName(QStringLiteral("fault_log_matches"));
    matches_->setMinimumWidth(matches_->fontMetrics().horizontalAdvance(QStringLiteral("0000 / 0000")));
    find_row->addWidget(matches_);
    previous_ = new QPushButton(tr("上一个"), this);
    previous_->setObjectName(QStringLiteral("fault_log_previous"));
    next_ = new QPushButton(tr("下一个"), this);
    next_->setObjectName(QStringLiteral("fault_log_next"));
    for (QPushButton* button : {previous_, next_}) {
        style_dialog_button(button, theme, DialogButtonLook::Secondary);
        button->setEnabled(false);
        find_row->addWidget(button);
    }
    content->addLayout(find_row);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("fault_log_text"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(theme.font(QStringLiteral("mono")));
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #0F1419; color: %1; border: 1px solid %2; selection-background-color: %3;"
                                        " selection-color: #ffffff; }")
                             .arg(theme.hex(QStringLiteral("text_primary")), theme.hex(QStringLiteral("border")), theme.hex(QStringLiteral("bg_accent"))));
    text_->setPlainText(log_.text);
    content->addWidget(text_, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(10);
    caption_ = form::make_label(theme, this, log_.cut ? tr("%1（只取了开头的 %2 MB）").arg(log_.name.file).arg(kFaultLogMaxBytes / (1024 * 1024)) : log_.name.file,
                                QStringLiteral("text_muted"), QStringLiteral("small"));
    caption_->setObjectName(QStringLiteral("fault_log_caption"));
    caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(caption_, 1);
    save_ = new QPushButton(tr("保存…"), this);
    save_->setObjectName(QStringLiteral("fault_log_save"));
    style_dialog_button(save_, theme, DialogButtonLook::Primary);
    bottom->addWidget(save_);
    content->addLayout(bottom);

    connect(search_, &QLineEdit::textChanged, this, [this] { search(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { find_next(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(previous_, &QPushButton::clicked, this, [this] { find_next(true); });
    connect(next_, &QPushButton::clicked, this, [this] { find_next(false); });
    connect(save_, &QPushButton::clicked, this, [this] { save_log(); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search_->setFocus();
        search_->selectAll();
    });
    auto* again = new QShortcut(QKeySequence::FindNext, this);
    connect(again, &QShortcut::activated, this, [this] { find_next(false); });
    auto* back = new QShortcut(QKeySequence::FindPrevious, this);
    connect(back, &QShortcut::activated, this, [this] { find_next(true); });

    // Wide enough for a stack frame, tall enough for the header and the frames.
    QRect available(0, 0, 1280, 800);
    if (const QScreen* screen = main_window ? main_window->screen() : QGuiApplication::primaryScreen()) available = screen->availableGeometry();
    const int width = std::min(980, available.width() * 9 / 10);
    const int height = std::min(720, available.height() * 85 / 100);
    resize(width, height);
    if (main_window) center_window(this, main_window, width, height);
    search_->setFocus();
}

void FaultLogViewer::search() {
    matches_at_.clear();
    current_ = -1;
    const QString needle = search_->text();
    const QString& text = log_.text;
    QList<QTextEdit::ExtraSelection> marks;
    if (!needle.isEmpty()) {
        QTextCharFormat mark;
        mark.setBackground(theme_.color(QStringLiteral("bg_warning")));
        mark.setForeground(QColor(QStringLiteral("#101418")));
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0; at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
            matches_at_.push_back(static_cast<int>(at));
            if (marks.size() >= kMarkedMatches) continue;
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(text_->document());
            selection.cursor.setPosition(static_cast<int>(at));
            selection.cursor.setPosition(static_cast<int>(at + needle.size()), QTextCursor::KeepAnchor);
            selection.format = mark;
            marks.append(selection);
        }
    }
    text_->setExtraSelections(marks);
    previous_->setEnabled(!matches_at_.empty());
    next_->setEnabled(!matches_at_.empty());
    if (!matches_at_.empty()) current_ = 0;
    show_match();
}

void FaultLogViewer::find_next(bool backward) {
    if (matches_at_.empty()) return;
    const int count = match_count();
    current_ = current_ < 0 ? 0 : (current_ + (backward ? count - 1 : 1)) % count;
    show_match();
}

void FaultLogViewer::show_match() {
    if (search_->text().isEmpty()) {
        matches_->clear();
        return;
    }
    if (current_ < 0) {
        matches_->setText(tr("无匹配"));
        QTextCursor cursor = text_->textCursor();
        cursor.clearSelection();
        text_->setTextCursor(cursor);
        return;
    }
    matches_->setText(QStringLiteral("%1 / %2").arg(current_ + 1).arg(match_count()));
    QTextCursor cursor(text_->document());
    cursor.setPosition(matches_at_[static_cast<size_t>(current_)]);
    cursor.setPosition(matches_at_[static_cast<size_t>(current_)] + static_cast<int>(search_->text().size()), QTextCursor::KeepAnchor);
    text_->setTextCursor(cursor);
    text_->ensureCursorVisible();
}

void FaultLogViewer::save_log() {
    if (!hooks_.choose_save_path) return;
    const QString path = hooks_.choose_save_path(log_.name.file);
    if (path.isEmpty()) return;
    // Replaced whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(log_.text.toUtf8()) < 0 || !file.commit()) {
        show_error(this, theme_, tr("错误"), tr("故障日志保存失败: %1\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    caption_->setText(tr("✅ 已另存为 %1").arg(QDir::toNativeSeparators(path)));
}

}  // namespace quillfern::ui
