#pragma once

#include "catalogue/catalogue_client.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace quillfern {

// How often the window asks the catalogue for new builds of the selected app (0: never).
inline constexpr int kDefaultNewBuildCheckMinutes = 5;
inline constexpr int kMaxNewBuildCheckMinutes = 24 * 60;

// The versions of a fresh page 1 (newest first, as the catalogue gives it) that are newer than
// every version listed: those before the first one already listed. None when nothing is listed
// yet (there is nothing to be newer than) or when the first of page 1 is listed already.
QStringList newer_than_listed(const QStringList& page_one_ids, const QSet<QString>& listed_ids);

// What a look for new builds found: the entries of the versions newer than every one listed,
// newest first, as the pages gave them.
struct NewBuildsResult {
    bool ok = false;
    QString message;  // why not, for the user
    bool cancelled = false;
    std::vector<json> entries;
    json total = 0;  // the catalogue's count, as its last page gave it
    // The pages reached a listed version (or the catalogue's end): nothing newer lies between
    // these entries and the listed ones. False when a whole run of pages held new builds only.
    bool complete = true;
};

// Asks for the app's pages from the first, until one holds a listed version, the catalogue has
// no more or `max_pages` were read (run on a worker thread). Nothing listed: nothing is new, and
// nothing is asked.
NewBuildsResult find_new_builds(const CatalogueConnection& connection, const QString& app_id, const QSet<QString>& listed_ids,
                                int page_size, int max_pages);

}  // namespace quillfern
