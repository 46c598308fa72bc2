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
        shifted_ = 0;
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
    shifted_ = 0;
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
    for (const json& entry : page.versions) {
        const int position = static_cast<int>(current_versions_.size());
        if (!entry.is_object()) {
            current_versions_.push_back(entry);
            continue;  // counted, but no row
        }
        CatalogueVersion version = read_version(entry);
        VersionRow row = make_row(version, position);
        if (item_map_.contains(row.id)) {
            // Pushed down from the page before by a version put on top: it is here already.
            if (shifted_ > 0 && !version.id.isEmpty()) {
                --shifted_;
                continue;
            }
            current_versions_.push_back(entry);
            continue;  // the first entry with an id keeps its row
        }
        current_versions_.push_back(entry);
        item_map_.insert(row.id, {entry, std::move(version)});
        row_ids_.append(row.id);
        applied.rows.push_back(std::move(row));
    }
    applied.count = static_cast<int>(page.versions.size());
    applied.loaded = static_cast<int>(current_versions_.size());
    applied.total = text_form(page.total);
    return applied;
}

std::vector<VersionRow> VersionPager::prepend(const std::vector<json>& entries) {
    std::vector<VersionRow> rows;
    json added = json::array();
    QStringList ids;
    for (const json& entry : entries) {
        if (!entry.is_object()) continue;
        CatalogueVersion version = read_version(entry);
        if (version.id.isEmpty()) continue;
        VersionRow row = make_row(version, static_cast<int>(rows.size()));
        if (item_map_.contains(row.id) || ids.contains(row.id)) continue;
        item_map_.insert(row.id, {entry, std::move(version)});
        ids.append(row.id);
        added.push_back(entry);
        rows.push_back(std::move(row));
    }
    current_versions_.insert(current_versions_.begin(), added.begin(), added.end());
    row_ids_ = ids + row_ids_;
    shifted_ += static_cast<int>(rows.size());
    return rows;
}

QSet<QString> VersionPager::listed_ids() const {
    QSet<QString> ids;
    ids.reserve(item_map_.size());
    for (const Item& item : item_map_) {
        if (!item.version.id.isEmpty()) ids.insert(item.version.id);
    }
    return ids;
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
