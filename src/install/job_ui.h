#pragma once

#include "device/fault_log.h"

#include <QtCore/QString>

#include <functional>
#include <vector>

namespace quillfern {

// How a job reaches the user: log lines and dialogs, each dialog returning once it is closed.
// Any thread may call them.
struct JobUi {
    std::function<void(const QString&)> log;
    std::function<void(const QString& title, const QString& message)> show_error;
    std::function<void(const QString& title, const QString& message)> show_warning;
    std::function<void(const QString& title, const QString& message)> show_success;
    // An app that crashed after its start: the error dialog, offering the fault logs read on
    // the devices (the whole text of each). Unset: show_error.
    std::function<void(const QString& title, const QString& message, const std::vector<FaultLog>& faults)> show_fault;
    // How far the job is, in thousandths: the downloads' bytes, then the device steps; -1 while
    // it cannot be told. Called often; the receiver thins it out.
    std::function<void(int permille)> progress;
};

}  // namespace quillfern
