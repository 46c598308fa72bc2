#pragma once

#include "catalogue/documents.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace quillfern {

// How a job reaches the user: log lines and dialogs, each dialog returning once it is closed.
struct JobUi {
    std::function<void(const QString&)> log;
    std::function<void(const QString& title, const QString& message)> show_error;
    std::function<void(const QString& title, const QString& message)> show_warning;
    std::function<void(const QString& title, const QString& message)> show_success;
};

// Everything an install job reads, copied when it starts.
struct InstallContext {
    json app;
    QString download_dir;
    QString base_url;
    QString api_key;
    std::optional<QString> hdc_path;
    JobUi ui;
    int verify_delay_ms = 2000;
    int hdc_timeout_ms = 30000;
};

// The device folder for the packages: the version's deploy_path with slashes, or
// data/local/tmp/{app id}. Nothing when deploy_path is present but not text.
std::optional<QString> deploy_path_for(const json& app, const json& version_info);

// install_app_version: device check, downloads, the seven hdc steps, verification and start.
void install_app_version(const InstallContext& context, const json& version_info);

}  // namespace quillfern
