#include "download/downloader.h"

#include "catalogue/catalogue_client.h"
#include "catalogue/http_client.h"
#include "download/sha256_stream.h"
#include "install/job_lock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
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

// A checksum in groups of 16 digits, so a dialog can wrap it; the log line keeps it whole.
QString grouped_hex(const QByteArray& hex) {
    QStringList groups;
    for (qsizetype i = 0; i < hex.size(); i += 16) groups.append(QString::fromLatin1(hex.mid(i, 16)));
    return groups.join(u' ');
}

// What a download reads at once at most.
constexpr qint64 kReadBlock = 256 * 1024;

void drop_partial(const QString& part_path) {
    QFile::remove(part_path);
    QFile::remove(Downloader::validator_path(part_path));
}

}  // namespace

PackageHashes package_hashes(const json& version_info) {
    PackageHashes hashes;
    if (!has_member(version_info, "sha256")) return hashes;
    const json& published = version_info.at("sha256");
    for (const char* kind : {"hap", "hsp"}) {
        if (!has_member(published, kind)) {
            if (!published.is_object()) hashes.malformed.append(QString::fromLatin1(kind));
            continue;
        }
        const json& value = published.at(kind);
        const QByteArray hex = value.is_string() ? QByteArray::fromStdString(value.get<std::string>()).trimmed().toLower() : QByteArray();
        const bool ok = hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                        });
        if (!ok) {
            hashes.malformed.append(QString::fromLatin1(kind));
            continue;
        }
        (qstrcmp(kind, "hap") == 0 ? hashes.hap : hashes.hsp) = hex;
    }
    return hashes;
}

PackageHashes package_hashes(const json& page_entry, const std::optional<json>& info) {
    PackageHashes page = package_hashes(page_entry);
    if (!info) return page;
    const PackageHashes details = package_hashes(*info);
    PackageHashes hashes;
    const struct {
        const char* kind;
        std::optional<QByteArray> PackageHashes::*member;
    } kinds[] = {{"hap", &PackageHashes::hap}, {"hsp", &PackageHashes::hsp}};
    for (const auto& k : kinds) {
        const QString kind = QString::fromLatin1(k.kind);
        const std::optional<QByteArray>& listed = page.*k.member;
        const std::optional<QByteArray>& described = details.*k.member;
        hashes.*k.member = listed ? listed : described;
        if (listed && described && *listed != *described) hashes.conflicts.push_back({kind, *listed, *described});
        if (!(hashes.*k.member) && (page.malformed.contains(kind) || details.malformed.contains(kind))) hashes.malformed.append(kind);
    }
    return hashes;
}

QString mebibytes(qint64 bytes) { return QString::number(bytes / 1024.0 / 1024.0, 'f', 2); }

Downloader::Downloader(DownloadContext context) : context_(std::move(context)) {}

void Downloader::log(const QString& line) const {
    if (context_.log) context_.log(line);
}

void Downloader::error_dialog(const QString& message) const {
    if (context_.show_error) context_.show_error(QCoreApplication::translate("Downloader", "错误"), message);
}

QString Downloader::name_problem(const QString& name) {
    if (name.isEmpty()) return QCoreApplication::translate("Downloader", "名称为空");
    if (name == u"." || name == u"..") return QCoreApplication::translate("Downloader", "指向当前目录或上级目录");
    if (name.contains(u'/') || name.contains(u'\\')) return QCoreApplication::translate("Downloader", "含有斜杠或反斜杠");
    // Qt takes ":x" for a resource path and Windows "C:x" for a drive; either way the name would
    // not stay in its folder. Windows also trims a final dot or blank, and keeps device names
    // (CON, NUL, COM1, ...) whatever extension follows. A catalogue serves every system.
    if (name.contains(u':')) return QCoreApplication::translate("Downloader", "含有冒号（Qt 会把它当作资源路径，Windows 会当作驱动器）");
    // Characters no Windows file name may hold; a control character is shown by its code.
    for (const QChar c : name) {
        if (c.unicode() >= 0x20 && !QStringView(u"<>\"|?*").contains(c)) continue;
        const QString shown = c.unicode() < 0x20 ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() : QString(c);
        return QCoreApplication::translate("Downloader", "含有 Windows 文件名不允许的字符“%1”").arg(shown);
    }
    if (name.endsWith(u'.') || name.endsWith(u' ')) return QCoreApplication::translate("Downloader", "以点或空格结尾（Windows 会去掉它们）");
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³]) *(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(name).hasMatch()) return QCoreApplication::translate("Downloader", "是 Windows 保留的设备名");
    return {};
}

std::optional<QString> Downloader::app_download_dir(const json& version_info, QString* problem) const {
    const QString app_id = member_text(context_.app, "id");
    const QString version_id = member_text(version_info, "id");
    // The app's folder lies beside the job lock, which an app of the lock's name would collide with.
    QString app_problem = name_problem(app_id);
    if (app_problem.isEmpty() && names_job_lock_file(app_id)) app_problem = QCoreApplication::translate("Downloader", "与下载目录中的任务锁文件同名");
    const QString version_problem = name_problem(version_id);
    if (app_problem.isEmpty() && version_problem.isEmpty()) {
        return QDir::toNativeSeparators(QDir(QDir(context_.download_dir).filePath(app_id)).filePath(version_id));
    }
    if (problem) {
        *problem = !app_problem.isEmpty()
                       ? QCoreApplication::translate("Downloader", "应用ID“%1”不能用作下载目录名：%2").arg(app_id, app_problem)
                       : QCoreApplication::translate("Downloader", "版本ID“%1”不能用作下载目录名：%2").arg(version_id, version_problem);
    }
    return std::nullopt;
}

bool Downloader::download_version_files(const json& version_info) {
    const json files = has_member(version_info, "files") ? version_info.at("files") : json::object();
    if (!files.is_object()) {
        const QString kind = kind_of(files);
        log(QCoreApplication::translate("Downloader", "❌ 文件信息格式错误: 期望字典，实际收到 %1").arg(kind));
        error_dialog(QCoreApplication::translate("Downloader", "文件信息格式错误: %1").arg(kind));
        return false;
    }
    auto name_of = [&](const char* member) {
        return has_member(files, member) && files.at(member).is_string() ? text_form(files.at(member)) : QString();
    };
    const QString hap = name_of("hap");
    const QString hsp = name_of("hsp");
    if (hap.isEmpty() || hsp.isEmpty()) {
        log(QCoreApplication::translate("Downloader", "❌ 版本信息中缺少文件信息"));
        error_dialog(QCoreApplication::translate("Downloader", "版本信息中缺少文件信息"));
        return false;
    }
    // A name is there but cannot be used: which one and why.
    for (const auto& [label, name] : {std::pair{"HAP", hap}, std::pair{"HSP", hsp}}) {
        const QString problem = name_problem(name);
        if (problem.isEmpty()) continue;
        const QString refused = QCoreApplication::translate("Downloader", "%1 文件名“%2”不能使用：%3").arg(QLatin1String(label), name, problem);
        log(QCoreApplication::translate("Downloader", "❌ 版本信息中缺少文件信息: %1").arg(refused));
        error_dialog(QCoreApplication::translate("Downloader", "版本信息中缺少文件信息\n\n%1").arg(refused));
        return false;
    }
    // Both would go to one path: each download would replace the other, and the install fails.
    if (same_file_name(hap, hsp)) {
        log(QCoreApplication::translate("Downloader", "❌ HAP 和 HSP 文件名相同: %1").arg(hap));
        error_dialog(QCoreApplication::translate("Downloader", "版本信息无效：HAP 和 HSP 文件名相同（%1），无法分别保存。").arg(hap));
        return false;
    }
    // One package's partial file (or its validator) would be the other's file: a later resume
    // would take one package for the unfinished rest of the other.
    auto own_files = [](const QString& name) {
        const QString part = name + QStringLiteral(".part");
        return QStringList{name, part, validator_path(part)};
    };
    for (const QString& a : own_files(hap)) {
        for (const QString& b : own_files(hsp)) {
            if (!same_file_name(a, b)) continue;
            log(QCoreApplication::translate("Downloader", "❌ HAP 和 HSP 文件名冲突: %1, %2").arg(hap, hsp));
            error_dialog(QCoreApplication::translate("Downloader", "版本信息无效：HAP 和 HSP 文件名冲突（%1 与 %2），其中一个是另一个下载时使用的临时文件名，无法分别保存。")
                             .arg(hap, hsp));
            return false;
        }
    }
    // The ids become directory names: one that could lead elsewhere is refused before any request.
    QString id_problem;
    const std::optional<QString> dir = app_download_dir(version_info, &id_problem);
    if (!dir) {
        const QString ids = QCoreApplication::translate("Downloader", "应用ID=%1, 版本ID=%2").arg(member_text(context_.app, "id"), member_text(version_info, "id"));
        log(QCoreApplication::translate("Downloader", "❌ 版本信息无效，ID 不能用作下载目录名: %1（%2）").arg(ids, id_problem));
        error_dialog(QCoreApplication::translate("Downloader", "版本信息无效：%1。\n\n%2").arg(id_problem, ids));
        return false;
    }
    // The checksums may be published in the version's info too: the caller's copy, else asked for.
    std::optional<json> details = context_.version_details;
    if (!details && has_member(version_info, "id")) {
        const CatalogueConnection connection{context_.base_url, context_.api_key, context_.probe_timeout_ms, context_.cancel};
        details = fetch_version_info(connection, version_info.at("id"), [this](const QString& line) { log(line); });
        if (stop_requested(context_.cancel)) {
            cancelled_ = true;
            return false;
        }
    }
    const PackageHashes hashes = package_hashes(version_info, details);
    if (!hashes.conflicts.empty()) {
        const PackageHashes::Conflict& first = hashes.conflicts.front();
        for (const PackageHashes::Conflict& conflict : hashes.conflicts) {
            log(QCoreApplication::translate("Downloader", "❌ 版本列表与版本详情发布的 SHA-256 不一致: %1").arg(conflict.kind == u"hap" ? hap : hsp));
        }
        error_dialog(QCoreApplication::translate("Downloader", "版本信息无效：版本列表与版本详情发布的 SHA-256 不一致（%1）。\n\n版本列表：\n%2\n版本详情：\n%3\n\n"
                                                               "没有下载任何内容。请联系发布者确认这个版本的安装包。")
                         .arg(first.kind == u"hap" ? hap : hsp, grouped_hex(first.page), grouped_hex(first.info)));
        return false;
    }
    if (!QFileInfo(*dir).isDir()) {
        if (!QDir().mkpath(*dir)) {
            const QString error = QCoreApplication::translate("Downloader", "无法创建目录 %1").arg(*dir);
            log(QCoreApplication::translate("Downloader", "❌ 文件下载失败: %1").arg(error));
            error_dialog(QCoreApplication::translate("Downloader", "文件下载失败: %1").arg(error));
            failed_locally_ = true;
            return false;
        }
        log(QCoreApplication::translate("Downloader", "📁 创建应用下载目录: %1").arg(*dir));
    }
    for (const QString& kind : hashes.malformed) {
        log(QCoreApplication::translate("Downloader", "⚠️ 版本信息中的 SHA-256 (%1) 格式无效，已忽略，不做校验").arg(kind));
    }
    const QString version_id = member_text(version_info, "id");
    const struct {
        const char* kind;
        const char* label;
        QString name;
        std::optional<QByteArray> sha256;
    } packages[] = {{"hap", "HAP", hap, hashes.hap}, {"hsp", "HSP", hsp, hashes.hsp}};
    if (context_.progress) {
        // Both sizes up front, so the progress covers the two packages as one.
        const qint64 hap_size = announced_size(package_url(context_.base_url, version_id, QStringLiteral("hap")), true);
        const qint64 hsp_size = announced_size(package_url(context_.base_url, version_id, QStringLiteral("hsp")), true);
        total_ = hap_size > 0 && hsp_size > 0 ? hap_size + hsp_size : 0;
        report_progress(0);
    }
    for (const auto& package : packages) {
        const QString url = package_url(context_.base_url, version_id, QString::fromLatin1(package.kind));
        const QString local = QDir(*dir).filePath(package.name);
        const QLatin1String label(package.label);
        if (_is_local_file_complete(url, local)) {
            // A file on disk is trusted only when it still has the published checksum.
            const QByteArray actual = package.sha256 ? sha256_of_file(local) : QByteArray();
            if (!package.sha256 || actual == *package.sha256) {
                log(QCoreApplication::translate("Downloader", "✅ %1文件已存在: %2").arg(label, package.name));
                done_before_ += QFileInfo(local).size();
                continue;
            }
            log(QCoreApplication::translate("Downloader", "⚠️ %1文件与发布的 SHA-256 不符，删除后重新下载: %2").arg(label, package.name));
            QFile::remove(local);
        }
        log(QCoreApplication::translate("Downloader", "📥 下载%1文件: %2").arg(label, package.name));
        QByteArray actual;
        Fetched fetched = fetch_file(url, local, package.sha256, &actual);
        if (fetched == Fetched::ChecksumMismatch) {
            log(QCoreApplication::translate("Downloader", "⚠️ %1文件与发布的 SHA-256 不符，重新下载一次: %2").arg(label, package.name));
            fetched = fetch_file(url, local, package.sha256, &actual);
            if (fetched == Fetched::ChecksumMismatch) {
                log(QCoreApplication::translate("Downloader", "❌ SHA-256 校验失败: %1").arg(package.name));
                error_dialog(QCoreApplication::translate("Downloader", "文件校验失败：%1\n\n发布的 SHA-256：\n%2\n下载得到的 SHA-256：\n%3\n\n"
                                                                       "文件已删除，没有安装任何内容。请联系发布者确认这个版本的安装包。")
                                 .arg(package.name, grouped_hex(*package.sha256), grouped_hex(actual)));
                return false;
            }
        }
        if (fetched != Fetched::Done) return false;
        done_before_ += QFileInfo(local).size();
    }
    return true;
}

qint64 Downloader::announced_size(const QString& url, bool keep) {
    // The size probe carries no header of the program, the API key included.
    HttpRequest request;
    request.method = "HEAD";
    request.url = url;
    request.timeout_ms = context_.probe_timeout_ms;
    request.cancel = context_.cancel;
    const HttpResponse response = http_request(request);
    qint64 size = 0;
    if (response.transport_ok && (response.status == 200 || response.status == 206)) {
        size = std::max<qint64>(0, response.header("Content-Length").trimmed().toLongLong());
    }
    if (keep) announced_.insert(url, size);
    return size;
}

void Downloader::log_progress(qint64 bytes, qint64 total) const {
    log(QCoreApplication::translate("Downloader", "📊 下载进度: %1%").arg(bytes * 100.0 / total, 0, 'f', 1));
}

void Downloader::report_progress(qint64 current_file_bytes) const {
    if (context_.progress) context_.progress(done_before_ + current_file_bytes, total_);
}

bool Downloader::_is_local_file_complete(const QString& url, const QString& local_path) {
    const QFileInfo file(local_path);
    if (!file.exists()) return false;
    // A size probed for the progress a moment ago serves once; any later check asks again.
    const qint64 expected = announced_.contains(url) ? announced_.take(url) : announced_size(url, false);
    if (expected <= 0) return true;
    if (file.size() == expected) return true;
    QFile::remove(local_path);
    return false;
}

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
