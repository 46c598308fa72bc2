/*
 * Animates a button's text through single-shot ticks that each arm the next one; the chain ends
 * when the button is deleted, when other code enables it, or when the spinner is stopped.
 */
#include "ui/install_spinner.h"

#include <QtWidgets/QPushButton>

namespace quillfern::ui {

InstallSpinner::InstallSpinner(QPushButton* button, QObject* parent) : QObject(parent), button_(button) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &InstallSpinner::tick);
}

QString InstallSpinner::frame(int index) {
    static const char16_t frames[] = u"⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏";
    return QString(QChar(frames[index % 10]));
}

void InstallSpinner::start(const QString& base_text) {
    running_text_ = base_text.isEmpty() ? tr("正在安装...") : base_text;
    if (!button_) return;
    timer_.stop();
    // Saved at the first start and kept, so starting again while a frame is displayed does not
    // take spinner text for the button's own.
    if (!base_text_) base_text_ = button_->text();
    index_ = 0;
    button_->setEnabled(false);
    tick();
}

void InstallSpinner::tick() {
    if (!button_ || button_->isEnabled()) return;  // someone else enabled it: the chain ends
    const QString current = frame(index_);
    ++index_;
    button_->setText(current + u' ' + running_text_);
    timer_.start(kTickMs);
}

void InstallSpinner::stop() {
    timer_.stop();
    if (button_ && base_text_ && !base_text_->isEmpty()) button_->setText(*base_text_);
}

}  // namespace quillfern::ui
