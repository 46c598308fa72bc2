#include "device/last_install.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillfern {
namespace {

QString memory_key(const QString& device, const QString& bundle) { return device + u'\n' + bundle; }

}  // namespace

bool LastInstall::newer(const FaultLogName& name) const {
    switch (source) {
        case Source::ThisRun: return !faults_before.contains(name.file);
        case Source::Device: return device_ms >= 0 && name.ms >= device_ms;
        case Source::Unknown:
        case Source::NotInstalled: break;
    }
    return false;
}

std::optional<qint64> read_install_time(const QString& dump) {
    const qsizetype brace = dump.indexOf(u'{');
    if (brace < 0) return std::nullopt;
    const QByteArray bytes = dump.mid(brace).toUtf8();
    const nlohmann::json info = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!info.is_object()) return std::nullopt;
    // installTime is the first install's; an update (a newer version over it) sets updateTime.
    std::optional<qint64> latest;
    for (const char* key : {"installTime", "updateTime"}) {
        const auto it = info.find(key);
        if (it == info.end() || !it->is_number_integer()) continue;
        const qint64 ms = it->get<qint64>();
        if (ms > 0) latest = std::max(latest.value_or(0), ms);
    }
    return latest;
}

void InstallMemory::remember(const QString& device, const FaultBaseline& before) {
    LastInstall install;
    install.source = LastInstall::Source::ThisRun;
    install.faults_before = before.files;
    install.began = before.taken;
    std::lock_guard lock(mutex_);
    installs_.insert(memory_key(device, before.bundle), install);
}

void InstallMemory::forget(const QString& device, const QString& bundle) {
    std::lock_guard lock(mutex_);
    installs_.remove(memory_key(device, bundle));
}

std::optional<LastInstall> InstallMemory::find(const QString& device, const QString& bundle) const {
    std::lock_guard lock(mutex_);
    const auto it = installs_.constFind(memory_key(device, bundle));
    if (it == installs_.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace quillfern
