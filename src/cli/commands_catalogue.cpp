#include "cli/command_groups.h"

#include "catalogue/version_pager.h"
#include "cli/catalogue_lookup.h"
#include "cli/table.h"
#include "common/cancel.h"

#include <QtCore/QCoreApplication>

namespace quillfern::cli {

int apps(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const std::optional<CatalogueConnection> connection = ctx.catalogue();
    if (!connection) return ctx.no_catalogue();
    CatalogueLookup lookup(ctx, *connection);
    int exit = kExitOk;
    std::optional<json> apps = lookup.fetch_apps(exit, in.json && !is_terminal(stdout));
    if (!apps) return exit;
    if (in.json) {
        json document = json::object();
        document["apps"] = std::move(*apps);
        write_json(document);
        return kExitOk;
    }
    Table table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("BUNDLE")});
    for (const json& app : *apps) table.add({member_text(app, "id"), member_text(app, "name"), member_text(app, "bundle_name")});
    write_out(table.text());
    return kExitOk;
}

int versions(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const std::optional<CatalogueConnection> connection = ctx.catalogue();
    if (!connection) return ctx.no_catalogue();
    CatalogueLookup lookup(ctx, *connection);
    const QString app_id = in.arguments.value(0);
    json versions = json::array();
    int page = in.page.value_or(1);
    const int first_page = page;
    VersionsPageResult last;
    int exit = kExitOk;
    for (int fetched = 0; fetched < kMaxPages; ++fetched, ++page) {
        const std::optional<VersionsPageResult> result = lookup.fetch_page(app_id, page, exit);
        if (!result) return exit;
        for (const json& entry : result->page.versions) versions.push_back(entry);
        last = *result;
        if (!in.all_pages || !result->page.has_more) break;
    }
    if (in.json) {
        ordered document{{"app_id", app_id.toStdString()}};
        if (in.all_pages) {
            document["pages"] = page - first_page + 1;
        } else {
            document["page"] = first_page;
        }
        document["page_size"] = VersionPager::kPageSize;
        document["has_more"] = last.page.has_more;
        document["total"] = to_ordered(last.page.total);
        document["versions"] = to_ordered(versions);
        write_json(document);
        return kExitOk;
    }
    Table table({QStringLiteral("ID"), QStringLiteral("VERSION"), QStringLiteral("NO"), QStringLiteral("DATE"), QStringLiteral("DESCRIPTION")});
    for (const json& entry : versions) {
        if (!entry.is_object()) continue;
        const CatalogueVersion version = read_version(entry);
        const VersionRow row = VersionPager::make_row(version, 0);
        table.add({version.id, row.cells[1], row.cells[0], row.cells[2], row.cells[3]});
    }
    QString text = table.text();
    if (last.page.has_more) text += QStringLiteral("(more: --page %1, or --all)\n").arg(page + 1);
    write_out(text);
    return kExitOk;
}

int info(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const std::optional<CatalogueConnection> connection = ctx.catalogue();
    if (!connection) return ctx.no_catalogue();
    const json id = in.arguments.value(0).toStdString();
    if (!integer_id(id)) return ctx.fail(kExitUsage, QCoreApplication::translate("Cli", "VERSION_ID 必须是十进制数字，而不是“%1”").arg(in.arguments.value(0)));
    const std::optional<json> document = fetch_version_info(*connection, id, ctx.log().sink());
    if (stop_requested({})) return ctx.interrupted();
    if (!document) return ctx.fail(kExitCatalogue, QCoreApplication::translate("Cli", "目录服务没有给出版本 %1 的信息").arg(in.arguments.value(0)));
    if (in.json) {
        write_json(to_ordered(*document));
        return kExitOk;
    }
    QString text;
    for (const char* member : {"id", "version", "release_date", "description"}) {
        text += QStringLiteral("%1: %2\n").arg(QLatin1String(member), member_text(*document, member, QStringLiteral("N/A")));
    }
    if (has_member(*document, "files") && document->at("files").is_object()) {
        for (const char* kind : {"hap", "hsp"}) {
            text += QStringLiteral("%1: %2\n").arg(QLatin1String(kind), member_text(document->at("files"), kind, QStringLiteral("N/A")));
        }
    }
    write_out(text);
    return kExitOk;
}

}  // namespace quillfern::cli
