#pragma once

#include "catalogue/documents.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace quillfern {

// Text as the filters compare it: case folded, with full-width and half-width forms made one
// (compatibility normalisation), so "ＡＢＣ", "abc" and "ABC" all read alike.
QString fold_for_search(const QString& text);

// What a typed filter looks for: folded, without line breaks or blanks at its ends; empty
// when nothing is to be filtered.
QString search_query(const QString& typed);

// Folded search keys, one per row in the order rows were added, and which rows hold a query.
// Keys are made as rows come, so a keystroke only compares.
class SearchIndex final {
public:
    void clear() { keys_.clear(); }
    void reserve(int rows) { keys_.reserve(static_cast<size_t>(rows)); }
    // Adds a row searched by these fields.
    void add(const QStringList& fields);
    // Puts rows before the first one, in this order: every later row's position moves on.
    void prepend(const std::vector<QStringList>& rows);
    int size() const { return static_cast<int>(keys_.size()); }

    // Whether the row at `position` holds `query` (from search_query) in one of its fields;
    // every row holds the empty query.
    bool holds(int position, const QString& query) const;
    // The positions of the rows that hold `query`, in order.
    std::vector<int> find(const QString& query) const;

private:
    std::vector<QString> keys_;  // the folded fields, each followed by a line break
};

// An app list entry's searched fields: its name, bundle name and id.
QStringList app_search_fields(const json& app);

// The row to select once a list shows only `shown` (positions in the full list, in order): the
// selected row while it is shown; else, while a filter is typed, the first row shown; else none.
std::optional<int> selection_after_filter(const std::vector<int>& shown, std::optional<int> selected, bool filtering);

// The index in `apps` of the app with this id (compared by its text form); nothing when absent.
std::optional<int> find_app(const json& apps, const QString& app_id);

// How far the version pager goes by itself to find a filter's matches or a remembered version:
// page after page until it has what it looks for, the catalogue has no more, or the limit is
// reached. "继续查找" moves the limit on by the same number of pages.
class VersionLookAhead final {
public:
    static constexpr int kPages = 50;

    enum class Next {
        Load,     // ask for the next page
        Found,    // it has what it looks for
        End,      // the catalogue has no more
        AtLimit,  // the limit is reached; more exists
    };
    // `page`: the last page asked for; `found`: whether it has what it looks for.
    Next next(bool found, int page, bool has_more) const;
    // Whether a page the user's scrolling asks for lies within the limit.
    bool allows(int page) const { return page <= limit_; }
    int limit() const { return limit_; }

    void reset() { limit_ = kPages; }
    // Goes no further by itself than `page` (after a failed page).
    void stop(int page) { limit_ = std::min(limit_, page); }
    // Looks kPages pages further than the last page asked for.
    void extend(int page) { limit_ = std::max(limit_, page) + kPages; }

private:
    int limit_ = kPages;
};

// The note beside the version filter: how many rows match and how far the pager looked.
struct VersionSearchProgress {
    int matches = 0;
    int loaded = 0;       // entries loaded so far
    QString total;        // the catalogue's count, as the last page gave it (may be empty)
    int pages = 0;        // pages asked for
    VersionLookAhead::Next state = VersionLookAhead::Next::Found;
};
QString version_search_note(const VersionSearchProgress& progress);

}  // namespace quillfern
