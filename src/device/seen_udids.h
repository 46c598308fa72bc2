#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillfern {

// Every UDID this process has read from a device ("设备ID", the command line's udid, a report),
// by the device's id. A report takes all of them out of its texts, whichever device it is about,
// and knows a device's UDID even when the device does not give it again.
void remember_udid(const QString& device, const QString& udid);
// The UDID last read from `device`; empty: none yet.
QString remembered_udid(const QString& device);
QStringList remembered_udids();

}  // namespace quillfern
