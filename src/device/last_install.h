#pragma once

#include "device/fault_log.h"
#include "device/launch_check.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <mutex>
#include <optional>

namespace quillfern {

// What tells the fault logs that came after a bundle's last install on a device from those
// before it. Both ways stay on the device's side: names the folder held, or the device's own
// clock against the fault log's own time.
struct LastInstall {
    enum class Source {
        Unknown,       // the device did not say: nothing is marked
        NotInstalled,  // the bundle is not on the device: nothing is marked
        ThisRun,       // this program installed it while running: the fault logs there when it began
        Device,        // bm's installTime (or updateTime), on the device's clock
    };
    Source source = Source::Unknown;
    QStringList faults_before;  // ThisRun
    QDateTime began;            // ThisRun: on this computer's clock
    qint64 device_ms = -1;      // Device: milliseconds since 1970 by the device's clock

    // The log's name says the device wrote it after the install.
    bool newer(const FaultLogName& name) const;
};

// The later of the bundle's installTime and updateTime in `bm dump -n`'s answer (milliseconds
// since 1970, the device's clock); nothing when the dump names neither.
std::optional<qint64> read_install_time(const QString& dump);

// The installs this program made while it runs, per device and bundle (safe from any thread):
// the last one that went through on each.
class InstallMemory final {
public:
    void remember(const QString& device, const FaultBaseline& before);
    void forget(const QString& device, const QString& bundle);
    std::optional<LastInstall> find(const QString& device, const QString& bundle) const;

private:
    mutable std::mutex mutex_;
    QHash<QString, LastInstall> installs_;
};

}  // namespace quillfern
