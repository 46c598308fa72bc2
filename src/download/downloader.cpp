// A version's two packages: their names and folder checked, the published checksums gathered,
// each package found complete on disk or fetched.
#include "download/downloader.h"

#include "catalogue/catalogue_client.h"
#include "catalogue/http_client.h"
#include "common/file_names.h"
#include "download/sha256_stream.h"
#include "install/job_lock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace quillfern {
namespace {

// A checksum in groups of 16 digits, so a dialog can wrap it; the log line keeps it whole.
QString grouped_hex(const QByteArray& hex) {
    QStringList groups;
    for (qsizetype i = 0; i < hex.size(); i += 16) groups.append(QString::fromLatin1(hex.mid(i, 16)));
    return groups.join(u' ');
}

}  // namespace

PackageHashes package_hashes(const PublishedHashes& page, const std::optional<PublishedHashes>& info) {
    if (!info) return {page.hap, page.hsp, page.malformed, {}};
    const PublishedHashes& details = *info;
    PackageHashes hashes;
    const struct {
        const char* kind;
        std::optional<QByteArray> PublishedHashes::*published;
        std::optional<QByteArray> PackageHashes::*chosen;
    } kinds[] = {{"hap", &PublishedHashes::hap, &PackageHashes::hap}, {"hsp", &PublishedHashes::hsp, &PackageHashes::hsp}};
    for (const auto& k : kinds) {
        const QString kind = QString::fromLatin1(k.kind);
        const std::optional<QByteArray>& listed = page.*k.published;
        const std::optional<QByteArray>& described = details.*k.published;
        hashes.*k.chosen = listed ? listed : described;
        if (listed && described && *listed != *described) hashes.conflicts.push_back({kind, *listed, *described});
        if (!(hashes.*k.chosen) && (page.malformed.contains(kind) || details.malformed.contains(kind))) hashes.malformed.append(kind);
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

std::optional<QString> Downloader::app_download_dir(const CatalogueVersion& version, QString* problem) const {
    const QString& app_id = context_.app_id;
    const QString& version_id = version.id;
    // The app's folder lies beside the job lock, which an app of the lock's name would collide with.
    QString app_problem = file_name_problem(app_id);
    if (app_problem.isEmpty() && names_job_lock_file(app_id)) app_problem = QCoreApplication::translate("Downloader", "与下载目录中的任务锁文件同名");
    const QString version_problem = file_name_problem(version_id);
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

bool Downloader::download_version_files(const CatalogueVersion& version) {
    auto content_fault = [this] {
        failed_on_content_ = true;
        return false;
    };
    if (version.files_refused) {
        log(version.files_refused->log_line);
        error_dialog(version.files_refused->message);
        return content_fault();
    }
    const QString& hap = version.files.hap;
    const QString& hsp = version.files.hsp;
    // Both would go to one path: each download would replace the other, and the install fails.
    if (same_file_name(hap, hsp)) {
        log(QCoreApplication::translate("Downloader", "❌ HAP 和 HSP 文件名相同: %1").arg(hap));
        error_dialog(QCoreApplication::translate("Downloader", "版本信息无效：HAP 和 HSP 文件名相同（%1），无法分别保存。").arg(hap));
        return content_fault();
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
            return content_fault();
        }
    }
    // The ids become directory names: one that could lead elsewhere is refused before any request.
    QString id_problem;
    const std::optional<QString> dir = app_download_dir(version, &id_problem);
    if (!dir) {
        const QString ids = QCoreApplication::translate("Downloader", "应用ID=%1, 版本ID=%2").arg(context_.app_id, version.id);
        log(QCoreApplication::translate("Downloader", "❌ 版本信息无效，ID 不能用作下载目录名: %1（%2）").arg(ids, id_problem));
        error_dialog(QCoreApplication::translate("Downloader", "版本信息无效：%1。\n\n%2").arg(id_problem, ids));
        return content_fault();
    }
    // The checksums may be published in the version's info too: the caller's copy, else asked for.
    std::optional<CatalogueVersion> details = context_.version_details;
    if (!details && version.info_id) {
        const CatalogueConnection connection{context_.base_url, context_.api_key, context_.probe_timeout_ms, context_.cancel};
        details = fetch_version_details(connection, version, [this](const QString& line) { log(line); });
        if (stop_requested(context_.cancel)) {
            cancelled_ = true;
            return false;
        }
    }
    const PackageHashes hashes = package_hashes(version.sha256, details ? std::optional(details->sha256) : std::nullopt);
    if (!hashes.conflicts.empty()) {
        const PackageHashes::Conflict& first = hashes.conflicts.front();
        for (const PackageHashes::Conflict& conflict : hashes.conflicts) {
            log(QCoreApplication::translate("Downloader", "❌ 版本列表与版本详情发布的 SHA-256 不一致: %1").arg(conflict.kind == u"hap" ? hap : hsp));
        }
        error_dialog(QCoreApplication::translate("Downloader", "版本信息无效：版本列表与版本详情发布的 SHA-256 不一致（%1）。\n\n版本列表：\n%2\n版本详情：\n%3\n\n"
                                                               "没有下载任何内容。请联系发布者确认这个版本的安装包。")
                         .arg(first.kind == u"hap" ? hap : hsp, grouped_hex(first.page), grouped_hex(first.info)));
        return content_fault();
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
    const QString& version_id = version.id;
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
                return content_fault();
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

}  // namespace quillfern
