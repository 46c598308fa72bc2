#include "server.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QSslServer>

#include <functional>
#include <limits>

namespace {

QByteArray reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

Server::Server(Catalogue catalogue, QString api_key, std::optional<QSslConfiguration> tls)
    : catalogue_(std::move(catalogue)), api_key_(std::move(api_key)) {
    if (tls) {
        auto* secure = new QSslServer(this);
        secure->setSslConfiguration(*tls);
        tcp_ = secure;
    } else {
        tcp_ = new QTcpServer(this);
    }
    connect(tcp_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = tcp_->nextPendingConnection()) serve(socket);
    });
}

void Server::serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        Request request;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        const QUrl url = QUrl::fromEncoded(QByteArray("http://x") + request.target);
        request.path = url.path();
        request.query = QUrlQuery(url);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        handle(socket, request);
    });
}

void Server::log_request(const Request& r) {
    json headers = json::object();
    for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it) headers[it.key().toStdString()] = it.value().toStdString();
    requests_.push_back({{"method", r.method.toStdString()}, {"target", r.target.toStdString()},
                         {"path", r.path.toStdString()}, {"headers", headers}});
}

Fault* Server::matching_fault(const Request& r) {
    for (Fault& f : faults_) {
        if (f.times == 0) continue;
        if (!r.path.startsWith(f.path)) continue;
        if (!f.method.isEmpty() && f.method.toUtf8() != r.method) continue;
        if (f.times > 0) --f.times;
        return &f;
    }
    return nullptr;
}

void Server::handle(QTcpSocket* socket, const Request& r) {
    if (r.path.startsWith(u"/_control/")) return control(socket, r);
    log_request(r);
    Response response;
    response.head_only = r.method == "HEAD";
    const Fault* fault = matching_fault(r);
    if (fault && fault->stall == u"head") return;  // nothing at all: the client waits
    if (fault && !fault->redirect.isEmpty()) {
        response.status = fault->status ? fault->status : 302;
        response.add("Location", fault->redirect);
        return send(socket, std::move(response), fault);
    }
    if (fault && fault->status) {
        response.status = fault->status;
        response.body = fault->body;
        response.add("Content-Type", fault->content_type);
        return send(socket, std::move(response), fault);
    }
    if (!api_key_.isEmpty() && r.headers.value("x-api-key") != api_key_.toUtf8()) {
        response.status = 401;
        response.body = json{{"error", "API Key 无效"}}.dump().c_str();
        response.add("Content-Type", "application/json");
        return send(socket, std::move(response), fault);
    }
    route(r, response, fault);
    send(socket, std::move(response), fault);
}

void Server::route(const Request& r, Response& response, const Fault* fault) {
    const QStringList parts = r.path.split(u'/', Qt::SkipEmptyParts);
    auto json_answer = [&](const json& document) {
        response.body = QByteArray::fromStdString(document.dump());
        response.add("Content-Type", "application/json; charset=utf-8");
    };
    auto not_found = [&] {
        response.status = 404;
        json_answer(json{{"error", "not found"}});
    };
    if (parts == QStringList{QStringLiteral("api"), QStringLiteral("apps")}) return json_answer(catalogue_.apps());
    if (parts.size() == 4 && parts[0] == u"api" && parts[1] == u"apps" && parts[3] == u"versions") {
        const json* app = catalogue_.app(parts[2]);
        if (!app) return not_found();
        const json all = app->value("versions", json::array());
        const int page = std::max(1, r.query.queryItemValue(QStringLiteral("page")).toInt());
        const int size = std::max(1, r.query.queryItemValue(QStringLiteral("page_size")).toInt());
        json slice = json::array();
        const size_t from = static_cast<size_t>(page - 1) * size;
        for (size_t i = from; i < all.size() && i < from + size; ++i) slice.push_back(catalogue_.published(all[i]));
        return json_answer(json{{"versions", slice}, {"page", page}, {"page_size", size},
                                {"total", all.size()}, {"has_more", from + size < all.size()}});
    }
    if (parts.size() == 4 && parts[0] == u"api" && parts[1] == u"versions" && parts[3] == u"info") {
        const json* v = catalogue_.version(parts[2]);
        if (!v) return not_found();
        const json version = catalogue_.published(*v);
        json info = json::object();
        for (const char* key : {"id", "version", "release_date", "description", "files", "sha256"}) {
            if (version.contains(key)) info[key] = version.at(key);
        }
        return json_answer(info);
    }
    if (parts.size() == 6 && parts[0] == u"api" && parts[1] == u"versions" && parts[3] == u"files" && parts[5] == u"download") {
        const json* v = catalogue_.version(parts[2]);
        const std::string kind = parts[4].toStdString();
        if (!v || !v->contains("files") || !v->at("files").contains(kind)) return not_found();
        auto file = std::make_unique<QFile>(catalogue_.package_path(parts[2], QString::fromStdString(v->at("files").at(kind).get<std::string>())));
        if (!file->open(QIODevice::ReadOnly)) return not_found();
        const qint64 size = file->size();
        response.add("Content-Type", "application/octet-stream");
        response.add("Accept-Ranges", "bytes");
        const QByteArray etag = '"' + catalogue_.sha256(file->fileName()).left(32) + '"';
        const QByteArray modified = QLocale::c()
                                        .toString(QFileInfo(*file).lastModified().toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                                        .toLatin1();
        if (fault && fault->weak_etag) {
            response.add("ETag", "W/" + etag);
        } else if (!(fault && fault->no_validators)) {
            response.add("ETag", etag);
            response.add("Last-Modified", modified);
        }
        qint64 offset = 0;
        const QByteArray range = r.headers.value("range");
        // If-Range: the rest of the file only while it is the file the client started; else all of it.
        const QByteArray if_range = r.headers.value("if-range");
        const bool same_file = if_range.isEmpty() || if_range == etag || if_range == modified;
        if (range.startsWith("bytes=") && same_file && !(fault && fault->ignore_range)) {
            offset = range.mid(6, range.indexOf('-') - 6).toLongLong();
            if (offset >= size) {
                response.status = 416;
                response.add("Content-Range", "bytes */" + QByteArray::number(size));
                return;
            }
            const qint64 shift = fault ? fault->range_shift : 0;
            const qint64 start = std::min(size - 1, offset + shift);
            response.status = 206;
            const QByteArray total = fault && fault->range_star ? QByteArray("*") : QByteArray::number(size);
            response.add("Content-Range", "bytes " + QByteArray::number(start) + "-" +
                                                          QByteArray::number(size - 1) + "/" + total);
            offset = start;
        }
        response.file_offset = offset;
        response.file_length = size - offset;
        response.file = std::move(file);
        return;
    }
    not_found();
}

void Server::control(QTcpSocket* socket, const Request& r) {
    Response response;
    response.add("Content-Type", "application/json");
    if (r.path == u"/_control/reset") {
        faults_.clear();
        catalogue_.wrong_sums.clear();
        requests_ = json::array();
        response.body = "{}";
    } else if (r.path == u"/_control/replace" || r.path == u"/_control/wrong_sha256") {
        const QString version = r.query.queryItemValue(QStringLiteral("version"));
        const QString kind = r.query.queryItemValue(QStringLiteral("kind"));
        const json* v = catalogue_.version(version);
        if (!v || !v->contains("files") || !v->at("files").contains(kind.toStdString())) {
            response.status = 404;
        } else if (r.path == u"/_control/wrong_sha256") {
            catalogue_.wrong_sums.insert(version + u'/' + kind);
            response.body = "{}";
        } else {
            // Written beside and renamed over, as a publisher would: a new file of the same size.
            const QString path = catalogue_.package_path(version, QString::fromStdString(v->at("files").at(kind.toStdString()).get<std::string>()));
            QFile old(path);
            QByteArray bytes = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
            old.close();  // Windows renames over no open file
            for (char& c : bytes) c = static_cast<char>(c ^ 0x5a);
            QSaveFile replacement(path);
            const bool ok = replacement.open(QIODevice::WriteOnly) && replacement.write(bytes) == bytes.size() && replacement.commit();
            response.status = ok ? 200 : 500;
            response.body = "{}";
        }
    } else if (r.path == u"/_control/publish") {
        Catalogue::Publication what;
        what.version_name = r.query.queryItemValue(QStringLiteral("version"), QUrl::FullyDecoded);
        what.description = r.query.queryItemValue(QStringLiteral("description"), QUrl::FullyDecoded);
        if (r.query.hasQueryItem(QStringLiteral("bytes"))) what.payload_bytes = std::max(1, r.query.queryItemValue(QStringLiteral("bytes")).toInt());
        QString error;
        const std::optional<json> version = catalogue_.publish(r.query.queryItemValue(QStringLiteral("app")), what, &error);
        response.status = version ? 200 : 404;
        response.body = QByteArray::fromStdString(version ? version->dump() : json{{"error", error.toStdString()}}.dump());
    } else if (r.path == u"/_control/requests") {
        response.body = QByteArray::fromStdString(requests_.dump());
    } else if (r.path == u"/_control/fault") {
        const QUrlQuery& q = r.query;
        auto value = [&](const char* name) { return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
        Fault f;
        f.path = value("path");
        f.method = value("method");
        if (q.hasQueryItem(QStringLiteral("times"))) f.times = value("times").toInt();
        f.status = value("status").toInt();
        f.body = value("body").toUtf8();
        if (q.hasQueryItem(QStringLiteral("content_type"))) f.content_type = value("content_type").toUtf8();
        f.redirect = value("redirect").toUtf8();
        f.stall = value("stall");
        f.slow_ms = value("slow_ms").toInt();
        if (q.hasQueryItem(QStringLiteral("cut_after"))) f.cut_after = value("cut_after").toLongLong();
        f.ignore_range = value("ignore_range") == u"1";
        f.range_star = value("range_star") == u"1";
        f.range_shift = value("range_shift").toLongLong();
        f.no_length = value("no_length") == u"1";
        f.no_validators = value("no_validators") == u"1";
        f.weak_etag = value("weak_etag") == u"1";
        if (q.hasQueryItem(QStringLiteral("corrupt_at"))) f.corrupt_at = value("corrupt_at").toLongLong();
        f.endless = value("endless") == u"1";
        f.length = value("length").toUtf8();
        faults_.append(f);
        response.body = "{}";
    } else {
        response.status = 404;
    }
    send(socket, std::move(response), nullptr);
}

void Server::send(QTcpSocket* socket, Response response, const Fault* fault) {
    const bool streamed = response.file != nullptr;
    const bool endless = fault && fault->endless;
    if (endless) {
        if (response.body.isEmpty()) response.body = " ";
        response.body = response.body.repeated(std::max<qsizetype>(1, 65536 / response.body.size()));
    }
    const qint64 length = endless ? std::numeric_limits<qint64>::max() : streamed ? response.file_length : response.body.size();
    const bool send_length = !(fault && fault->no_length) && !endless;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (send_length) {
        const QByteArray announced = fault && !fault->length.isEmpty() ? fault->length : QByteArray::number(length);
        head += "Content-Length: " + announced + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (response.head_only || (fault && fault->stall == u"body")) {
        if (!(fault && fault->stall == u"body")) socket->disconnectFromHost();
        return;
    }
    qint64 limit = fault && fault->cut_after >= 0 ? std::min(fault->cut_after, length) : length;
    int slow_ms = fault ? fault->slow_ms : 0;
    // Bodies go out as the socket drains, so a large file never sits in memory.
    std::shared_ptr<QIODevice> source;
    if (streamed) {
        source.reset(response.file.release());
        source->seek(response.file_offset);
    } else {
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(response.body);
        buffer->open(QIODevice::ReadOnly);
        source = buffer;
    }
    auto file = source;
    auto left = std::make_shared<qint64>(limit);
    const qint64 corrupt_at = streamed && fault ? fault->corrupt_at : -1;
    qint64 piece = slow_ms > 0 ? 1024 : 256 * 1024;
    if (streamed && slow_ms == 0 && rate_mib_ > 0) {
        piece = 64 * 1024;
        slow_ms = std::max(1, static_cast<int>(1000.0 * piece / (rate_mib_ * 1024 * 1024)));
    }
    auto pump = std::make_shared<std::function<void()>>();
    QPointer<QTcpSocket> guard(socket);
    *pump = [guard, file, left, piece, slow_ms, pump, endless, corrupt_at] {
        if (!guard) return;
        while (*left > 0 && guard->bytesToWrite() < 1024 * 1024) {
            if (endless && file->atEnd()) file->seek(0);
            const qint64 at = file->pos();
            QByteArray chunk = file->read(std::min(piece, *left));
            if (corrupt_at >= at && corrupt_at < at + chunk.size()) chunk[corrupt_at - at] = static_cast<char>(chunk[corrupt_at - at] ^ 0xff);
            if (chunk.isEmpty()) {
                *left = 0;
                break;
            }
            guard->write(chunk);
            *left -= chunk.size();
            if (slow_ms > 0 && *left > 0) {
                QTimer::singleShot(slow_ms, guard, [pump] {
                    if (*pump) (*pump)();
                });
                return;
            }
        }
        if (*left == 0) {
            guard->disconnectFromHost();
            *pump = nullptr;  // breaks the self-reference
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, [pump, slow_ms] {
        if (*pump && slow_ms == 0) (*pump)();
    });
    (*pump)();
}
