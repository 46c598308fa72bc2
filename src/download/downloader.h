#pragma once

#include "catalogue/documents.h"

#include <QtCore/QString>

#include <functional>

namespace quillfern {

// What the downloader works with: copies taken when its job started.
struct DownloadContext {
    QString download_dir;
    QString base_url;
    QString api_key;
    json app;  // the selected AppRecord
    std::function<void(const QString&)> log;
    // Shows an error dialog and returns once it is closed.
    std::function<void(const QString& title, const QString& message)> show_error;
    int probe_timeout_ms = 10000;
    int transfer_timeout_ms = 30000;
    qint64 chunk_size = 8192;
};

// Brings a version's HAP and HSP into {download_dir}/{app id}/{version id}/, resuming from
// {name}.part files and fetching again what has the wrong size.
class Downloader final {
public:
    explicit Downloader(DownloadContext context);

    // A name usable as one path component: not empty, not "." or "..", no slash or backslash.
    static bool is_plain_name(const QString& name);
    // {download_dir}/{app id}/{version id}; nothing when an id cannot be a directory name.
    std::optional<QString> app_download_dir(const json& version_info) const;

    bool download_version_files(const json& version_info);
    bool _is_local_file_complete(const QString& url, const QString& local_path);
    bool download_file(const QString& url, const QString& local_path);

    // Moves `from` onto `to` in one step, replacing an existing file.
    static bool replace_file(const QString& from, const QString& to, QString* error);

private:
    void log(const QString& line) const;
    void error_dialog(const QString& message) const;
    bool fetch(const QString& url, const QString& local_path, bool allow_restart);

    DownloadContext context_;
};

QString mebibytes(qint64 bytes);

}  // namespace quillfern
