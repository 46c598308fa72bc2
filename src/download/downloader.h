#pragma once

#include "catalogue/records.h"
#include "common/cancel.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// What the downloader works with: copies taken when its job started.
struct DownloadContext {
    QString download_dir;
    QString base_url;
    QString api_key;
    QString app_id;  // the selected app's, in its text form: the folder below download_dir
    std::function<void(const QString&)> log;
    // Shows an error dialog and returns once it is closed.
    std::function<void(const QString& title, const QString& message)> show_error;
    int probe_timeout_ms = 10000;
    int transfer_timeout_ms = 30000;
    qint64 chunk_size = 8192;
    // Stops a transfer after the current chunk; the partial file and its validator stay.
    CancelToken cancel;
    // Bytes of both packages in place so far, against their total (0 while it is not known).
    std::function<void(qint64 done, qint64 total)> progress;
    // The version's info when the caller has it (the details pane's); otherwise the downloader
    // asks for it, for the checksums it may publish.
    std::optional<CatalogueVersion> version_details;
};

// The checksums the packages are held to: the versions page's, else the info's. `malformed`
// names only the packages left without a usable checksum.
struct PackageHashes {
    std::optional<QByteArray> hap;
    std::optional<QByteArray> hsp;
    QStringList malformed;
    // A package whose checksum the versions page and the info give differently.
    struct Conflict {
        QString kind;  // hap | hsp
        QByteArray page;
        QByteArray info;
    };
    std::vector<Conflict> conflicts;
};
PackageHashes package_hashes(const PublishedHashes& page, const std::optional<PublishedHashes>& info);

// Brings a version's HAP and HSP into {download_dir}/{app id}/{version id}/, resuming from
// {name}.part files and fetching again what has the wrong size. A resume names the file it
// continues (If-Range with the validator kept in {name}.part.validator), so two builds are never
// spliced; a published checksum is checked on the bytes as they arrive.
class Downloader final {
public:
    explicit Downloader(DownloadContext context);

    // {download_dir}/{app id}/{version id}; nothing when an id cannot be a directory name, and
    // then `problem` says which one and why.
    std::optional<QString> app_download_dir(const CatalogueVersion& version, QString* problem = nullptr) const;

    bool download_version_files(const CatalogueVersion& version);
    bool _is_local_file_complete(const QString& url, const QString& local_path);
    bool download_file(const QString& url, const QString& local_path);

    enum class Fetched { Done, Failed, ChecksumMismatch, Cancelled };
    // download_file with a checksum to meet; `actual` receives what the bytes hashed to.
    Fetched fetch_file(const QString& url, const QString& local_path, const std::optional<QByteArray>& sha256,
                       QByteArray* actual = nullptr);
    // The job was cancelled while this downloader worked: it stopped without a failure line.
    bool was_cancelled() const { return cancelled_; }
    // The last failure was this machine's (a folder or file it could not write), not the catalogue's.
    bool failed_locally() const { return failed_locally_; }
    // The last failure was the version's own (a record that cannot be used, packages that are
    // not the published ones): the same version fails again. Else the catalogue did not give
    // the files now (an error answer, none, a cut transfer), and a later try may pass.
    bool failed_on_content() const { return failed_on_content_; }

    static QString validator_path(const QString& part_path) { return part_path + QStringLiteral(".validator"); }

    // Moves `from` onto `to` in one step, replacing an existing file.
    static bool replace_file(const QString& from, const QString& to, QString* error);

private:
    void log(const QString& line) const;
    void error_dialog(const QString& message) const;
    Fetched fetch(const QString& url, const QString& local_path, bool allow_restart, const std::optional<QByteArray>& sha256,
                  QByteArray* actual);
    // The size the server announces for a package (HEAD, without the key); 0 when it gives none.
    // `keep`: remembered for the next size check of that URL.
    qint64 announced_size(const QString& url, bool keep);
    void report_progress(qint64 current_file_bytes) const;
    void log_progress(qint64 bytes, qint64 total) const;

    DownloadContext context_;
    QHash<QString, qint64> announced_;
    qint64 done_before_ = 0;  // bytes of the packages already in place
    qint64 total_ = 0;        // of both packages; 0 while not known
    bool cancelled_ = false;
    bool failed_locally_ = false;
    bool failed_on_content_ = false;
};

QString mebibytes(qint64 bytes);

}  // namespace quillfern
