#pragma once

#include "catalogue/documents.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace quillfern {

// The catalogue's app and version records, read once where they arrive. A text member that is
// absent or null is none; any other value is its text form (a number's exact digits, any other
// JSON value as written), as the catalogue's documents allow.

// An app of the app list.
struct CatalogueApp {
    QString id;  // empty when absent or null
    std::optional<QString> name;
    std::optional<QString> bundle_name;
    std::optional<QString> main_ability;
};
CatalogueApp read_app(const json& record);

// Why a version cannot be used as it stands, as the user is told: the log line and the message
// of the error dialog.
struct Refusal {
    QString log_line;
    QString message;
};

// A version's two package files: plain file names that can lie side by side in one folder, with
// their partial downloads.
struct PackageFiles {
    QString hap;
    QString hsp;
};

// The checksums a version publishes (`"sha256": {"hap": "<64 hex>", "hsp": "<64 hex>"}`, each
// optional), as lower-case hex. A malformed one is left out and named ("hap", "hsp").
struct PublishedHashes {
    std::optional<QByteArray> hap;
    std::optional<QByteArray> hsp;
    QStringList malformed;
};

// A version: a versions page's entry, or the info document (whose id the program set).
struct CatalogueVersion {
    QString id;  // the text form, for the package paths and the download folder
    // The decimal integer the info request asks for (a JSON integer, or a text holding one,
    // blanks around it allowed); none when the id is no such thing.
    std::optional<QString> info_id;
    // The id is there and not empty: null, 0, false, "", [] and {} are no id to install.
    bool has_id = false;
    std::optional<QString> name;  // `version`
    QString number;               // the "编号" column: `version_no`, else the name
    std::optional<QString> release_date;
    std::optional<QString> description;

    // The packages to download and install, or why the version's `files` cannot be used.
    PackageFiles files;
    std::optional<Refusal> files_refused;
    // What the details show of `files`: nothing when it is present but no object; else each
    // name's text form, none when absent or null.
    struct ShownFiles {
        std::optional<QString> hap;
        std::optional<QString> hsp;
    };
    std::optional<ShownFiles> shown_files = ShownFiles{};

    // `deploy_path` with its backslashes made slashes; none when absent (the job has a default).
    std::optional<QString> deploy_path;
    bool deploy_path_refused = false;  // present but no text

    PublishedHashes sha256;
};
CatalogueVersion read_version(const json& record);

// The detail pane's text for the selected app and a version's info.
QString version_detail_text(const CatalogueApp& app, const CatalogueVersion& info);

}  // namespace quillfern
