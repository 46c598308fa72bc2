#include "device/bug_report.h"

#include "device/app_log.h"
#include "device/device_commands.h"
#include "device/device_list.h"
#include "device/screenshot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <memory>

namespace quillfern {
namespace {

using ordered = nlohmann::ordered_json;

const QString kHilog = QStringLiteral("hilog.txt");
const QString kScreenshot = QStringLiteral("screenshot.jpeg");
const QString kConsole = QStringLiteral("console.log");
const QString kDevice = QStringLiteral("device");
const QString kUdid = QStringLiteral("udid");

QString file_safe(const QString& text) {
    QString safe = text;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return safe.isEmpty() ? QStringLiteral("unknown") : safe;
}

// Takes the secrets, and the UDID when it was not asked for, out of a text.
class Scrubber final {
public:
    Scrubber(const ReportRequest& request, const ReportContents& contents) {
        for (const QString& secret : request.secrets) {
            if (!secret.isEmpty()) replacements_.append({secret, QCoreApplication::translate("BugReport", "[已隐去]")});
        }
        if (!request.include_udid && !contents.udid.isEmpty()) replacements_.append({contents.udid, QCoreApplication::translate("BugReport", "[UDID 已隐去]")});
    }
    QString text(QString value) const {
        for (const auto& [from, to] : replacements_) value.replace(from, to);
        return value;
    }
    QByteArray bytes(const QByteArray& value) const {
        if (replacements_.isEmpty()) return value;
        QByteArray out = value;
        for (const auto& [from, to] : replacements_) out.replace(from.toUtf8(), to.toUtf8());
        return out;
    }

private:
    QList<std::pair<QString, QString>> replacements_;
};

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

}  // namespace

QString reports_folder(const QString& download_dir) { return QDir(download_dir).filePath(QStringLiteral("reports")); }

QString report_file_name(const QString& bundle, const QString& version, const QDateTime& time) {
    return QStringLiteral("quillfern-report-%1-%2-%3.zip").arg(file_safe(bundle), file_safe(version), time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

ReportFiles compose_report(const ReportRequest& request, const ReportContents& contents) {
    ReportFiles files;
    const Scrubber scrub(request, contents);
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
    files.parts.push_back({kScreenshot, contents.screenshot ? QString() : scrub.text(contents.screenshot_missing.isEmpty() ? no_device : contents.screenshot_missing)});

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
    md += QStringLiteral("\n## %1\n\n").arg(QCoreApplication::translate("BugReport", "内容"));
    for (const ReportPart& part : files.parts) {
        md += part.missing.isEmpty() ? QStringLiteral("- %1: %2\n").arg(part.name, QCoreApplication::translate("BugReport", "已包含"))
                                     : QStringLiteral("- %1: %2\n").arg(part.name, QCoreApplication::translate("BugReport", "缺失（%1）").arg(part.missing.simplified()));
    }

    files.members.emplace_back(QStringLiteral("report.md"), scrub.text(md).toUtf8());
    files.members.emplace_back(QStringLiteral("report.json"), scrub.bytes(QByteArray::fromStdString(document.dump(2)) + '\n'));
    files.members.emplace_back(kConsole, scrub.text(request.console_log).toUtf8());
    if (contents.hilog) files.members.emplace_back(kHilog, scrub.bytes(*contents.hilog));
    if (contents.screenshot) files.members.emplace_back(kScreenshot, *contents.screenshot);
    return files;
}

ReportContents gather_report(const HdcRunner& runner, const ReportRequest& request) {
    ReportContents contents;
    if (request.device.isEmpty()) return contents;
    HdcRunner r = runner;
    const DeviceRef ref = DeviceRef::from_id(request.device);
    r.target = ref.key;
    r.server = ref.server;
    auto say = [&runner](const QString& line) {
        if (runner.log) runner.log(line);
    };
    const QString gone = QCoreApplication::translate("BugReport", "设备已断开");

    say(QCoreApplication::translate("BugReport", "🧾 收集设备信息: %1").arg(request.device));
    if (!request.bundle.isEmpty()) contents.installed = query_installed_version(r, request.bundle);
    if (contents.installed && contents.installed->device_gone) {
        contents.hilog_missing = contents.screenshot_missing = gone;
        contents.facts = DeviceFacts{{}, {}, {}, gone, true};
        return contents;
    }
    contents.facts = query_device_facts(r);
    // Read even when not asked for: then it is taken out of every text instead.
    const HdcResult udid = r.run(udid_command(), false);
    if (udid.success) contents.udid = udid_from_output(udid.output);

    if (request.bundle.isEmpty()) {
        contents.hilog_missing = QCoreApplication::translate("BugReport", "没有选择应用");
    } else {
        say(QCoreApplication::translate("BugReport", "📜 读取应用日志..."));
        const AppLogSnapshot log = read_app_log(r, request.bundle, request.hilog_lines);
        contents.pid = log.process.pid;
        if (log.process.state == AppProcess::State::NotRunning) {
            contents.hilog_missing = QCoreApplication::translate("BugReport", "应用未运行");
        } else if (log.process.state == AppProcess::State::Unknown) {
            contents.hilog_missing = log.process.device_gone ? gone : log.process.error;
        } else if (!log.error.isEmpty()) {
            contents.hilog_missing = log.error;
        } else {
            QByteArray text;
            for (const LogEntry& line : log.lines) text += line.utf8 + '\n';
            contents.hilog = text;
        }
    }
    if (stop_requested(runner.cancel)) {
        contents.screenshot_missing = QCoreApplication::translate("BugReport", "已取消");
        return contents;
    }
    QTemporaryDir temp;
    const ScreenshotResult shot = take_screenshot(r, temp.filePath(QStringLiteral("screenshot.jpeg")));
    if (shot.ok()) {
        QFile file(shot.file);
        if (file.open(QIODevice::ReadOnly)) contents.screenshot = file.readAll();
        else contents.screenshot_missing = file.errorString();
    } else {
        contents.screenshot_missing = shot.outcome == ScreenshotResult::Outcome::Cancelled ? QCoreApplication::translate("BugReport", "已取消") : shot.error;
    }
    return contents;
}

bool write_zip_atomically(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Built in memory, then written through QSaveFile: the name gets the whole zip or nothing.
    zip_error_t zip_error;
    zip_error_init(&zip_error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zip_error);
    if (!buffer) return fail(QString::fromUtf8(zip_error_strerror(&zip_error)));
    const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> holder(buffer, zip_source_free);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zip_error);
    if (!archive) return fail(QString::fromUtf8(zip_error_strerror(&zip_error)));
    zip_source_keep(buffer);  // the archive's close must leave the buffer for reading back
    for (const auto& [name, data] : members) {
        zip_source_t* source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (source) zip_source_free(source);
            const QString why = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return fail(why);
        }
        // A JPEG is compressed already. Members unpack as plain files the user may read (0644).
        if (name.endsWith(QStringLiteral(".jpeg"))) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0100644u << 16);
    }
    if (zip_close(archive) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return fail(why);
    }
    if (zip_source_open(buffer) != 0) return fail(QString::fromUtf8(zip_error_strerror(zip_source_error(buffer))));
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    QByteArray bytes(static_cast<qsizetype>(std::max<zip_int64_t>(size, 0)), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(bytes.size()));
    zip_source_close(buffer);
    if (read != size) return fail(QCoreApplication::translate("BugReport", "无法读取生成的压缩包"));

    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return fail(QCoreApplication::translate("BugReport", "无法创建目录 %1").arg(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

ReportResult write_bug_report(const HdcRunner& runner, const ReportRequest& request) {
    ReportResult result;
    auto say = [&runner](const QString& line) {
        if (runner.log) runner.log(line);
    };
    const ReportContents contents = gather_report(runner, request);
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
