#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillfern {

// The versions of a fresh page 1 (newest first, as the catalogue gives it) that are newer than
// every version listed: those before the first one already listed. None when nothing is listed
// yet (there is nothing to be newer than) or when the first of page 1 is listed already.
QStringList newer_than_listed(const QStringList& page_one_ids, const QSet<QString>& listed_ids);

}  // namespace quillfern
