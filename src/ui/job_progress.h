#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QProgressBar;
class QPushButton;

namespace quillfern::ui {

class Theme;

// The running job's slim progress bar with its "取消" button; hidden while no job runs.
class JobProgress final : public QWidget {
    Q_OBJECT
public:
    JobProgress(const Theme& theme, std::function<void()> cancel, QWidget* parent);

    // A job started: shown, not yet measurable, cancellable.
    void start();
    // Thousandths done; -1 while it cannot be told (a moving bar).
    void set_permille(int permille);
    // The cancel was asked for: the job stops at its next safe point.
    void cancelling();
    void finish();

    QProgressBar* bar() const { return bar_; }
    QPushButton* cancel_button() const { return cancel_; }

private:
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace quillfern::ui
