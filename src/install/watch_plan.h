#pragma once

#include "device/installed_version.h"

#include <QtCore/QString>

#include <map>
#include <vector>

namespace quillfern {

// The newest version of the watched app, as page 1 of the catalogue gives it.
struct WatchedVersion {
    QString id;
    QString name;
    qint64 code = -1;  // the catalogue's version code; -1 when it gives none (the name decides then)
};

// What a watch remembers between polls: the last failed install on each device. One entry per
// device, so it stays the same size however long the watch runs.
class WatchMemory final {
public:
    // How long a version that failed on a device is left alone there, unless a newer one appears.
    static constexpr qint64 kRetryAfterMs = 30 * 60 * 1000;

    void failed(const QString& device, const QString& version_id, qint64 now_ms);
    void forget(const QString& device) { failures_.erase(device); }
    std::size_t size() const { return failures_.size(); }

private:
    friend struct WatchPoll;
    struct Failure {
        QString version_id;
        qint64 at_ms = 0;
        bool said = false;  // the user was told it is left alone
    };
    std::map<QString, Failure> failures_;
};

// One poll's decision for every device asked: which get the newest version now.
struct WatchPoll {
    std::vector<QString> install;    // do not hold it: installed now
    std::vector<QString> current;    // hold it already: left alone
    std::vector<QString> unknown;    // could not be asked (gone, no answer): asked again next poll
    std::vector<QString> held_back;  // it failed there less than kRetryAfterMs ago (its build on it or not): left alone
    std::vector<QString> newly_held_back;  // of those, the ones the user has not been told of yet

    // `holds`: what each device holds of the app, as `bm dump -n` tells it (its `device` names it).
    static WatchPoll decide(const WatchedVersion& newest, const std::vector<InstalledVersion>& holds, WatchMemory& memory, qint64 now_ms);
};

}  // namespace quillfern
