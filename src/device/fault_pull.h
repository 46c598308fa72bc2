#pragma once

#include "device/fault_list.h"
#include "device/hdc_runner.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace quillfern {

// A log larger than this is not copied: a fault log is a few hundred kilobytes at most.
inline constexpr qint64 kFaultPullMaxBytes = 16 * 1024 * 1024;

// One listed fault log copied to this computer, under its name on the device.
struct FaultPullFile {
    QString file;   // its name, on the device and here
    QString local;  // where it went, when it did
    QString error;  // empty: copied
};
struct FaultPull {
    std::vector<FaultPullFile> files;  // in the order asked, each copied or not with the reason
    bool device_gone = false;
    bool cancelled = false;
    bool ok() const;
};

// Why hdc cannot write into `folder` (hdc_misread_path: it would write beside it), or nothing.
std::optional<QString> pull_folder_problem(const QString& folder);

// Copies the listed logs into `folder` (made when missing) with `file recv`, one by its name at a
// time, each bounded by the runner's time-out: received under a name of its own and moved under
// its own once whole, so the folder never holds half a log. A lost device ends the copying; a
// folder hdc would misread is neither made nor written to.
FaultPull pull_fault_logs(const HdcRunner& runner, const std::vector<FaultListEntry>& entries, const QString& folder,
                          qint64 max_bytes = kFaultPullMaxBytes);

}  // namespace quillfern
