#include "catalogue/http_client.h"

#include "common/ui_thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>
#include <memory>

namespace quillfern {
namespace {

constexpr int kMaxRedirects = 10;
// What Qt's network thread may read ahead of us. A document is read into memory anyway: a small
// window keeps the chunks in flight (a few windows' worth, in the network thread's own malloc arena)
// from adding to its peak; a package streams to disk through a larger one.
constexpr qint64 kDocumentReadBuffer = 64 * 1024;
constexpr qint64 kStreamReadBuffer = 256 * 1024;
// Answers read into memory (documents, error bodies) stop here; package bodies stream to disk.
constexpr qint64 kMaxBufferedBody = 32 * 1024 * 1024;
// Spare room after a buffered body: a JSON parser reading in whole blocks needs no copy of it.
constexpr qint64 kBodyPadding = 64;

int default_port(const QUrl& url) {
    if (url.scheme() == u"https") return 443;
    if (url.scheme() == u"http") return 80;
    return -1;
}

// Qt reports statuses of 400 and above as errors once the whole answer is in (400 and 418:
// ProtocolInvalidOperationError, 407: ProxyAuthenticationRequiredError, other 4xx: 201-299,
// 5xx: 401-499). Those are the server's answers, not failures of the exchange.
bool is_transport_error(QNetworkReply::NetworkError error, int status) {
    const int code = static_cast<int>(error);
    if (code == 0) return false;
    const bool status_error = error == QNetworkReply::ProtocolInvalidOperationError ||
                              error == QNetworkReply::ProxyAuthenticationRequiredError || (code >= 201 && code <= 299) ||
                              (code >= 401 && code <= 499);
    return !(status >= 400 && status_error);
}

bool is_redirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

QString url_for_log(const QString& url) {
    if (!url.contains(u'@')) return url;
    const QUrl parsed(url);
    if (parsed.isValid() && !parsed.userInfo().isEmpty()) return parsed.toString(QUrl::RemoveUserInfo);
    // Not an address QUrl can read (an "@" in the password): everything between the scheme and
    // the last "@" before the path goes.
    static const QRegularExpression user_info(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]*@"));
    return QString(url).replace(user_info, QStringLiteral("\\1"));
}

QUrl origin_of(const QString& url) {
    const QUrl parsed(url);
    QUrl origin;
    origin.setScheme(parsed.scheme().toLower());
    origin.setHost(parsed.host().toLower());
    origin.setPort(parsed.port(default_port(parsed)));
    return origin;
}

bool same_origin(const QUrl& a, const QUrl& b) {
    return !a.host().isEmpty() && a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           a.port(default_port(a)) == b.port(default_port(b));
}

HttpResponse http_request(const HttpRequest& request, const HttpBodySink* sink) {
    HttpResponse response;
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QByteArray method = request.method;
    QUrl url(request.url);

    for (int hop = 0;; ++hop) {
        if (hop > kMaxRedirects) {
            // No final answer arrived: callers report the reason, not the last redirect's status.
            response.head_received = false;
            response.error = QCoreApplication::translate("HttpClient", "重定向次数过多（超过 %1 次）").arg(kMaxRedirects);
            return response;
        }
        QNetworkRequest req(url);
        req.setTransferTimeout(request.timeout_ms);
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
        if (!request.api_key.isEmpty() && same_origin(url, request.key_origin)) {
            req.setRawHeader("X-API-Key", request.api_key.toUtf8());
        }

        std::unique_ptr<QNetworkReply> reply(method == "HEAD" ? manager.head(req)
                                                              : manager.sendCustomRequest(req, method));
        reply->setReadBufferSize(sink ? kStreamReadBuffer : kDocumentReadBuffer);
        QEventLoop loop;
        bool head_seen = false;
        bool streaming = false;
        bool stopped_by_sink = false;
        bool cancelled = false;
        bool too_large = false;
        int status = 0;
        auto on_head = [&] {
            if (head_seen) return;
            const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!code.isValid()) return;
            head_seen = true;
            status = code.toInt();
            if (sink && !is_redirect(status)) {
                QHash<QByteArray, QByteArray> headers;
                for (const auto& pair : reply->rawHeaderPairs()) headers.insert(pair.first.toLower(), pair.second);
                streaming = sink->stream_body(status, headers);
            }
        };
        QByteArray buffered;
        bool reserved = false;
        auto drain = [&] {
            on_head();
            if (stopped_by_sink || too_large) return;
            if (!streaming) {
                // Room for the announced length once, and a little more for parsers that read
                // past the end: no copying as the body grows.
                if (!reserved) {
                    reserved = true;
                    bool known = false;
                    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
                    if (known && length > 0 && length <= kMaxBufferedBody) buffered.reserve(length + kBodyPadding);
                }
                // Read as it comes: the reply's buffer is bounded and would stall when full.
                const qint64 available = reply->bytesAvailable();
                if (available > 0) {
                    const qsizetype had = buffered.size();
                    buffered.resize(had + available);
                    const qint64 got = reply->read(buffered.data() + had, available);
                    buffered.resize(had + std::max<qint64>(got, 0));
                }
                if (buffered.size() > kMaxBufferedBody) {
                    too_large = true;
                    reply->abort();
                }
                return;
            }
            while (reply->bytesAvailable() > 0) {
                const QByteArray chunk = reply->read(sink->chunk_size);
                if (chunk.isEmpty()) break;
                if (!sink->on_data(chunk.constData(), chunk.size())) {
                    stopped_by_sink = true;
                    reply->abort();
                    return;
                }
            }
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, on_head);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Closing the program stops a transfer that would otherwise wait for its time-out.
        QTimer watchdog;
        watchdog.setInterval(100);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
            if (stop_requested(request.cancel)) {
                cancelled = true;
                reply->abort();
            }
        });
        watchdog.start();
        if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        watchdog.stop();
        drain();

        if (stopped_by_sink) {
            response.status = status;
            response.head_received = true;
            response.stopped_by_sink = true;
            response.error = QCoreApplication::translate("HttpClient", "传输已中止");
            return response;
        }
        if (too_large) {
            response.status = status;
            response.head_received = true;
            response.error = QCoreApplication::translate("HttpClient", "服务器响应过大（超过 %1 MiB）").arg(kMaxBufferedBody / (1024 * 1024));
            return response;
        }
        const QNetworkReply::NetworkError error = reply->error();
        if (!head_seen || is_transport_error(error, status)) {
            // Failures below the HTTP level: no connection, time-out, TLS, a cut body.
            if (cancelled) {
                response.cancelled = true;
                response.error = QCoreApplication::translate("HttpClient", "已取消");
            } else if (error == QNetworkReply::OperationCanceledError) {
                response.error = QCoreApplication::translate("HttpClient", "请求超时（%1 秒内没有数据）").arg(request.timeout_ms / 1000.0);
            } else {
                response.error = reply->errorString();
            }
            response.status = status;
            response.head_received = head_seen;
            response.body_cut = head_seen && error == QNetworkReply::RemoteHostClosedError;
            return response;
        }
        response.status = status;
        response.head_received = true;
        response.headers.clear();
        for (const auto& pair : reply->rawHeaderPairs()) response.headers.insert(pair.first.toLower(), pair.second);

        if (is_redirect(status)) {
            const QByteArray location = reply->rawHeader("Location");
            if (location.isEmpty()) {
                response.transport_ok = true;
                return response;
            }
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            if (url.scheme() == u"https" && next.scheme() != u"https") {
                response.head_received = false;
                response.error = QCoreApplication::translate("HttpClient", "拒绝从 HTTPS 重定向到非加密地址: %1").arg(next.toString(QUrl::RemoveUserInfo));
                return response;
            }
            if (status == 303 && method != "HEAD") method = "GET";
            url = next;
            continue;
        }
        if (!streaming) response.body = std::move(buffered);  // drained to the end above
        response.transport_ok = true;
        return response;
    }
}

}  // namespace quillfern
