#pragma once

#include <QtCore/QLockFile>
#include <QtCore/QString>

namespace quillfern {

// Whether `name` is the lock's file in a download folder, or the one QLockFile makes beside it
// while it removes a stale lock; in any case, as folders that ignore case see it.
bool names_job_lock_file(const QString& name);

// One job at a time on a download folder, across processes too: another window or the command
// line would otherwise write the same package files and drive the same devices.
class JobLock final {
public:
    explicit JobLock(const QString& download_dir);
    // Held by another job. A folder that cannot hold a lock file is left to the download to report.
    bool busy() const { return busy_; }
    QString path() const { return path_; }

private:
    const QString path_;
    QLockFile lock_;
    bool busy_ = false;
};

}  // namespace quillfern
