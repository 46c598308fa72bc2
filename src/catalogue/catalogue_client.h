#pragma once

#include "catalogue/documents.h"
#include "catalogue/records.h"
#include "common/cancel.h"

#include <QtCore/QString>

#include <functional>

namespace quillfern {

// What a request step needs, copied when its worker starts.
struct CatalogueConnection {
    QString base_url;
    QString api_key;
    int timeout_ms = 10000;
    CancelToken cancel;  // a cancelled request ends at once, as cancelled (not as a failure)
};

// URLs: the base address followed by the path, nothing encoded ("http://h/" + "/api" gives "//").
QString apps_url(const QString& base);
QString versions_url(const QString& base, const QString& app_id, int page, int page_size);
QString version_info_url(const QString& base, const QString& version_id);
QString package_url(const QString& base, const QString& version_id, const QString& kind);  // kind: hap | hsp

// The message of a 401 answer: the body's non-empty `error`, else the default.
QString auth_error_text(const QByteArray& body);

// A request step's answer: success and the document, or a message for the user.
struct CatalogueResult {
    bool ok = false;
    json document;
    QString message;
    bool cancelled = false;  // stopped by its cancel token (or the program closing): nothing to report
};

// The app-list request (run on a worker thread).
CatalogueResult fetch_app_list(const CatalogueConnection& connection, const QString& url);

// The same in two steps, for a caller that can use the body as it came: the answer's body (ok),
// or the message for the user; then the document a body holds, or the message for one that
// holds none.
struct CatalogueBody {
    bool ok = false;
    QByteArray body;
    QString message;
    bool cancelled = false;
};
CatalogueBody fetch_app_list_body(const CatalogueConnection& connection, const QString& url);
// `url`: where the body came from, named in the message of a body that holds no document.
CatalogueResult read_app_list(const QByteArray& body, const QString& url = {});

struct VersionsPageResult {
    bool ok = false;
    VersionsPage page;
    int page_number = 1;
    QString message;
    bool cancelled = false;
};
// One page of an app's versions (run on a worker thread).
VersionsPageResult fetch_versions_page(const CatalogueConnection& connection, const QString& url, int page_number);

// get_version_info_by_id: the info document with `id` set to the integer, or nothing. Logs its
// own lines; an id that is no decimal integer sends nothing and logs nothing. A cancelled
// request gives nothing and logs nothing more.
std::optional<json> fetch_version_info(const CatalogueConnection& connection, const json& version_id,
                                       const std::function<void(const QString&)>& log);
// The same for a version read before (its info_id), the answer read in turn.
std::optional<CatalogueVersion> fetch_version_details(const CatalogueConnection& connection, const CatalogueVersion& version,
                                                      const std::function<void(const QString&)>& log);

}  // namespace quillfern
