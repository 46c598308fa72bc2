#include "catalogue/version_pager.h"

namespace quillfern {

std::optional<VersionPager::Request> VersionPager::request(const json& app_id, const AppRecordRef& record,
                                                          bool select_first, int page, bool append) {
    Request req;
    if (!app_id_ || *app_id_ != app_id || record_ != record) {
        app_id_ = app_id;
        record_ = record;
        page_ = 1;
        has_more_ = true;
        loading_ = false;
        ++run_;
        append = false;
        req.reset = true;
    }
    if (loading_) return std::nullopt;
    if (page > 1 && !has_more_) return std::nullopt;
    loading_ = true;
    page_ = page;
    req.page = page;
    req.append = append;
    req.select_first = select_first;
    req.run = run_;
    return req;
}

void VersionPager::clear_versions() {
    current_versions_ = json::array();
    item_map_.clear();
    row_ids_.clear();
}

VersionRow VersionPager::make_row(const CatalogueVersion& version, int position) {
    VersionRow row;
    row.id = QStringLiteral("ver_%1").arg(version.id.isEmpty() ? QString::number(position) : version.id);
    row.cells = {version.number, version.name.value_or(QString()), version.release_date.value_or(QString()),
                 version.description.value_or(QString())};
    row.even = position % 2 == 0;
    return row;
}

VersionPager::Applied VersionPager::apply(const VersionsPage& page) {
    Applied applied;
    has_more_ = page.has_more;
    const int start = static_cast<int>(current_versions_.size());
    for (const json& entry : page.versions) current_versions_.push_back(entry);
    int k = 0;
    for (const json& entry : page.versions) {
        const int position = start + k++;
        if (!entry.is_object()) continue;  // counted, but no row
        CatalogueVersion version = read_version(entry);
        VersionRow row = make_row(version, position);
        if (item_map_.contains(row.id)) continue;  // the first entry with an id keeps its row
        item_map_.insert(row.id, {entry, std::move(version)});
        row_ids_.append(row.id);
        applied.rows.push_back(std::move(row));
    }
    applied.count = static_cast<int>(page.versions.size());
    applied.loaded = static_cast<int>(current_versions_.size());
    applied.total = text_form(page.total);
    return applied;
}

std::optional<QString> VersionPager::first_version_row() const {
    if (current_versions_.empty()) return std::nullopt;
    const json& first = current_versions_.front();
    if (!first.is_object() || !first.contains("id") || first.at("id").is_null()) return std::nullopt;
    return QStringLiteral("ver_%1").arg(text_form(first.at("id")));
}

const json* VersionPager::entry(const QString& row_id) const {
    const auto it = item_map_.constFind(row_id);
    return it == item_map_.constEnd() ? nullptr : &it->entry;
}

const CatalogueVersion* VersionPager::version(const QString& row_id) const {
    const auto it = item_map_.constFind(row_id);
    return it == item_map_.constEnd() ? nullptr : &it->version;
}

}  // namespace quillfern
