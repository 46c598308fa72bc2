#include "catalogue/new_builds.h"

#include "catalogue/records.h"

namespace quillfern {

QStringList newer_than_listed(const QStringList& page_one_ids, const QSet<QString>& listed_ids) {
    QStringList newer;
    if (listed_ids.isEmpty()) return newer;
    for (const QString& id : page_one_ids) {
        if (listed_ids.contains(id)) break;
        if (!id.isEmpty() && !newer.contains(id)) newer.append(id);
    }
    return newer;
}

NewBuildsResult find_new_builds(const CatalogueConnection& connection, const QString& app_id, const QSet<QString>& listed_ids,
                                int page_size, int max_pages) {
    NewBuildsResult found;
    found.ok = true;
    if (listed_ids.isEmpty()) return found;
    std::vector<json> entries;
    QStringList ids;
    bool reached = false;
    bool more = true;
    for (int page = 1; page <= max_pages && more && !reached; ++page) {
        const VersionsPageResult result = fetch_versions_page(connection, versions_url(connection.base_url, app_id, page, page_size), page);
        if (!result.ok || result.cancelled) {
            found.ok = false;
            found.cancelled = result.cancelled;
            found.message = result.message;
            return found;
        }
        for (const json& entry : result.page.versions) {
            const QString id = entry.is_object() ? read_version(entry).id : QString();
            reached = reached || listed_ids.contains(id);
            entries.push_back(entry);
            ids.append(id);
        }
        more = result.page.has_more;
        found.total = result.page.total;
    }
    found.complete = reached || !more;
    const QStringList newer = newer_than_listed(ids, listed_ids);
    for (const QString& id : newer) {
        const qsizetype at = ids.indexOf(id);
        found.entries.push_back(std::move(entries[static_cast<size_t>(at)]));
    }
    return found;
}

}  // namespace quillfern
