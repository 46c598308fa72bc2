#pragma once

#include "device/device_facts.h"
#include "device/fault_log.h"
#include "device/hdc_runner.h"
#include "device/installed_version.h"
#include "device/last_install.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

// What the caller knows for a bug report ("🧾 问题报告", `quillfern-cli report`).
struct ReportRequest {
    QString app_name;
    QString bundle;
    QString catalogue_version;  // the version chosen in the catalogue; empty: none
    QString device;             // the device's id; empty: no device (the device's parts are named missing)
    QString console_log;        // the console's lines as they stand
    // When set, the console's lines are read from it after the device was asked instead, so that
    // the lines the asking wrote are in the report too.
    std::function<QString()> console_log_after;
    QString last_job;           // the last job's outcome in words; empty: none in this session
    // The user ticked it; otherwise the device's UDID appears nowhere in the report. Every other
    // UDID this process has seen never does.
    bool include_udid = false;
    // Texts that never go into the report, wherever and in whatever form they turn up (the API
    // key): replaced in every member.
    QStringList secrets;
    QString quillfern_version;
    QString output_folder;  // where the zip goes, under report_file_name()
    QString output_path;    // the zip's full path instead, when set (`-o FILE`)
    int hilog_lines = 20000;  // at most this many of the app's lines since it last started
    // This program's own last install of the bundle on the device, when it made one while running:
    // the fault logs after it go into the report (else those after the device's install time).
    std::optional<LastInstall> this_run;
    int fault_logs = 5;                         // at most this many, the newest
    qint64 fault_log_bytes = kFaultLogMaxBytes;  // of each at most this much
    QDateTime time;           // when the report was asked for; invalid: now
    int time_limit_ms = 45000;  // the whole report, however many questions the device leaves unanswered
};

// The bug reports folder under the download folder.
QString reports_folder(const QString& download_dir);
// "quillfern-report-<bundle>-<version>-<yyyyMMdd-HHmmss>.zip", each part made safe for a file name.
QString report_file_name(const QString& bundle, const QString& version, const QDateTime& time);

// One member of the zip, and why it is missing when it is.
struct ReportPart {
    QString name;     // "hilog.txt", "screenshot.jpeg", "device", ...
    QString missing;  // empty: included
};

// What was gathered from the device; each part is there or says why not.
struct ReportContents {
    std::optional<InstalledVersion> installed;
    std::optional<DeviceFacts> facts;
    // Read whether asked or not (or known from an earlier read of the same device): when not
    // asked, it is taken out of every text. When it is unknown and not asked, texts from the
    // device that may hold it (the app's log) stay out of the report.
    QString udid;
    QStringList other_udids;  // every other UDID this process has seen: taken out of every text
    std::optional<QByteArray> hilog;
    QString hilog_missing;
    // The screenshot, streamed into the zip from its file (which the folder keeps while the
    // contents live).
    QString screenshot_file;
    std::shared_ptr<QTemporaryDir> screenshot_folder;
    QString screenshot_missing;
    qint32 pid = -1;
    // The app's fault logs since its last install, newest first, each log's text as UTF-8 beside
    // what its header says; `faults_missing` says why the device gave none to look at (empty: it
    // listed them, perhaps none).
    struct Fault {
        FaultLog log;  // its text left empty
        QByteArray utf8;
    };
    std::vector<Fault> faults;
    QString faults_missing;
    QString faults_since;           // how the last install was told, in one sentence
    int faults_left_out = 0;        // more came after the install than a report takes
    QStringList faults_unreadable;  // listed but not fetched: "FILE: why"
};

// One member of the zip: its bytes, or a file streamed into it.
struct ReportMember {
    QString name;
    QByteArray bytes;
    QString file;  // when set, the member's content instead of `bytes`
};

// The zip's members in order (report.md, report.json, console.log, and hilog.txt, faults/FILE
// and screenshot.jpeg when there), with the secrets and the UDIDs taken out of every text.
struct ReportFiles {
    std::vector<ReportMember> members;
    std::vector<ReportPart> parts;  // every part, included or with its reason
    QString version;                // the version the file is named after
};
ReportFiles compose_report(const ReportRequest& request, const ReportContents& contents);

// Asks the device for everything a report holds: the installed version, the model, system
// version and API level, the UDID, the app's log since it last started, its fault logs since its
// last install and a screenshot, all
// within the request's time limit (a part the device did not give in time is named a time-out),
// stopping at once when the runner's job is cancelled. Blocks (a worker's call); logs through
// `runner`.
ReportContents gather_report(const HdcRunner& runner, const ReportRequest& request);

// Writes the zip in full beside `path` and swaps it in, so that `path` is never half a file.
// A member's file is streamed, not read into memory.
bool write_zip_atomically(const QString& path, const std::vector<ReportMember>& members, QString* error);

struct ReportResult {
    bool ok = false;
    QString file;                    // the zip written
    std::vector<ReportPart> missing;  // the parts it lacks, with their reasons
    QString error;                   // why no zip was written
    bool cancelled = false;          // the runner's job was cancelled: nothing written
};

// gather_report, compose_report and write_zip_atomically in one: the report is written even
// when parts of it cannot be had, and not at all when the runner's job was cancelled.
ReportResult write_bug_report(const HdcRunner& runner, const ReportRequest& request);

}  // namespace quillfern
