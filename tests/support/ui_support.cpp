/*
 * Answers the modal dialogs of a test from a polling timer. click(), close_window() and handle()
 * all push onto one queue, and poll() notes each dialog once in seen_, lets delay_ms_ pass and
 * takes the front entry, so answers are used in the order they were queued. With the queue empty a
 * built-in answer is used instead. The timer needs a running event loop: the dialog's own exec()
 * or a QTest wait provides it.
 */
#include "ui_support.h"

#include <QtCore/QDateTime>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace quillfern::test {

DialogAnswerer::DialogAnswerer(QObject* parent) : QObject(parent) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer_.start();
}

void DialogAnswerer::click(const QString& button_label) {
    queue_.push_back([button_label](QDialog* dialog) {
        if (QAbstractButton* button = find_button(dialog, button_label)) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            qWarning("DialogAnswerer: no button %s", qPrintable(button_label));
            dialog->close();
        }
    });
}

void DialogAnswerer::close_window() {
    queue_.push_back([](QDialog* dialog) { dialog->close(); });
}

void DialogAnswerer::handle(Handler handler) { queue_.push_back(std::move(handler)); }

QStringList DialogAnswerer::titles() const {
    QStringList titles;
    for (const Seen& s : seen_) titles.append(s.title);
    return titles;
}

bool DialogAnswerer::wait_for_count(int count, int timeout_ms) {
    // qWait() keeps the event loop running, so poll() goes on meanwhile. The count is of dialogs
    // noted, which may not be answered yet.
    QDeadlineTimer deadline(timeout_ms);
    while (seen_.size() < count && !deadline.hasExpired()) QTest::qWait(10);
    return seen_.size() >= count;
}

QAbstractButton* DialogAnswerer::find_button(QWidget* dialog, const QString& label) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == label && button->isVisible()) return button;
    }
    return nullptr;
}

void DialogAnswerer::poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // An answered dialog can stay visible for several ticks; without this check it would use up
    // the next dialog's answer.
    for (const auto& done : answered_) {
        if (done == dialog) return;
    }
    if (pending_ != dialog) {
        pending_ = dialog;
        pending_since_ = QDateTime::currentMSecsSinceEpoch();
        Seen seen;
        seen.title = dialog->windowTitle();
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("dialog_message"))) seen.message = label->text();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) seen.buttons.append(button->text());
        seen_.append(seen);
    }
    // With a delay of 0 the difference is never below it, so the dialog is answered in the same
    // tick that noted it.
    if (QDateTime::currentMSecsSinceEpoch() - pending_since_ < delay_ms_) return;
    answered_.append(dialog);
    pending_ = nullptr;
    Handler handler;
    if (!queue_.empty()) {
        handler = std::move(queue_.front());
        queue_.pop_front();
    } else {
        handler = [](QDialog* d) {
            const auto buttons = d->findChildren<QPushButton*>();
            if (d->objectName() == u"modal_dialog" && !buttons.isEmpty()) {
                QTest::mouseClick(buttons.last(), Qt::LeftButton);
            } else {
                d->close();
            }
        };
    }
    // Run outside this timer's slot, so dialogs opened by the handler get answered too.
    QPointer<QDialog> target = dialog;
    // If the dialog is destroyed before this runs, target is null and the answer is dropped,
    // though its queue entry is already used.
    QTimer::singleShot(0, this, [handler = std::move(handler), target] {
        if (target) handler(target);
    });
}

}  // namespace quillfern::test
