#include "device/bug_report.h"

#include "common/modules.h"
#include "device/app_log.h"
#include "device/device_commands.h"
#include "device/device_list.h"
#include "device/fault_list.h"
#include "device/report_scrubber.h"
#include "device/report_zip_module.h"
#include "device/screenshot.h"
#include "device/seen_udids.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <nlohmann/json.hpp>

#include <memory>

namespace quillfern {
namespace {

using ordered = nlohmann::ordered_json;

const QString kHilog = QStringLiteral("hilog.txt");
const QString kFaults = QStringLiteral("faults/");
const QString kScreenshot = QStringLiteral("screenshot.jpeg");
const QString kConsole = QStringLiteral("console.log");
const QString kDevice = QStringLiteral("device");
const QString kUdid = QStringLiteral("udid");

QString file_safe(const QString& text) {
    QString safe = text;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return safe.isEmpty() ? QStringLiteral("unknown") : safe;
}

// How long one question to the device may take, within the report's own bound.
constexpr int kQuestionTimeoutMs = 15000;

// A path as libzip takes it: UTF-8 on Windows, the file system's encoding elsewhere.
QByteArray zip_path(const QString& path) {
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

std::string utf8(const QString& text) { return text.toStdString(); }

ordered nullable(const QString& text) { return text.isEmpty() ? ordered() : ordered(utf8(text)); }

const char* state_key(InstalledVersion::State state) {
    switch (state) {
        case InstalledVersion::State::Installed: return "installed";
        case InstalledVersion::State::NotInstalled: return "not_installed";
        case InstalledVersion::State::Unknown: break;
    }
    return "unknown";
}

// A cell of a Markdown table: one line, its bars escaped.
QString cell(const QString& text) { return text.simplified().replace(u'|', QStringLiteral("\\|")); }

// report.md's account of the fault logs: the install they came after, then one row a log.
QString faults_section(const ReportContents& contents, const std::vector<ReportMember>& members, int most, qint64 bound) {
    QString md = QStringLiteral("\n## %1\n\n%2\n\n").arg(QCoreApplication::translate("BugReport", "故障日志"), contents.faults_since);
    if (contents.faults.empty()) {
        md += QCoreApplication::translate("BugReport", "最后一次安装之后没有故障日志。") + u'\n';
    } else {
        md += QCoreApplication::translate("BugReport", "| 文件 | 类型 | 时间 | 原因 | 错误 | 大小 | 截断 |") + QStringLiteral("\n|---|---|---|---|---|---|---|\n");
        for (size_t i = 0; i < contents.faults.size(); ++i) {
            const FaultLog& log = contents.faults[i].log;
            const QString cut = log.cut ? QCoreApplication::translate("BugReport", "是（只含前 %1）").arg(QLocale::c().formattedDataSize(bound, 0))
                                        : QCoreApplication::translate("BugReport", "否");
            md += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |\n")
                      .arg(cell(members[i].name), cell(fault_kind_text(log.name.kind)), cell(log.time()), cell(log.reason), cell(fault_error_text(log)),
                           QLocale::c().formattedDataSize(members[i].bytes.size()), cut);
        }
    }
    if (contents.faults_left_out > 0) {
        md += QStringLiteral("\n") +
              QCoreApplication::translate("BugReport", "另有 %1 个更早的故障日志（最后一次安装之后）没有放入报告：报告最多含最新的 %2 个。").arg(contents.faults_left_out).arg(most) +
              u'\n';
    }
    return md;
}

}  // namespace

QString reports_folder(const QString& download_dir) { return QDir(download_dir).filePath(QStringLiteral("reports")); }

QString report_file_name(const QString& bundle, const QString& version, const QDateTime& time) {
    return QStringLiteral("quillfern-report-%1-%2-%3.zip").arg(file_safe(bundle), file_safe(version), time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

ReportFiles compose_report(const ReportRequest& request, const ReportContents& contents) {
    ReportFiles files;
    QStringList udids = contents.other_udids;
    if (!request.include_udid && !contents.udid.isEmpty()) udids.prepend(contents.udid);
    const ReportScrubber scrub(request.secrets, udids);
    const QDateTime time = request.time.isValid() ? request.time : QDateTime::currentDateTime();
    const bool installed = contents.installed && contents.installed->state == InstalledVersion::State::Installed;
    files.version = !request.catalogue_version.isEmpty() ? request.catalogue_version
                    : installed && !contents.installed->version_name.isEmpty() ? contents.installed->version_name
                                                                             : QStringLiteral("unknown");
    const QString no_device = QCoreApplication::translate("BugReport", "没有设备");

    // The parts, each there or with its reason.
    QString device_missing;
    if (request.device.isEmpty()) device_missing = no_device;
    else if (!contents.facts) device_missing = QCoreApplication::translate("BugReport", "没有读取设备参数");
    else if (!contents.facts->error.isEmpty()) device_missing = contents.facts->error;
    files.parts.push_back({kDevice, scrub.text(device_missing)});
    if (request.include_udid) {
        files.parts.push_back({kUdid, request.device.isEmpty() ? no_device : contents.udid.isEmpty() ? QCoreApplication::translate("BugReport", "设备没有给出 UDID") : QString()});
    }
    files.parts.push_back({kConsole, {}});
    files.parts.push_back({kHilog, contents.hilog ? QString() : scrub.text(contents.hilog_missing.isEmpty() ? no_device : contents.hilog_missing)});
    const bool faults_listed = !request.device.isEmpty() && contents.faults_missing.isEmpty();
    files.parts.push_back({kFaults, faults_listed ? QString() : scrub.text(contents.faults_missing.isEmpty() ? no_device : contents.faults_missing)});
    for (const QString& unread : contents.faults_unreadable) {
        files.parts.push_back({kFaults + unread.section(QStringLiteral(": "), 0, 0), scrub.text(unread.section(QStringLiteral(": "), 1))});
    }
    files.parts.push_back({kScreenshot, !contents.screenshot_file.isEmpty() ? QString() : scrub.text(contents.screenshot_missing.isEmpty() ? no_device : contents.screenshot_missing)});

    // report.json: every text taken through the scrubber before JSON escapes it.
    auto clean = [&scrub](const QString& text) { return nullable(scrub.text(text)); };
    ordered device;
    if (!request.device.isEmpty()) {
        device = {{"key", utf8(scrub.text(request.device))}};
        const DeviceFacts facts = contents.facts.value_or(DeviceFacts{});
        device["model"] = clean(facts.model);
        device["system_version"] = clean(facts.system_version);
        device["api_level"] = clean(facts.api_level);
        if (request.include_udid) device["udid"] = clean(contents.udid);
        if (contents.installed) {
            ordered holds{{"state", state_key(contents.installed->state)}};
            if (installed) {
                holds["version_name"] = clean(contents.installed->version_name);
                holds["version_code"] = contents.installed->version_code >= 0 ? ordered(contents.installed->version_code) : ordered();
            }
            device["installed"] = holds;
        }
        if (contents.pid > 0) device["pid"] = contents.pid;
    }
    // The fault logs as they go into the zip: named, sized and marked there as they are in it.
    std::vector<ReportMember> fault_members;
    ordered faults;
    if (faults_listed) {
        ordered logs = ordered::array();
        for (const auto& [log, text] : contents.faults) {
            fault_members.push_back({kFaults + log.name.file, scrub.bytes(text), {}});
            logs.push_back({{"name", utf8(fault_members.back().name)},
                            {"kind", utf8(log.name.kind)},
                            {"time", utf8(log.time())},
                            {"reason", clean(log.reason)},
                            {"error", clean(log.error)},
                            {"message", clean(log.message)},
                            {"bytes", fault_members.back().bytes.size()},
                            {"cut", log.cut}});
        }
        faults = {{"since_install", clean(contents.faults_since)}, {"logs", logs}, {"left_out", contents.faults_left_out}};
    }
    ordered parts = ordered::array();
    for (const ReportPart& part : files.parts) {
        ordered entry{{"name", utf8(part.name)}, {"included", part.missing.isEmpty()}};
        if (!part.missing.isEmpty()) entry["missing"] = utf8(scrub.text(part.missing));
        parts.push_back(entry);
    }
    const ordered document{
        {"quillfern_version", utf8(request.quillfern_version)},
        {"time", utf8(time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate))},
        {"app", {{"name", clean(request.app_name)}, {"bundle", clean(request.bundle)}, {"catalogue_version", clean(request.catalogue_version)}}},
        {"device", device},
        {"last_job", clean(request.last_job)},
        {"faults", faults},
        {"parts", parts},
    };

    // report.md
    auto or_dash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    QString md = QCoreApplication::translate("BugReport", "# Quillfern 问题报告") + QStringLiteral("\n\n");
    // A value of several lines (the last job's outcome) stays inside its item: its further lines
    // indented, blank ones dropped, since a blank or unindented line would end the list.
    auto item = [&md](const QString& label, const QString& value) {
        md += QStringLiteral("- %1: %2\n").arg(label, value.split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral("\n  ")));
    };
    item(QCoreApplication::translate("BugReport", "应用"), request.bundle.isEmpty() ? or_dash(request.app_name) : QStringLiteral("%1 (%2)").arg(or_dash(request.app_name), request.bundle));
    item(QCoreApplication::translate("BugReport", "目录中选择的版本"), or_dash(request.catalogue_version));
    if (request.device.isEmpty()) {
        item(QCoreApplication::translate("BugReport", "设备"), no_device);
    } else {
        const DeviceFacts facts = contents.facts.value_or(DeviceFacts{});
        item(QCoreApplication::translate("BugReport", "设备上的版本"), contents.installed ? contents.installed->text() : QStringLiteral("—"));
        item(QCoreApplication::translate("BugReport", "设备"), request.device);
        item(QCoreApplication::translate("BugReport", "型号"), or_dash(facts.model));
        item(QCoreApplication::translate("BugReport", "系统版本"), or_dash(facts.system_version));
        item(QCoreApplication::translate("BugReport", "API 级别"), or_dash(facts.api_level));
        if (request.include_udid) item(QStringLiteral("UDID"), or_dash(contents.udid));
        if (contents.pid > 0) item(QCoreApplication::translate("BugReport", "应用进程 PID"), QString::number(contents.pid));
    }
    item(QCoreApplication::translate("BugReport", "上次安装"), request.last_job.isEmpty() ? QCoreApplication::translate("BugReport", "本次会话中没有安装") : request.last_job);
    item(QCoreApplication::translate("BugReport", "时间"), time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")));
    item(QCoreApplication::translate("BugReport", "Quillfern 版本"), or_dash(request.quillfern_version));
    if (faults_listed) md += faults_section(contents, fault_members, request.fault_logs, request.fault_log_bytes);
    md += QStringLiteral("\n## %1\n\n").arg(QCoreApplication::translate("BugReport", "内容"));
    for (const ReportPart& part : files.parts) {
        md += part.missing.isEmpty() ? QStringLiteral("- %1: %2\n").arg(part.name, QCoreApplication::translate("BugReport", "已包含"))
                                     : QStringLiteral("- %1: %2\n").arg(part.name, QCoreApplication::translate("BugReport", "缺失（%1）").arg(part.missing.simplified()));
    }

    files.members.push_back({QStringLiteral("report.md"), scrub.text(md).toUtf8(), {}});
    files.members.push_back({QStringLiteral("report.json"), scrub.bytes(QByteArray::fromStdString(document.dump(2)) + '\n'), {}});
    files.members.push_back({kConsole, scrub.text(request.console_log).toUtf8(), {}});
    if (contents.hilog) files.members.push_back({kHilog, scrub.bytes(*contents.hilog), {}});
    for (ReportMember& member : fault_members) files.members.push_back(std::move(member));
    if (!contents.screenshot_file.isEmpty()) files.members.push_back({kScreenshot, {}, contents.screenshot_file});
    return files;
}

namespace {

// The app's fault logs since its last install, within the report's bound, or why there are none.
void read_faults(const HdcRunner& r, const ReportRequest& request, ReportContents& contents, const QString& udid_problem,
                 const std::function<QString(const QString&)>& reason) {
    if (request.bundle.isEmpty()) {
        contents.faults_missing = QCoreApplication::translate("BugReport", "没有选择应用");
        return;
    }
    if (stop_requested(r.cancel) || r.deadline.hasExpired()) {
        contents.faults_missing = reason({});
        return;
    }
    // An app's error message, which its fault log quotes, may hold the UDID as its log may.
    if (contents.udid.isEmpty() && !request.include_udid) {
        contents.faults_missing = QCoreApplication::translate("BugReport", "无法读取设备的 UDID（%1），故障日志可能含有它，因此没有放入报告").arg(udid_problem);
        return;
    }
    if (r.log) r.log(QCoreApplication::translate("BugReport", "🧯 读取故障日志..."));
    const RecentFaults recent = recent_fault_logs(r, request.bundle, request.this_run, request.fault_logs, request.fault_log_bytes);
    if (!recent.ok) {
        const QString why = reason(recent.error);
        contents.faults_missing = why != recent.error ? why : QCoreApplication::translate("BugReport", "无法列出故障日志：%1").arg(why);
        return;
    }
    switch (recent.last_install.source) {
        case LastInstall::Source::ThisRun:
        case LastInstall::Source::Device: break;
        case LastInstall::Source::NotInstalled:
        case LastInstall::Source::Unknown: contents.faults_missing = recent.last_install_said; return;
    }
    if (recent.folder_unreadable && recent.logs.empty() && recent.unreadable.isEmpty()) {
        contents.faults_missing = QCoreApplication::translate("BugReport", "设备的故障日志目录无法读取（Permission denied）");
        return;
    }
    contents.faults_since = recent.last_install_said;
    contents.faults_left_out = recent.left_out;
    contents.faults_unreadable = recent.unreadable;
    for (const FaultLog& fetched : recent.logs) {
        ReportContents::Fault fault{fetched, fetched.text.toUtf8()};
        fault.log.text.clear();
        // A log cut short ends with its last whole line: no part of a line (nor of a UDID) the
        // scrubber could not know.
        if (fault.log.cut) fault.utf8.truncate(fault.utf8.lastIndexOf('\n') + 1);
        contents.faults.push_back(std::move(fault));
    }
}

ReportContents ask_device(const HdcRunner& runner, const ReportRequest& request) {
    ReportContents contents;
    if (request.device.isEmpty()) return contents;
    HdcRunner r = runner;
    const DeviceRef ref = DeviceRef::from_id(request.device);
    r.target = ref.key;
    r.server = ref.server;
    r.timeout_ms = std::min(runner.timeout_ms, kQuestionTimeoutMs);
    r.deadline = std::min(runner.deadline, QDeadlineTimer(request.time_limit_ms));
    auto say = [&runner](const QString& line) {
        if (runner.log) runner.log(line);
    };
    const QString gone = QCoreApplication::translate("BugReport", "设备已断开");
    auto out_of_time = [&] { return stop_requested(runner.cancel) || r.deadline.hasExpired(); };
    // A part the device did not give in time says so, whatever the step that asked made of it.
    auto reason = [&](const QString& error) -> QString {
        if (stop_requested(runner.cancel)) return QCoreApplication::translate("BugReport", "已取消");
        if (r.deadline.hasExpired()) {
            return QCoreApplication::translate("BugReport", "超时：问题报告的时限（%1 秒）已到，设备没有及时回答").arg(request.time_limit_ms / 1000.0);
        }
        if (error.contains(QCoreApplication::translate("HdcRunner", "命令执行超时"))) {
            return QCoreApplication::translate("BugReport", "超时：设备没有在 %1 秒内回答").arg(r.timeout_ms / 1000.0);
        }
        return error;
    };

    say(QCoreApplication::translate("BugReport", "🧾 收集设备信息: %1").arg(request.device));
    if (!request.bundle.isEmpty()) contents.installed = query_installed_version(r, request.bundle);
    if (contents.installed && contents.installed->device_gone) {
        contents.hilog_missing = contents.faults_missing = contents.screenshot_missing = gone;
        contents.facts = DeviceFacts{{}, {}, {}, gone, true};
        return contents;
    }
    contents.facts = query_device_facts(r);
    if (!contents.facts->error.isEmpty()) contents.facts->error = reason(contents.facts->error);

    // Read even when not asked for: then it is taken out of every text instead. A device that does
    // not give it may have given it earlier in this session.
    const HdcResult udid = r.run(udid_command(), false);
    if (udid.success) contents.udid = udid_from_output(udid.output);
    QString udid_problem;
    if (!contents.udid.isEmpty()) {
        remember_udid(request.device, contents.udid);
    } else {
        udid_problem = udid.success ? QCoreApplication::translate("BugReport", "设备没有给出 UDID") : reason(udid.output.trimmed());
        contents.udid = remembered_udid(request.device);
    }

    if (request.bundle.isEmpty()) {
        contents.hilog_missing = QCoreApplication::translate("BugReport", "没有选择应用");
    } else if (out_of_time()) {
        contents.hilog_missing = reason({});
    } else if (contents.udid.isEmpty() && !request.include_udid) {
        // Nothing could take an unknown UDID out of the app's own lines.
        contents.hilog_missing = QCoreApplication::translate("BugReport", "无法读取设备的 UDID（%1），应用日志可能含有它，因此没有放入报告").arg(udid_problem);
    } else {
        say(QCoreApplication::translate("BugReport", "📜 读取应用日志..."));
        const AppLogSnapshot log = read_app_log(r, request.bundle, request.hilog_lines);
        contents.pid = log.process.pid;
        if (log.process.state == AppProcess::State::NotRunning) {
            contents.hilog_missing = QCoreApplication::translate("BugReport", "应用未运行");
        } else if (log.process.state == AppProcess::State::Unknown) {
            contents.hilog_missing = log.process.device_gone ? gone : reason(log.process.error);
        } else if (!log.error.isEmpty()) {
            contents.hilog_missing = reason(log.error);
        } else {
            QByteArray text;
            for (const LogEntry& line : log.lines) text += line.utf8 + '\n';
            contents.hilog = text;
        }
    }

    read_faults(r, request, contents, udid_problem, reason);

    if (out_of_time()) {
        contents.screenshot_missing = reason({});
        return contents;
    }
    auto folder = std::make_shared<QTemporaryDir>();
    const ScreenshotResult shot = take_screenshot(r, folder->filePath(QStringLiteral("screenshot.jpeg")));
    if (shot.ok()) {
        contents.screenshot_file = shot.file;
        contents.screenshot_folder = std::move(folder);
    } else {
        contents.screenshot_missing = shot.outcome == ScreenshotResult::Outcome::Cancelled ? QCoreApplication::translate("BugReport", "已取消") : reason(shot.error);
    }
    return contents;
}

}  // namespace

ReportContents gather_report(const HdcRunner& runner, const ReportRequest& request) {
    ReportContents contents = ask_device(runner, request);
    // Every other UDID this process has read, whichever device it came from: also when this
    // device was not asked (none, or gone).
    for (const QString& seen : remembered_udids()) {
        if (seen != contents.udid) contents.other_udids.append(seen);
    }
    return contents;
}

bool write_zip_atomically(const QString& path, const std::vector<ReportMember>& members, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return fail(QCoreApplication::translate("BugReport", "无法创建目录 %1").arg(folder));
    const auto write = reinterpret_cast<QuillfernZipWrite>(module_function("quillfern_zip", "quillfern_zip_write"));
    if (!write) return fail(QCoreApplication::translate("BugReport", "无法写入 zip 文件（缺少模块 quillfern_zip）"));
    // What the module is handed points into these.
    std::vector<QByteArray> texts;
    texts.reserve(members.size() * 2);
    std::vector<QuillfernZipMember> entries;
    for (const ReportMember& member : members) {
        const QByteArray& name = texts.emplace_back(member.name.toUtf8());
        const QByteArray* file = member.file.isEmpty() ? nullptr : &texts.emplace_back(zip_path(member.file));
        // A JPEG is compressed already.
        entries.push_back({name.constData(), member.bytes.constData(), static_cast<size_t>(member.bytes.size()), file ? file->constData() : nullptr,
                           member.name.endsWith(QStringLiteral(".jpeg")) ? 1 : 0});
    }
    char why[512] = {};
    if (write(zip_path(path).constData(), entries.data(), entries.size(), why, sizeof why) != 0) return fail(QString::fromUtf8(why));
    return true;
}

ReportResult write_bug_report(const HdcRunner& runner, const ReportRequest& request) {
    ReportResult result;
    auto say = [&runner](const QString& line) {
        if (runner.log) runner.log(line);
    };
    const ReportContents contents = gather_report(runner, request);
    if (stop_requested(runner.cancel)) {
        result.cancelled = true;
        say(QCoreApplication::translate("BugReport", "⏹ 问题报告已取消，没有写入文件"));
        return result;
    }
    ReportRequest composed = request;
    if (request.console_log_after) composed.console_log = request.console_log_after();
    const ReportFiles files = compose_report(composed, contents);
    const QDateTime time = request.time.isValid() ? request.time : QDateTime::currentDateTime();
    const QString path = !request.output_path.isEmpty()
                             ? QFileInfo(request.output_path).absoluteFilePath()
                             : QDir(request.output_folder).absoluteFilePath(report_file_name(request.bundle, files.version, time));
    for (const ReportPart& part : files.parts) {
        if (!part.missing.isEmpty()) result.missing.push_back(part);
    }
    QString error;
    if (!write_zip_atomically(path, files.members, &error)) {
        result.error = error;
        say(QCoreApplication::translate("BugReport", "❌ 问题报告保存失败: %1").arg(error));
        return result;
    }
    for (const ReportPart& part : result.missing) say(QCoreApplication::translate("BugReport", "⚠️ 报告中缺少 %1: %2").arg(part.name, part.missing.simplified()));
    say(QCoreApplication::translate("BugReport", "✅ 问题报告已保存: %1").arg(QDir::toNativeSeparators(path)));
    result.ok = true;
    result.file = path;
    return result;
}

}  // namespace quillfern
