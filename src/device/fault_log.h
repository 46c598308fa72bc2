#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace quillfern {

// The device's fault logger keeps one file per fault of an app here.
inline constexpr const char* kFaultLogFolder = "/data/log/faultlog/faultlogger";
// At most this much of one fault log is fetched (the header and the frames come first).
inline constexpr qint64 kFaultLogMaxBytes = 2 * 1024 * 1024;

// What a fault log's file name says: KIND-BUNDLE-UID-MILLISECONDS.log, the time the device's
// own clock gave it.
struct FaultLogName {
    QString file;
    QString kind;  // jscrash, cppcrash, appfreeze (or another the device knows)
    QString bundle;
    qint64 uid = 0;
    qint64 ms = 0;
    bool operator==(const FaultLogName&) const = default;
};
std::optional<FaultLogName> parse_fault_log_name(const QString& file);

// The names among `lines` (one file name each, as `ls -1` prints them) that are fault logs of
// exactly `bundle` (com.x never takes com.x.demo's), newest first.
std::vector<FaultLogName> fault_logs_of(const QStringList& lines, const QString& bundle);

// A fault log read: its header's `Key:value` lines, the error and the first frames.
struct FaultLog {
    FaultLogName name;
    QString device;          // the device it was read from (its id), when the reader knows it
    QString reason;          // Reason
    QString error;           // the error's name (jscrash), the signal (cppcrash), the freeze's kind
    QString message;         // the error's message, a C++ crash's cause or last fatal message, a freeze's MSG
    QStringList frames;      // the first frames of the stack
    QString process_life_time;  // as written, "2s"
    QString timestamp;       // as written, in the device's time
    QString version;         // Version
    QString text;            // the whole log as fetched
    bool cut = false;        // the log was longer than what was fetched
    // The log's time: its Timestamp, else its name's milliseconds (UTC, ISO 8601).
    QString time() const;
};
FaultLog parse_fault_log(const FaultLogName& name, const QString& text);

// "JS 崩溃", "C++ 崩溃", "应用无响应"; another kind as it is.
QString fault_kind_text(const QString& kind);
// The error in one line, "TypeError: Cannot read property …" (the reason when nothing more is known).
QString fault_error_text(const FaultLog& log);
// The same after its kind, for a table: "jscrash: TypeError: Cannot read property …".
QString fault_summary(const FaultLog& log);

// The folder's names, one a line, ended by a marker of its own so that a lost device (whose
// answer stops short) is told from an empty folder.
QStringList fault_listing_command();
QStringList fault_listing_words();  // the same as words of a longer device command
// Why an answer that lacks its end marker cannot be used: hdc's own failure, a time-out, or
// nothing or only its start (then the device is taken for gone).
QString unanswered(const HdcOutput& output, bool& device_gone);
// The lines the listing printed before its end marker; nothing when the marker is missing.
std::optional<QStringList> listed_lines(const QString& output);
// The fault-log files of `bundle` on the runner's device, newest first; nothing when the device
// did not answer (`error` then says why).
struct FaultLogListing {
    bool ok = false;
    std::vector<FaultLogName> logs;
    QString error;
    bool device_gone = false;
};
FaultLogListing read_fault_listing(const HdcOutput& output, const QString& bundle);
FaultLogListing list_fault_logs(const HdcRunner& runner, const QString& bundle);

// One fault log fetched (at most `max_bytes` of it, ended by a marker, within the runner's
// time-out) and read.
struct FaultLogFetch {
    bool ok = false;
    FaultLog log;
    QString error;
    bool device_gone = false;
};
QStringList fault_fetch_command(const QString& file, qint64 max_bytes = kFaultLogMaxBytes);
FaultLogFetch fetch_fault_log(const HdcRunner& runner, const FaultLogName& name, qint64 max_bytes = kFaultLogMaxBytes);

}  // namespace quillfern
