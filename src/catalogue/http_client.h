#pragma once

#include "common/cancel.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

namespace quillfern {

// One HTTP exchange, run to its end on the calling thread (any thread; the UI thread keeps
// painting but takes no input meanwhile).
struct HttpRequest {
    QByteArray method = "GET";
    QString url;  // used as given: base address + path, nothing encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent as X-API-Key, and only to key_origin (scheme, host, port): never across a redirect
    // to another origin.
    QString api_key;
    QUrl key_origin;
    // Bounds connecting and every wait for data, not the whole transfer.
    int timeout_ms = 10000;
    // Stops the exchange within a tenth of a second when its job is cancelled.
    CancelToken cancel;
};

struct HttpResponse {
    bool transport_ok = false;  // the exchange completed: status, headers and the whole body
    QString error;              // what failed, when transport_ok is false
    bool head_received = false; // the final status and headers arrived (a body may have been cut)
    bool body_cut = false;      // the server closed the connection before the body's end
    bool stopped_by_sink = false;
    bool cancelled = false;     // stopped by the request's cancel token: not a failure of the exchange
    int status = 0;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;  // the buffered body (not filled while a body is streamed)
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// Streams a response body instead of buffering it.
struct HttpBodySink {
    // Called once the final (non-redirect) status and headers are known; true streams the body
    // to on_data, false buffers it into HttpResponse::body.
    std::function<bool(int status, const QHash<QByteArray, QByteArray>& headers)> stream_body;
    // Receives chunks of at most chunk_size bytes; false stops the transfer.
    std::function<bool(const char* data, qint64 size)> on_data;
    qint64 chunk_size = 8192;
};

HttpResponse http_request(const HttpRequest& request, const HttpBodySink* sink = nullptr);

// An address as a log line, a dialog or a report may show it: without its user name and password
// (http://user:pass@host/… is shown as http://host/…), otherwise as written.
QString url_for_log(const QString& url);

// The origin (scheme, host, port) of a base address, against which key sending is checked.
QUrl origin_of(const QString& url);
bool same_origin(const QUrl& a, const QUrl& b);

}  // namespace quillfern
