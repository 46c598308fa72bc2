#include "catalogue/new_builds.h"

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

}  // namespace quillfern
