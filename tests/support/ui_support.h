#pragma once

#include "core_support.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

#include <deque>
#include <functional>

class QAbstractButton;

namespace quillfern::test {

// Answers modal dialogs as they come up, from inside their nested event loops.
class DialogAnswerer final : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QString title;
        QString message;  // the message of the program's own dialogs
        QStringList buttons;
    };
    using Handler = std::function<void(QDialog*)>;

    explicit DialogAnswerer(QObject* parent = nullptr);

    // Queue how the next dialogs are answered; without a queued answer a dialog of the program's
    // own gets its rightmost (primary) button.
    void click(const QString& button_label);
    void close_window();
    void handle(Handler handler);
    // How long a dialog stays open before it is answered.
    void set_delay_ms(int ms) { delay_ms_ = ms; }

    QList<Seen> seen() const { return seen_; }
    QStringList titles() const;
    bool wait_for_count(int count, int timeout_ms = 20000);

    static QAbstractButton* find_button(QWidget* dialog, const QString& label);

private:
    void poll();

    QTimer timer_;
    std::deque<Handler> queue_;
    QList<Seen> seen_;
    QList<QPointer<QDialog>> answered_;
    QPointer<QDialog> pending_;
    qint64 pending_since_ = 0;
    int delay_ms_ = 0;
};

}  // namespace quillfern::test
