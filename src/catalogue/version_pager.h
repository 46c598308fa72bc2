#pragma once

#include "catalogue/documents.h"
#include "catalogue/records.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace quillfern {

// One row of the version table.
struct VersionRow {
    QString id;          // "ver_{id}", or "ver_{position}" for an entry without a usable id
    QStringList cells;   // 编号, 版本, 发布日期, 描述
    bool even = false;
};

// Which app record a request is for: the app list it came from and its index there.
struct AppRecordRef {
    quint64 list = 0;
    int index = -1;
    bool operator==(const AppRecordRef&) const = default;
};

// The version pager: which page to ask for, which answers still count, and the rows a page adds.
// UI-free; the controller applies what it returns to the table.
class VersionPager final {
public:
    static constexpr int kPageSize = 20;

    struct Request {
        int page = 1;
        bool append = false;
        bool select_first = false;
        quint64 run = 0;
        bool reset = false;  // a new app: the pager started over
    };
    // load_version_list_async steps 3 to 6. Nothing when no request is to be made. Another app
    // record resets the pager even with the same id: a reloaded list drops the answer under way.
    std::optional<Request> request(const json& app_id, const AppRecordRef& record, bool select_first, int page,
                                   bool append);
    // Empties current_versions and the row map (a first page).
    void clear_versions();

    bool is_current_run(quint64 run) const { return run == run_; }
    // An answer of the current run arrived: the in-flight mark is cleared.
    void answer_arrived() { loading_ = false; }

    struct Applied {
        std::vector<VersionRow> rows;
        int count = 0;   // entries in this page
        int loaded = 0;  // entries received so far
        QString total;
    };
    // Applying step 5 to 7: records the page and gives the rows to append.
    Applied apply(const VersionsPage& page);

    // Versions published since the first page came (newest first, each with an id not listed):
    // put before the listed ones, giving their rows in that order. The later pages move down by
    // as many entries, so as many listed ones come again at the head of the next page; those
    // are not counted twice.
    std::vector<VersionRow> prepend(const std::vector<json>& entries);
    // The ids of the versions listed.
    QSet<QString> listed_ids() const;

    // The row of the first version, for select_first_version; nothing when it lacks an id.
    std::optional<QString> first_version_row() const;
    // The page entry behind a row, as it came and as read.
    const json* entry(const QString& row_id) const;
    const CatalogueVersion* version(const QString& row_id) const;
    // The rows' ids, in the table's order.
    const QStringList& row_ids() const { return row_ids_; }

    static VersionRow make_row(const CatalogueVersion& version, int position);

    int page() const { return page_; }
    bool has_more() const { return has_more_; }
    bool loading() const { return loading_; }
    const std::optional<json>& app_id() const { return app_id_; }
    const json& current_versions() const { return current_versions_; }

private:
    int page_ = 1;
    bool has_more_ = true;
    bool loading_ = false;
    std::optional<json> app_id_;
    AppRecordRef record_;
    quint64 run_ = 0;
    int shifted_ = 0;  // entries prepended that the next pages still repeat
    json current_versions_ = json::array();
    struct Item {
        json entry;
        CatalogueVersion version;
    };
    QHash<QString, Item> item_map_;
    QStringList row_ids_;
};

}  // namespace quillfern
