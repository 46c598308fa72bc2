/*
 * Carries a thin progress bar and a cancel button through the life of a job. start() shows both in
 * the busy state, set_permille() moves the bar, cancelling() locks the button while the job winds
 * down, and finish() hides the widget. A click just runs the callback, so the owner has to call
 * cancelling() and finish() itself.
 */
#include "ui/job_progress.h"

#include "ui/theme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace quillfern::ui {

JobProgress::JobProgress(const Theme& theme, std::function<void()> cancel, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("job_progress"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("job_progress_bar"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setRange(0, 1000);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: 0; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                            .arg(theme.hex(QStringLiteral("bg_primary")), theme.hex(QStringLiteral("bg_accent"))));
    layout->addWidget(bar_, 1, Qt::AlignVCenter);

    cancel_ = new QPushButton(tr("取消"), this);
    cancel_->setObjectName(QStringLiteral("cancel_button"));
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setFont(theme.font(QStringLiteral("small")));
    cancel_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; padding: 3px 12px; }"
                                          "QPushButton:hover { color: %3; border-color: %1; }"
                                          "QPushButton:disabled { color: %4; border-color: %2; }")
                               .arg(theme.hex(QStringLiteral("text_secondary")), theme.hex(QStringLiteral("border")),
                                    theme.hex(QStringLiteral("text_primary")), theme.hex(QStringLiteral("text_muted"))));
    layout->addWidget(cancel_, 0, Qt::AlignVCenter);
    connect(cancel_, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
        // An empty callback is accepted and makes the click do nothing.
        if (cancel) cancel();
    });
    setVisible(false);
}

void JobProgress::start() {
    // Undoes what the previous job left behind: a filled bar, and the disabled button with its
    // changed text from cancelling().
    set_permille(-1);
    cancel_->setEnabled(true);
    cancel_->setText(tr("取消"));
    setVisible(true);
}

void JobProgress::set_permille(int permille) {
    if (permille < 0) {
        bar_->setRange(0, 0);  // Qt's busy bar
        return;
    }
    // A maximum of 0 marks the busy state. The range has to come back before the value is set,
    // because a bar with the range 0 to 0 cannot show one.
    if (bar_->maximum() == 0) bar_->setRange(0, 1000);
    // Negative values have returned above, so the upper end is all that needs a limit.
    bar_->setValue(std::min(permille, 1000));
}

void JobProgress::cancelling() {
    cancel_->setEnabled(false);
    cancel_->setText(tr("正在取消..."));
}

void JobProgress::finish() { setVisible(false); }

}  // namespace quillfern::ui
