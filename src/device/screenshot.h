#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace quillfern {

// A screenshot larger than this is no screen's picture: its transfer is stopped there.
constexpr qint64 kMaxScreenshotBytes = 32 * 1024 * 1024;

// Why hdc cannot write a screenshot to `local_file` (hdc_misread_path), or nothing.
std::optional<QString> screenshot_path_problem(const QString& local_file);

// The screenshots folder under the download folder.
QString screenshots_folder(const QString& download_dir);
// "screenshot-<device>-<yyyyMMdd-HHmmss>.jpeg", the device's id made safe for a file name.
QString screenshot_file_name(const QString& device, const QDateTime& time);

// A unique file name in the device's /data/local/tmp, the one folder snapshot_display writes to.
QString device_screenshot_path();
QStringList snapshot_command(const QString& device_path);
QStringList remove_device_file_command(const QString& device_path);

// What snapshot_display said: done, or the line it refused or failed with.
struct SnapshotOutput {
    bool ok = false;
    QString device_line;  // its own line when it did not write the file ("error: fileName … invalid, …")
};
// `result` is the runner's verdict on the snapshot_display run.
SnapshotOutput read_snapshot_output(const HdcResult& result);

struct ScreenshotResult {
    enum class Outcome {
        Saved,         // the picture is in `file`
        Refused,       // snapshot_display refused or failed: `device_line` is its line
        NotReceived,   // the picture was taken but did not arrive whole (or is no picture, or too large)
        Failed,        // hdc failed (the device is gone, hdc missing, a time-out), or hdc cannot take the local path
        Cancelled,
    };
    Outcome outcome = Outcome::Failed;
    QString file;         // Saved: the local file
    qint64 bytes = 0;
    QString device_line;  // Refused: the device tool's own line
    QString error;        // what the user reads (for every outcome but Saved and Cancelled)
    bool device_gone = false;
    bool ok() const { return outcome == Outcome::Saved; }
};

// Takes a screenshot of the runner's device into `local_file`: snapshot_display into a unique
// file on the device, `file recv` into a temporary file beside `local_file` (stopped past
// kMaxScreenshotBytes, and renamed only once it arrived whole and is a whole JPEG, so
// `local_file` is never half a picture), the device's file removed whatever happened. A local
// path hdc cannot take is refused before the device is asked. `local_file`'s folder is made when
// missing. Logs through the runner.
ScreenshotResult take_screenshot(const HdcRunner& runner, const QString& local_file);

}  // namespace quillfern
