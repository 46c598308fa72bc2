#include "catalogue/catalogue_client.h"

#include "catalogue/http_client.h"
#include "common/front_end.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>

namespace quillfern {
namespace {

HttpResponse get(const CatalogueConnection& connection, const QString& url) {
    HttpRequest request;
    request.url = url;
    request.api_key = connection.api_key;
    // Taken from the connection's base address and not from url, which some callers pass in
    // separately, so the key stays tied to the configured server.
    request.key_origin = origin_of(connection.base_url);
    request.timeout_ms = connection.timeout_ms;
    request.cancel = connection.cancel;
    return http_request(request);
}

QString status_text(int status) { return QCoreApplication::translate("CatalogueClient", "服务器响应错误: %1").arg(status); }

QString auth_detail(const QByteArray& body) {
    // On the command line there is no settings page at hand, so the hint names the environment
    // variable first.
    if (front_end().command_line) {
        return QCoreApplication::translate("CatalogueClient", "认证失败: %1\n\n请用环境变量 QUILLFERN_API_KEY 给出有效的 API Key，或在窗口的设置中更新它。")
            .arg(auth_error_text(body));
    }
    return QCoreApplication::translate("CatalogueClient", "认证失败: %1\n\n请在设置中更新有效的 API Key。").arg(auth_error_text(body));
}

// The address a request went to, as the user may see it: a password in it is left out.
QString shown_address(const QString& url) {
    return QUrl(url).toDisplayString(QUrl::RemovePassword);
}

// "地址: URL" on a line of its own; nothing without an address.
QString address_line(const QString& url) {
    return url.isEmpty() ? QString() : u'\n' + QCoreApplication::translate("CatalogueClient", "地址: %1").arg(shown_address(url));
}

QString transport_text(const QString& detail, const QString& url) {
    return QCoreApplication::translate("CatalogueClient", "无法连接到服务器: %1%2\n\n请检查服务器地址配置或网络连接。").arg(detail, address_line(url));
}

QString not_json_text(const QByteArray& body, const QString& reason) {
    // At most 40 bytes are quoted, with line breaks and runs of spaces collapsed, so that a whole
    // HTML error page can't flood the message.
    const QByteArray start = body.left(40).simplified();
    return QCoreApplication::translate("CatalogueClient", "服务器返回的数据%1（开头: %2）").arg(reason, QString::fromUtf8(start));
}

// A body that holds no document: a page that is no JSON (a proxy's, a wrong address) is told as
// a failure to reach the catalogue; one refused for its nesting came from a server that answers,
// and the user is told what it sent.
QString unreadable_body_text(const QByteArray& body, const QString& reason, bool too_deep, const QString& url) {
    if (!too_deep) return transport_text(not_json_text(body, reason), url);
    return QCoreApplication::translate("CatalogueClient", "服务器的回答无法读取: %1%2\n\n服务器可以连接，但它返回的不是可用的目录数据，请联系服务器管理员。")
        .arg(not_json_text(body, reason), address_line(url));
}

}  // namespace

QString apps_url(const QString& base) { return base + QStringLiteral("/api/apps"); }

QString versions_url(const QString& base, const QString& app_id, int page, int page_size) {
    // One arg() call: a "%2" inside the id must not take the page number.
    return base + QStringLiteral("/api/apps/%1/versions?page=%2&page_size=%3")
                      .arg(app_id, QString::number(page), QString::number(page_size));
}

QString version_info_url(const QString& base, const QString& version_id) {
    return base + QStringLiteral("/api/versions/%1/info").arg(version_id);
}

QString package_url(const QString& base, const QString& version_id, const QString& kind) {
    return base + QStringLiteral("/api/versions/%1/files/%2/download").arg(version_id, kind);
}

QString auth_error_text(const QByteArray& body) {
    // A body that isn't JSON, isn't an object or has no usable error member ends at the default
    // text below.
    const std::optional<json> document = parse_json(body);
    if (document && document->is_object()) {
        const auto it = document->find("error");
        if (it != document->end() && !is_empty_value(*it)) return text_form(*it);
    }
    return QCoreApplication::translate("CatalogueClient", "API Key 无效或已过期");
}

CatalogueBody fetch_app_list_body(const CatalogueConnection& connection, const QString& url) {
    HttpResponse response = get(connection, url);
    if (response.cancelled) return {false, {}, response.error, true};
    if (!response.transport_ok) return {false, {}, transport_text(response.error, url)};
    if (response.status == 401) return {false, {}, auth_detail(response.body)};
    if (response.status == 200) return {true, std::move(response.body), {}};
    return {false, {}, QCoreApplication::translate("CatalogueClient", "配置加载失败: %1").arg(status_text(response.status))};
}

CatalogueResult read_app_list(const QByteArray& body, const QString& url) {
    QString reason;
    bool too_deep = false;
    std::optional<json> document = parse_json(body, &reason, &too_deep);
    if (!document) return {false, {}, unreadable_body_text(body, reason, too_deep, url)};
    return {true, std::move(*document), {}};
}

CatalogueResult fetch_app_list(const CatalogueConnection& connection, const QString& url) {
    CatalogueBody answer = fetch_app_list_body(connection, url);
    if (!answer.ok) return {false, {}, answer.message, answer.cancelled};
    return read_app_list(answer.body, url);
}

VersionsPageResult fetch_versions_page(const CatalogueConnection& connection, const QString& url, int page_number) {
    VersionsPageResult result;
    result.page_number = page_number;
    const HttpResponse response = get(connection, url);
    if (response.cancelled) {
        result.cancelled = true;
        result.message = response.error;
    } else if (!response.transport_ok) {
        result.message = QCoreApplication::translate("CatalogueClient", "无法连接到服务器: %1%2").arg(response.error, address_line(url));
    } else if (response.status == 401) {
        result.message = QCoreApplication::translate("CatalogueClient", "版本加载失败: %1").arg(auth_detail(response.body));
    } else if (response.status == 200) {
        QString reason;
        bool too_deep = false;
        const std::optional<json> document = parse_json(response.body, &reason, &too_deep);
        if (!document) {
            result.message = too_deep ? QCoreApplication::translate("CatalogueClient", "版本加载失败: %1").arg(not_json_text(response.body, reason))
                                      : QCoreApplication::translate("CatalogueClient", "无法连接到服务器: %1").arg(not_json_text(response.body, reason));
        } else if (std::optional<VersionsPage> page = read_versions_page(*document)) {
            result.ok = true;
            result.page = std::move(*page);
        } else {
            result.message = QCoreApplication::translate("CatalogueClient", "版本加载失败: 服务器返回的版本数据不是 JSON 对象");
        }
    } else {
        result.message = QCoreApplication::translate("CatalogueClient", "版本加载失败: %1").arg(status_text(response.status));
    }
    return result;
}

namespace {

// get_version_info_by_id from step 2 on, for the id as a decimal integer.
std::optional<json> fetch_info(const CatalogueConnection& connection, const std::optional<QString>& id,
                               const std::function<void(const QString&)>& log) {
    if (!id) return std::nullopt;
    const QString url = version_info_url(connection.base_url, *id);
    log(QCoreApplication::translate("CatalogueClient", "🌐 获取版本信息: %1").arg(url_for_log(url)));
    const HttpResponse response = get(connection, url);
    if (!response.transport_ok) return std::nullopt;
    if (response.status == 401) {
        log(QCoreApplication::translate("CatalogueClient", "❌ 认证失败: %1").arg(auth_error_text(response.body)));
        return std::nullopt;
    }
    if (response.status != 200) {
        log(QCoreApplication::translate("CatalogueClient", "❌ 版本信息获取失败: HTTP %1").arg(response.status));
        return std::nullopt;
    }
    std::optional<json> document = parse_json(response.body);
    if (!document) return std::nullopt;  // like any other transport failure: silent
    if (!document->is_object()) return std::nullopt;
    // Digits beyond 64 bits stay text rather than becoming a rounded float.
    (*document)["id"] = parse_json(id->toUtf8()).value_or(json(id->toStdString()));
    return document;
}

}  // namespace

std::optional<json> fetch_version_info(const CatalogueConnection& connection, const json& version_id,
                                       const std::function<void(const QString&)>& log) {
    return fetch_info(connection, integer_id(version_id), log);
}

std::optional<CatalogueVersion> fetch_version_details(const CatalogueConnection& connection, const CatalogueVersion& version,
                                                      const std::function<void(const QString&)>& log) {
    const std::optional<json> document = fetch_info(connection, version.info_id, log);
    if (!document) return std::nullopt;
    return read_version(*document);
}

}  // namespace quillfern
