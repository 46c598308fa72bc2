/*
 * Filters rows by substring search over folded text and words the outcome. Row fields and typed
 * text go through the same folding, so SearchIndex compares them as they stand and expects its
 * queries to come from search_query. Rows are known by their position: find gives positions in
 * ascending order, and selection_after_filter relies on that order.
 */
#include "catalogue/catalogue_filter.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <iterator>

namespace quillfern {

QString fold_for_search(const QString& text) {
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Most names and ids are ASCII, where folding is lower case; normalising costs far more.
    if (ascii) return text.toLower();
    // Ends in the same form as the ASCII path: "Ａ１" becomes "A1", then "a1".
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QString search_query(const QString& typed) {
    QString query = fold_for_search(typed);
    // A pasted line break would match the separator between a row's fields.
    query.remove(u'\n');
    query.remove(u'\r');
    // Typed blanks alone end as the empty query, which every row holds.
    return query.trimmed();
}

namespace {

// The fields "Foo" and "com.a" give "foo\ncom.a\n". As a query has no line break, a match cannot
// run from one field into the next.
QString search_key(const QStringList& fields) {
    QString key;
    for (const QString& field : fields) {
        key += fold_for_search(field);
        key += u'\n';
    }
    return key;
}

}  // namespace

void SearchIndex::add(const QStringList& fields) { keys_.push_back(search_key(fields)); }

void SearchIndex::prepend(const std::vector<QStringList>& rows) {
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (const QStringList& fields : rows) keys.push_back(search_key(fields));
    // One insert for the whole batch moves the existing keys once, not once per row.
    keys_.insert(keys_.begin(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
}

bool SearchIndex::holds(int position, const QString& query) const {
    // Tested before the range, so even a position outside the index holds the empty query.
    if (query.isEmpty()) return true;
    if (position < 0 || position >= size()) return false;
    return keys_[static_cast<size_t>(position)].contains(query);
}

std::vector<int> SearchIndex::find(const QString& query) const {
    std::vector<int> found;
    if (query.isEmpty()) found.reserve(keys_.size());
    for (int i = 0; i < size(); ++i) {
        if (query.isEmpty() || keys_[static_cast<size_t>(i)].contains(query)) found.push_back(i);
    }
    return found;
}

QStringList app_search_fields(const json& app) {
    return {member_text(app, "name"), member_text(app, "bundle_name"), member_text(app, "id")};
}

// The binary search needs `shown` ascending. With {2, 5, 9}, a selected 5 stays; a selected 4
// gives 2 while filtering, else nothing.
std::optional<int> selection_after_filter(const std::vector<int>& shown, std::optional<int> selected, bool filtering) {
    if (selected && std::binary_search(shown.begin(), shown.end(), *selected)) return selected;
    if (filtering && !shown.empty()) return shown.front();
    return std::nullopt;
}

// An id stored as 42 or "42" matches "42" alike; among duplicates the first wins.
std::optional<int> find_app(const json& apps, const QString& app_id) {
    if (!apps.is_array() || app_id.isEmpty()) return std::nullopt;
    for (size_t i = 0; i < apps.size(); ++i) {
        if (has_member(apps[i], "id") && text_form(apps[i].at("id")) == app_id) return static_cast<int>(i);
    }
    return std::nullopt;
}

// The order decides: a match on the last page is Found, and a catalogue ending exactly at the
// limit is End. With a limit of 50, page 49 still loads and page 50 stops.
VersionLookAhead::Next VersionLookAhead::next(bool found, int page, bool has_more) const {
    if (found) return Next::Found;
    if (!has_more) return Next::End;
    return page < limit_ ? Next::Load : Next::AtLimit;
}

QString version_search_note(const VersionSearchProgress& progress) {
    const QString loaded = progress.total.isEmpty() ? QString::number(progress.loaded)
                                                    : QStringLiteral("%1/%2").arg(progress.loaded).arg(progress.total);
    // Made text because the arg() overload filling several places at once takes only strings.
    const QString matches = QString::number(progress.matches);
    switch (progress.state) {
        case VersionLookAhead::Next::Load:
            return QCoreApplication::translate("CatalogueFilter", "正在查找… %1 个匹配，已查 %2 个版本").arg(matches, loaded);
        case VersionLookAhead::Next::End:
            return QCoreApplication::translate("CatalogueFilter", "%1 个匹配，已查全部 %2 个版本").arg(matches, QString::number(progress.loaded));
        case VersionLookAhead::Next::AtLimit:
            return QCoreApplication::translate("CatalogueFilter", "%1 个匹配，已查前 %2 页 (%3 个版本)")
                .arg(matches, QString::number(progress.pages), loaded);
        case VersionLookAhead::Next::Found: break;
    }
    return QCoreApplication::translate("CatalogueFilter", "%1 个匹配，已查 %2 个版本").arg(matches, loaded);
}

}  // namespace quillfern
