#include "download/downloader.h"

#include "catalogue/catalogue_client.h"
#include "catalogue/http_client.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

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

QString kind_of(const json& value) {
    switch (value.type()) {
        case json::value_t::array: return QStringLiteral("array");
        case json::value_t::string: return QStringLiteral("string");
        case json::value_t::boolean: return QStringLiteral("boolean");
        case json::value_t::null: return QStringLiteral("null");
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return QStringLiteral("number");
        default: return QStringLiteral("object");
    }
}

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

// Whether two file names name one file in a folder: the usual file systems of Windows and macOS
// ignore letter case.
bool same_file_name(const QString& a, const QString& b) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

}  // namespace

QString mebibytes(qint64 bytes) { return QString::number(bytes / 1024.0 / 1024.0, 'f', 2); }

Downloader::Downloader(DownloadContext context) : context_(std::move(context)) {}

void Downloader::log(const QString& line) const {
    if (context_.log) context_.log(line);
}

void Downloader::error_dialog(const QString& message) const {
    if (context_.show_error) context_.show_error(QStringLiteral("错误"), message);
}

bool Downloader::is_plain_name(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

std::optional<QString> Downloader::app_download_dir(const json& version_info) const {
    const QString app_id = member_text(context_.app, "id");
    const QString version_id = member_text(version_info, "id");
    if (!is_plain_name(app_id) || !is_plain_name(version_id)) return std::nullopt;
    return QDir(QDir(context_.download_dir).filePath(app_id)).filePath(version_id);
}

bool Downloader::download_version_files(const json& version_info) {
    const json files = has_member(version_info, "files") ? version_info.at("files") : json::object();
    if (!files.is_object()) {
        const QString kind = kind_of(files);
        log(QStringLiteral("❌ 文件信息格式错误: 期望字典，实际收到 %1").arg(kind));
        error_dialog(QStringLiteral("文件信息格式错误: %1").arg(kind));
        return false;
    }
    auto name_of = [&](const char* member) {
        return has_member(files, member) && files.at(member).is_string() ? text_form(files.at(member)) : QString();
    };
    const QString hap = name_of("hap");
    const QString hsp = name_of("hsp");
    if (!is_plain_name(hap) || !is_plain_name(hsp)) {
        log(QStringLiteral("❌ 版本信息中缺少文件信息"));
        error_dialog(QStringLiteral("版本信息中缺少文件信息"));
        return false;
    }
    // Both would go to one path: each download would replace the other, and the install fails.
    if (same_file_name(hap, hsp)) {
        log(QStringLiteral("❌ HAP 和 HSP 文件名相同: %1").arg(hap));
        error_dialog(QStringLiteral("版本信息无效：HAP 和 HSP 文件名相同（%1），无法分别保存。").arg(hap));
        return false;
    }
    // The ids become directory names: one that could lead elsewhere is refused before any request.
    const std::optional<QString> dir = app_download_dir(version_info);
    if (!dir) {
        const QString ids = QStringLiteral("应用ID=%1, 版本ID=%2").arg(member_text(context_.app, "id"), member_text(version_info, "id"));
        log(QStringLiteral("❌ 版本信息无效，ID 不能用作下载目录名: %1").arg(ids));
        error_dialog(QStringLiteral("版本信息无效：应用ID或版本ID不能用作下载目录名。\n\n%1").arg(ids));
        return false;
    }
    if (!QFileInfo(*dir).isDir()) {
        if (!QDir().mkpath(*dir)) {
            const QString error = QStringLiteral("无法创建目录 %1").arg(*dir);
            log(QStringLiteral("❌ 文件下载失败: %1").arg(error));
            error_dialog(QStringLiteral("文件下载失败: %1").arg(error));
            return false;
        }
        log(QStringLiteral("📁 创建应用下载目录: %1").arg(*dir));
    }
    const QString version_id = member_text(version_info, "id");
    const struct {
        const char* kind;
        const char* label;
        QString name;
    } packages[] = {{"hap", "HAP", hap}, {"hsp", "HSP", hsp}};
    for (const auto& package : packages) {
        const QString url = package_url(context_.base_url, version_id, QString::fromLatin1(package.kind));
        const QString local = QDir(*dir).filePath(package.name);
        if (_is_local_file_complete(url, local)) {
            log(QStringLiteral("✅ %1文件已存在: %2").arg(QLatin1String(package.label), package.name));
            continue;
        }
        log(QStringLiteral("📥 下载%1文件: %2").arg(QLatin1String(package.label), package.name));
        if (!download_file(url, local)) return false;
    }
    return true;
}

bool Downloader::_is_local_file_complete(const QString& url, const QString& local_path) {
    const QFileInfo file(local_path);
    if (!file.exists()) return false;
    // The size probe carries no header of the program, the API key included.
    HttpRequest request;
    request.method = "HEAD";
    request.url = url;
    request.timeout_ms = context_.probe_timeout_ms;
    const HttpResponse response = http_request(request);
    qint64 expected = 0;
    if (response.transport_ok && (response.status == 200 || response.status == 206)) {
        expected = response.header("Content-Length").trimmed().toLongLong();
    }
    if (expected <= 0) return true;
    if (file.size() == expected) return true;
    QFile::remove(local_path);
    return false;
}

bool Downloader::download_file(const QString& url, const QString& local_path) { return fetch(url, local_path, true); }

bool Downloader::fetch(const QString& url, const QString& local_path, bool allow_restart) {
    const QString part_path = local_path + QStringLiteral(".part");
    const QString name = QFileInfo(local_path).fileName();
    qint64 offset = QFileInfo(part_path).isFile() ? QFileInfo(part_path).size() : 0;
    if (offset > 0) log(QStringLiteral("📍 发现未完成的下载，已下载: %1 MB").arg(mebibytes(offset)));

    HttpRequest request;
    request.url = url;
    request.api_key = context_.api_key;
    request.key_origin = origin_of(context_.base_url);
    request.timeout_ms = context_.transfer_timeout_ms;
    if (offset > 0) request.headers.append({"Range", "bytes=" + QByteArray::number(offset) + "-"});

    QFile part(part_path);
    qint64 total = 0;
    QString write_error;
    bool restart = false;  // a 206 that does not start where we asked
    std::optional<QByteArray> bad_length;  // a 206 length that gives no total the file can have
    HttpBodySink sink;
    sink.chunk_size = context_.chunk_size;
    sink.stream_body = [&](int status, const QHash<QByteArray, QByteArray>& headers) {
        if (status == 200) {
            if (offset > 0) {
                log(QStringLiteral("⚠️ 服务器不支持断点续传，重新开始下载"));
                offset = 0;
                QFile::remove(part_path);
            }
            total = headers.value("content-length").trimmed().toLongLong();
        } else if (status == 206) {
            const ContentRange range = parse_content_range(headers.value("content-range"));
            if (range.start != offset) {
                restart = true;  // appending this would corrupt the file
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
            log(QStringLiteral("📍 断点续传: %1 MB / %2 MB").arg(mebibytes(offset), mebibytes(total)));
        } else {
            return false;  // 401 and the rest: the body is read as an answer, not a file
        }
        if (!part.open(offset > 0 ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate))) {
            write_error = part.errorString();
        }
        return true;
    };
    sink.on_data = [&](const char* data, qint64 size) {
        if (restart || bad_length || !write_error.isEmpty()) return false;
        if (part.write(data, size) != size) {
            write_error = part.errorString();
            return false;
        }
        offset += size;
        if (total > 0) log(QStringLiteral("📊 下载进度: %1%").arg(offset * 100.0 / total, 0, 'f', 1));
        return true;
    };

    const HttpResponse response = http_request(request, &sink);
    if (part.isOpen()) {
        part.close();
        if (write_error.isEmpty() && part.error() != QFileDevice::NoError) write_error = part.errorString();
    }

    if (!response.head_received) {
        log(QStringLiteral("❌ 下载异常: %1").arg(response.error));
        return false;
    }
    if (bad_length) {
        log(QStringLiteral("❌ 下载失败: 服务器声明的长度无效 (Content-Length: %1)").arg(QString::fromLatin1(*bad_length)));
        return false;
    }
    if (restart) {
        QFile::remove(part_path);
        if (!allow_restart) {
            log(QStringLiteral("❌ 下载失败: 服务器续传的位置不正确"));
            return false;
        }
        log(QStringLiteral("⚠️ 服务器续传的位置与请求不符，丢弃未完成的部分并重新下载"));
        return fetch(url, local_path, false);
    }
    const int status = response.status;
    if (status == 401) {
        log(QStringLiteral("❌ 下载失败 - 认证失败: %1").arg(auth_error_text(response.body)));
        return false;
    }
    if (status == 416) {
        // The partial file may already be whole: the server says how long the file is.
        const ContentRange range = parse_content_range(response.header("Content-Range"));
        const qint64 have = QFileInfo(part_path).size();
        QString error;
        if (range.total > 0 && range.total == have && replace_file(part_path, local_path, &error)) {
            log(QStringLiteral("✅ 文件下载完成: %1").arg(name));
            return true;
        }
        log(QStringLiteral("❌ 下载失败: HTTP 416"));
        QFile::remove(part_path);  // stale: the next attempt starts afresh
        return false;
    }
    if (status != 200 && status != 206) {
        log(QStringLiteral("❌ 下载失败: HTTP %1").arg(status));
        return false;
    }
    if (!write_error.isEmpty()) {
        log(QStringLiteral("❌ 下载异常: %1").arg(write_error));
        return false;
    }
    // A body that stopped early: the partial file stays for the next attempt to resume. Other
    // failures (a time-out while waiting for data) are reported as such below.
    if (total > 0 && offset < total && (response.transport_ok || response.body_cut)) {
        log(QStringLiteral("❌ 下载中断: %1 (%2/%3)").arg(name, QString::number(offset), QString::number(total)));
        return false;
    }
    if (!response.transport_ok) {
        log(QStringLiteral("❌ 下载异常: %1").arg(response.error));
        return false;
    }
    if (!QFileInfo::exists(part_path)) {
        // An empty body creates no chunk; it still is the whole file.
        QFile empty(part_path);
        empty.open(QIODevice::WriteOnly);
    }
    QString error;
    if (!replace_file(part_path, local_path, &error)) {
        QFile::remove(local_path);
        if (!replace_file(part_path, local_path, &error)) {
            log(QStringLiteral("❌ 下载异常: %1").arg(error));
            return false;
        }
    }
    log(QStringLiteral("✅ 文件下载完成: %1").arg(name));
    return true;
}

bool Downloader::replace_file(const QString& from, const QString& to, QString* error) {
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    if (error) *error = QStringLiteral("无法移动文件 (错误码 %1)").arg(GetLastError());
    return false;
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

}  // namespace quillfern
