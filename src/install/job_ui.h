#pragma once

#include <QtCore/QString>

#include <functional>

namespace quillfern {

// How a job reaches the user: log lines and dialogs, each dialog returning once it is closed.
// Any thread may call them.
struct JobUi {
    std::function<void(const QString&)> log;
    std::function<void(const QString& title, const QString& message)> show_error;
    std::function<void(const QString& title, const QString& message)> show_warning;
    std::function<void(const QString& title, const QString& message)> show_success;
    // How far the job is, in thousandths: the downloads' bytes, then the device steps; -1 while
    // it cannot be told. Called often; the receiver thins it out.
    std::function<void(int permille)> progress;
};

}  // namespace quillfern
