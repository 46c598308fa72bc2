#include "device/seen_udids.h"

#include <QtCore/QHash>

#include <mutex>

namespace quillfern {
namespace {

struct Seen {
    std::mutex mutex;
    QHash<QString, QString> by_device;
    QStringList all;  // also those of devices whose UDID changed (another phone at the same address)
};

Seen& seen() {
    static Seen instance;
    return instance;
}

}  // namespace

void remember_udid(const QString& device, const QString& udid) {
    if (udid.isEmpty()) return;
    Seen& s = seen();
    std::lock_guard lock(s.mutex);
    s.by_device.insert(device, udid);
    if (!s.all.contains(udid)) s.all.append(udid);
}

QString remembered_udid(const QString& device) {
    Seen& s = seen();
    std::lock_guard lock(s.mutex);
    return s.by_device.value(device);
}

QStringList remembered_udids() {
    Seen& s = seen();
    std::lock_guard lock(s.mutex);
    return s.all;
}

}  // namespace quillfern
