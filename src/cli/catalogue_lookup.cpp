#include "cli/catalogue_lookup.h"

#include "catalogue/http_client.h"
#include "catalogue/version_pager.h"
#include "cli/app_list_json.h"
#include "cli/console_log.h"

#include <QtCore/QCoreApplication>

namespace quillfern::cli {
CatalogueLookup::CatalogueLookup(CommandContext& ctx, CatalogueConnection connection) : ctx_(ctx), connection_(std::move(connection)) {}

// The app list's apps; nothing after reporting the catalogue's failure. `pass_through`: a
// pipe's `apps --json` written straight from the answer, and nothing returned then either.
std::optional<json> CatalogueLookup::fetch_apps(int& exit, bool pass_through) {
    const QString url = apps_url(connection_.base_url);
    ctx_.log().log(QCoreApplication::translate("Cli", "🌐 获取应用列表: %1").arg(url_for_log(url)));
    CatalogueBody answer = fetch_app_list_body(connection_, url);
    if (answer.cancelled) {
        exit = ctx_.interrupted();
        return std::nullopt;
    }
    if (answer.ok && pass_through) {
        const AppListJson list(answer.body);
        if (list.usable()) {
            ctx_.log().log(QCoreApplication::translate("Cli", "📱 已从服务器加载 %1 个应用").arg(QString::number(list.size())));
            list.write(stdout);
            return std::nullopt;  // done, and `exit` stays kExitOk
        }
    }
    CatalogueResult result = answer.ok ? read_app_list(answer.body, url) : CatalogueResult{false, {}, answer.message};
    if (!result.ok) {
        ctx_.log().log(QCoreApplication::translate("Cli", "❌ 服务器连接失败: %1").arg(result.message));
        exit = ctx_.fail(kExitCatalogue, result.message);
        return std::nullopt;
    }
    json& document = result.document;
    if (!document.is_object() || !document.contains("apps") || !document.at("apps").is_array()) {
        exit = ctx_.fail(kExitCatalogue, QCoreApplication::translate("Cli", "配置加载失败: 'apps'"));
        return std::nullopt;
    }
    ctx_.log().log(QCoreApplication::translate("Cli", "📱 已从服务器加载 %1 个应用").arg(QString::number(document.at("apps").size())));
    return std::move(document.at("apps"));
}

std::optional<json> CatalogueLookup::find_app(const QString& app_id, int& exit) {
    const std::optional<json> apps = fetch_apps(exit);
    if (!apps) return std::nullopt;
    for (const json& app : *apps) {
        if (has_member(app, "id") && text_form(app.at("id")) == app_id) return app;
    }
    exit = ctx_.fail(kExitCatalogue, QCoreApplication::translate("Cli", "目录中没有 ID 为 %1 的应用").arg(app_id));
    return std::nullopt;
}

std::optional<VersionsPageResult> CatalogueLookup::fetch_page(const QString& app_id, int page, int& exit) {
    ctx_.log().log(QCoreApplication::translate("Cli", "🌐 正在加载第 %1 页版本列表").arg(page));
    const VersionsPageResult result =
        fetch_versions_page(connection_, versions_url(connection_.base_url, app_id, page, VersionPager::kPageSize), page);
    if (result.cancelled) {
        exit = ctx_.interrupted();
        return std::nullopt;
    }
    if (!result.ok) {
        ctx_.log().log(QCoreApplication::translate("Cli", "❌ 版本加载失败: %1").arg(result.message));
        exit = ctx_.fail(kExitCatalogue, result.message);
        return std::nullopt;
    }
    loaded_ += static_cast<int>(result.page.versions.size());
    ctx_.log().log(QCoreApplication::translate("Cli", "📦 已加载第 %1 页，共 %2 个版本 (总计 %3/%4)")
                 .arg(QString::number(page), QString::number(result.page.versions.size()), QString::number(loaded_),
                      text_form(result.page.total)));
    return result;
}

// The page entry of a version (the install works from it): the given id, or the first version.
std::optional<json> CatalogueLookup::find_version(const QString& app_id, const QString& version_id, int& exit) {
    for (int page = 1; page <= kMaxPages; ++page) {
        const std::optional<VersionsPageResult> result = fetch_page(app_id, page, exit);
        if (!result) return std::nullopt;
        for (const json& entry : result->page.versions) {
            if (!entry.is_object() || !has_member(entry, "id")) continue;
            if (version_id.isEmpty() || text_form(entry.at("id")) == version_id) return entry;
        }
        if (!result->page.has_more || version_id.isEmpty()) break;
    }
    exit = ctx_.fail(kExitCatalogue, version_id.isEmpty() ? QCoreApplication::translate("Cli", "应用 %1 没有任何版本").arg(app_id)
                                                     : QCoreApplication::translate("Cli", "应用 %1 没有 ID 为 %2 的版本").arg(app_id, version_id));
    return std::nullopt;
}

std::optional<QString> bundle_of(CommandContext& ctx, const QString& app_id, int& exit, json* app, std::optional<CatalogueConnection>* connection_out) {
    const std::optional<CatalogueConnection> connection = ctx.catalogue();
    if (!connection) {
        exit = ctx.no_catalogue();
        return std::nullopt;
    }
    if (connection_out) *connection_out = connection;
    CatalogueLookup lookup(ctx, *connection);
    const std::optional<json> found = lookup.find_app(app_id, exit);
    if (!found) return std::nullopt;
    if (app) *app = *found;
    const QString bundle = member_text(*found, "bundle_name");
    if (bundle.isEmpty()) {
        exit = ctx.fail(kExitCatalogue, QStringLiteral("the catalogue gives app %1 no bundle_name").arg(app_id));
        return std::nullopt;
    }
    return bundle;
}

std::optional<AppOnDevice> app_on_one_device(CommandContext& ctx, int& exit) {
    const Invocation& in = ctx.invocation();
    QString bundle = in.bundle;
    if (bundle.isEmpty()) {
        const std::optional<QString> found = bundle_of(ctx, in.arguments.value(0), exit);
        if (!found) return std::nullopt;
        bundle = *found;
    }
    if (const std::optional<int> failed = ctx.prepare_hdc()) {
        exit = *failed;
        return std::nullopt;
    }
    const std::optional<std::vector<DeviceRef>> targets = ctx.target_devices(false, exit);
    if (!targets) return std::nullopt;
    return AppOnDevice{bundle, targets->front()};
}

}  // namespace quillfern::cli
