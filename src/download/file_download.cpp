// One package file's transfer: streamed into {name}.part, resumed with Range and If-Range,
// hashed as it arrives, moved onto the final name when whole.
#include "download/downloader.h"

#include "catalogue/catalogue_client.h"
#include "catalogue/http_client.h"
#include "download/sha256_stream.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSaveFile>

#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace quillfern {
namespace {

// "bytes S-E/T": the start and the total (-1 when missing or not a number).
struct ContentRange {
    qint64 start = -1;
    qint64 total = -1;
};
ContentRange parse_content_range(const QByteArray& header) {
    ContentRange range;
    QByteArray value = header.trimmed();
    if (value.startsWith("bytes ")) value = value.mid(6);
    const qsizetype slash = value.lastIndexOf('/');
    const QByteArray span = slash >= 0 ? value.left(slash) : value;
    bool ok = false;
    const qint64 start = span.left(span.indexOf('-')).trimmed().toLongLong(&ok);
    if (ok) range.start = start;
    if (slash >= 0) {
        const qint64 total = value.mid(slash + 1).trimmed().toLongLong(&ok);
        if (ok) range.total = total;
    }
    return range;
}


// What a resumed request names as the file it continues: a strong ETag, else Last-Modified.
// A weak ETag cannot promise equal bytes, so it is not kept.
QByteArray validator_of(const QHash<QByteArray, QByteArray>& headers) {
    const QByteArray etag = headers.value("etag").trimmed();
    if (!etag.isEmpty() && !etag.startsWith("W/")) return etag;
    return headers.value("last-modified").trimmed();
}

QByteArray read_validator(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray value = file.read(1024).trimmed();
    // Anything that could not be a header value is as good as no validator.
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    }
    return value;
}


// What a download reads at once at most.
constexpr qint64 kReadBlock = 256 * 1024;

void drop_partial(const QString& part_path) {
    QFile::remove(part_path);
    QFile::remove(Downloader::validator_path(part_path));
}


}  // namespace

bool Downloader::download_file(const QString& url, const QString& local_path) {
    return fetch_file(url, local_path, std::nullopt) == Fetched::Done;
}

Downloader::Fetched Downloader::fetch_file(const QString& url, const QString& local_path, const std::optional<QByteArray>& sha256,
                                           QByteArray* actual) {
    const Fetched fetched = fetch(url, local_path, true, sha256, actual);
    if (fetched == Fetched::Cancelled) cancelled_ = true;
    return fetched;
}

Downloader::Fetched Downloader::fetch(const QString& url, const QString& local_path, bool allow_restart,
                                      const std::optional<QByteArray>& sha256, QByteArray* actual) {
    const QString part_path = local_path + QStringLiteral(".part");
    const QString name = QFileInfo(local_path).fileName();
    qint64 offset = QFileInfo(part_path).isFile() ? QFileInfo(part_path).size() : 0;
    if (offset > 0) log(QCoreApplication::translate("Downloader", "📍 发现未完成的下载，已下载: %1 MB").arg(mebibytes(offset)));
    // The file the partial one belongs to, as the server named it; without it a resume trusts
    // that the file did not change.
    const QByteArray validator = offset > 0 ? read_validator(validator_path(part_path)) : QByteArray();

    HttpRequest request;
    request.url = url;
    request.api_key = context_.api_key;
    request.key_origin = origin_of(context_.base_url);
    request.timeout_ms = context_.transfer_timeout_ms;
    request.cancel = context_.cancel;
    if (offset > 0) {
        request.headers.append({"Range", "bytes=" + QByteArray::number(offset) + "-"});
        // A changed file then comes whole (200) instead of its rest being joined to the old start.
        if (!validator.isEmpty()) request.headers.append({"If-Range", validator});
    }

    QFile part(part_path);
    std::optional<Sha256Stream> hash;  // only with a checksum to meet
    if (sha256) hash.emplace();
    qint64 total = 0;
    QString write_error;
    QString restart;  // why a 206 cannot continue the file we have
    std::optional<QByteArray> bad_length;  // a 206 length that gives no total the file can have
    HttpBodySink sink;
    // The body is taken in large blocks (fewer calls, copies and writes); the progress still
    // gets its line for every chunk_size bytes.
    const qint64 step = std::max<qint64>(1, context_.chunk_size);
    sink.chunk_size = std::max(step, kReadBlock);
    sink.stream_body = [&](int status, const QHash<QByteArray, QByteArray>& headers) {
        if (status == 200) {
            if (offset > 0) {
                log(validator.isEmpty() ? QCoreApplication::translate("Downloader", "⚠️ 服务器不支持断点续传，重新开始下载")
                                        : QCoreApplication::translate("Downloader", "⚠️ 服务器上的文件已更换，丢弃未完成的部分，从头下载新文件"));
                offset = 0;
                drop_partial(part_path);
            }
            total = headers.value("content-length").trimmed().toLongLong();
            // Kept beside the partial file for a later resume; a missing one means "no validator".
            const QByteArray fresh = validator_of(headers);
            if (fresh.isEmpty()) {
                QFile::remove(validator_path(part_path));
            } else {
                QSaveFile sidecar(validator_path(part_path));
                if (sidecar.open(QIODevice::WriteOnly)) {
                    sidecar.write(fresh + '\n');
                    sidecar.commit();
                }
            }
        } else if (status == 206) {
            const ContentRange range = parse_content_range(headers.value("content-range"));
            const QByteArray etag = headers.value("etag").trimmed();
            const bool other_file = validator.startsWith('"') && etag.startsWith('"') && etag != validator;
            // Appending either would corrupt the file.
            if (range.start != offset) {
                restart = QCoreApplication::translate("Downloader", "⚠️ 服务器续传的位置与请求不符，丢弃未完成的部分并重新下载");
                return true;
            }
            if (other_file) {
                restart = QCoreApplication::translate("Downloader", "⚠️ 服务器续传的是另一个文件，丢弃未完成的部分并重新下载");
                return true;
            }
            if (range.total > 0) {
                total = range.total;
            } else {
                const QByteArray text = headers.value("content-length").trimmed();
                bool ok = text.isEmpty();
                const qint64 length = ok ? 0 : text.toLongLong(&ok);
                if (!ok || length < 0 || length > std::numeric_limits<qint64>::max() - offset) {
                    bad_length = text;
                    return true;  // stopped at the first chunk; the partial file stays as it was
                }
                total = offset + length;
            }
            log(QCoreApplication::translate("Downloader", "📍 断点续传: %1 MB / %2 MB").arg(mebibytes(offset), mebibytes(total)));
            if (hash && !hash->add_file(part_path)) write_error = QCoreApplication::translate("Downloader", "无法读取未完成的文件 %1").arg(QDir::toNativeSeparators(part_path));
        } else {
            return false;  // 401 and the rest: the body is read as an answer, not a file
        }
        if (!part.open(offset > 0 ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate))) {
            write_error = part.errorString();
        }
        return true;
    };
    sink.on_data = [&](const char* data, qint64 size) {
        if (!restart.isEmpty() || bad_length || !write_error.isEmpty()) return false;
        if (stop_requested(context_.cancel)) return false;  // cancelled: after this chunk, not in it
        if (part.write(data, size) != size) {
            write_error = part.errorString();
            return false;
        }
        if (hash) hash->add(data, size);
        const qint64 start = offset;
        offset += size;
        if (total > 0) {
            for (qint64 at = start + step; at < offset; at += step) log_progress(at, total);
            log_progress(offset, total);
        }
        report_progress(offset);
        return true;
    };

    const HttpResponse response = http_request(request, &sink);
    if (part.isOpen()) {
        part.close();
        if (write_error.isEmpty() && part.error() != QFileDevice::NoError) write_error = part.errorString();
    }
    // Cancelled: the partial file and its validator stay for the next press to resume.
    if (stop_requested(context_.cancel)) return Fetched::Cancelled;

    if (!response.head_received) {
        log(QCoreApplication::translate("Downloader", "❌ 下载异常: %1").arg(response.error));
        return Fetched::Failed;
    }
    if (bad_length) {
        log(QCoreApplication::translate("Downloader", "❌ 下载失败: 服务器声明的长度无效 (Content-Length: %1)").arg(QString::fromLatin1(*bad_length)));
        return Fetched::Failed;
    }
    if (!restart.isEmpty()) {
        drop_partial(part_path);
        if (!allow_restart) {
            log(QCoreApplication::translate("Downloader", "❌ 下载失败: 服务器续传的位置不正确"));
            return Fetched::Failed;
        }
        log(restart);
        return fetch(url, local_path, false, sha256, actual);
    }
    const int status = response.status;
    if (status == 401) {
        log(QCoreApplication::translate("Downloader", "❌ 下载失败 - 认证失败: %1").arg(auth_error_text(response.body)));
        return Fetched::Failed;
    }
    // The bytes are whole: they must be what was published before they become the file.
    auto checked = [&]() {
        if (!hash) return true;
        const QByteArray result = hash->finish();
        if (actual) *actual = result;
        if (result == *sha256) return true;
        log(QCoreApplication::translate("Downloader", "❌ SHA-256 不符: %1 (发布 %2, 下载 %3)").arg(name, QString::fromLatin1(*sha256), QString::fromLatin1(result)));
        drop_partial(part_path);
        return false;
    };
    auto finish = [&]() {
        QString error;
        if (!replace_file(part_path, local_path, &error)) {
            QFile::remove(local_path);
            if (!replace_file(part_path, local_path, &error)) {
                log(QCoreApplication::translate("Downloader", "❌ 下载异常: %1").arg(error));
                failed_locally_ = true;
                return Fetched::Failed;
            }
        }
        QFile::remove(validator_path(part_path));
        if (sha256) log(QCoreApplication::translate("Downloader", "🔒 SHA-256 校验通过: %1").arg(name));
        log(QCoreApplication::translate("Downloader", "✅ 文件下载完成: %1").arg(name));
        return Fetched::Done;
    };
    if (status == 416) {
        // The partial file may already be whole: the server says how long the file is.
        const ContentRange range = parse_content_range(response.header("Content-Range"));
        const qint64 have = QFileInfo(part_path).size();
        if (range.total > 0 && range.total == have) {
            if (hash && !hash->add_file(part_path)) {
                failed_locally_ = true;
                return Fetched::Failed;
            }
            if (!checked()) return Fetched::ChecksumMismatch;
            if (finish() == Fetched::Done) return Fetched::Done;
        }
        log(QCoreApplication::translate("Downloader", "❌ 下载失败: HTTP 416"));
        drop_partial(part_path);  // stale: the next attempt starts afresh
        return Fetched::Failed;
    }
    if (status != 200 && status != 206) {
        log(QCoreApplication::translate("Downloader", "❌ 下载失败: HTTP %1").arg(status));
        return Fetched::Failed;
    }
    if (!write_error.isEmpty()) {
        log(QCoreApplication::translate("Downloader", "❌ 下载异常: %1").arg(write_error));
        failed_locally_ = true;
        return Fetched::Failed;
    }
    // A body that stopped early: the partial file stays for the next attempt to resume. Other
    // failures (a time-out while waiting for data) are reported as such below.
    if (total > 0 && offset < total && (response.transport_ok || response.body_cut)) {
        log(QCoreApplication::translate("Downloader", "❌ 下载中断: %1 (%2/%3)").arg(name, QString::number(offset), QString::number(total)));
        return Fetched::Failed;
    }
    if (!response.transport_ok) {
        log(QCoreApplication::translate("Downloader", "❌ 下载异常: %1").arg(response.error));
        return Fetched::Failed;
    }
    if (!QFileInfo::exists(part_path)) {
        // An empty body creates no chunk; it still is the whole file.
        QFile empty(part_path);
        empty.open(QIODevice::WriteOnly);
    }
    if (!checked()) return Fetched::ChecksumMismatch;
    return finish();
}

bool Downloader::replace_file(const QString& from, const QString& to, QString* error) {
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    if (error) *error = QCoreApplication::translate("Downloader", "无法移动文件 (错误码 %1)").arg(GetLastError());
    return false;
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

}  // namespace quillfern
