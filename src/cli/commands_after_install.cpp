#include "cli/command_groups.h"

#include "cli/catalogue_lookup.h"
#include "cli/console_log.h"
#include "cli/log_output.h"
#include "cli/table.h"
#include "common/cancel.h"
#include "device/app_log.h"
#include "device/bug_report.h"
#include "device/installed_version.h"
#include "device/screenshot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QTime>

#include <cstdio>
#include <mutex>

namespace quillfern::cli {
namespace {

// Every usable device when none was named (a question may go to all of them), else the named
// ones, checked as every device command checks them.
std::optional<std::vector<DeviceRef>> every_or_named_device(CommandContext& ctx, int& exit) {
    if (!ctx.invocation().devices.isEmpty()) return ctx.target_devices(true, exit);
    const DeviceList list = ctx.list_all();
    if (stop_requested({})) {
        exit = ctx.interrupted();
        return std::nullopt;
    }
    if (!list.ok) {
        exit = ctx.hdc_failed(list);
        return std::nullopt;
    }
    std::vector<DeviceRef> devices;
    for (const DeviceInfo& d : list.usable()) devices.push_back(d.ref());
    if (devices.empty()) {
        exit = ctx.fail(kExitNoDevice, device_problem(list, {}, QStringLiteral("no usable device: connect one and accept its debugging prompt"))
                                           .section(u'\n', 0, 0));
        return std::nullopt;
    }
    return devices;
}

const char* state_name(InstalledVersion::State state) {
    switch (state) {
        case InstalledVersion::State::Installed: return "installed";
        case InstalledVersion::State::NotInstalled: return "not_installed";
        case InstalledVersion::State::Unknown: break;
    }
    return "unknown";
}

std::string text_of(QByteArrayView utf8) { return std::string(utf8.data(), static_cast<size_t>(utf8.size())); }

ordered entry_json(const LogEntry& e) {
    if (e.kind != LogEntry::Kind::Device) return {{"text", text_of(e.utf8)}};
    return {{"time", text_of(e.time())}, {"pid", e.pid}, {"tid", e.tid}, {"level", std::string(1, level_letter(e.level).toLatin1())},
            {"domain", text_of(e.domain())}, {"process", text_of(e.process())}, {"tag", text_of(e.tag())}, {"message", text_of(e.message())}};
}

// The lines that pass, as one write: a chatty app costs one write per batch, not per line.
void print_lines(const std::vector<LogEntry>& lines, const LogFilter& filter, bool json_lines) {
    QByteArray text;
    for (const LogEntry& e : lines) {
        if (e.kind == LogEntry::Kind::Notice || !filter.accepts(e)) continue;
        if (json_lines) append_json_line(text, e);
        else append_plain_line(text, e);
    }
    if (!text.isEmpty()) write_text(stdout, text);
}

// A follow's text of lines that pass, as one write; one that needs no change is written as it came.
void print_text(QByteArrayView text, const LogFilter& filter, bool json_lines, QByteArray& printed) {
    if (!json_lines && filter.is_everything() && plain_as_is(text)) return write_text(stdout, QByteArray::fromRawData(text.data(), text.size()));
    printed.resize(0);
    for_each_line(text, [&](QByteArrayView line) {
        const LogEntry e = view_hilog_line(line);
        if (!filter.accepts(e)) return;
        if (json_lines) append_json_line(printed, e);
        else append_plain_line(printed, line);
    });
    if (!printed.isEmpty()) write_text(stdout, printed);
}

}  // namespace

int installed(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    int exit = kExitOk;
    json app;
    const std::optional<QString> bundle = bundle_of(ctx, in.arguments.value(0), exit, &app);
    if (!bundle) return exit;
    if (const std::optional<int> failed = ctx.prepare_hdc()) return *failed;
    const std::optional<std::vector<DeviceRef>> targets = every_or_named_device(ctx, exit);
    if (!targets) return exit;

    HdcRunner runner = ctx.runner();
    runner.log = nullptr;  // one line per device below says what came
    runner.timeout_ms = 15000;
    const std::vector<InstalledVersion> versions = query_installed_versions(runner, *targets, *bundle);
    if (stop_requested({})) return ctx.interrupted();

    ordered devices = ordered::array();
    Table table({QStringLiteral("DEVICE"), QStringLiteral("STATE"), QStringLiteral("VERSION"), QStringLiteral("CODE")});
    bool all_answered = true;
    for (const InstalledVersion& v : versions) {
        ctx.log().log(QCoreApplication::translate("Cli", "📱 %1: %2").arg(v.device, v.text()));
        ordered entry{{"key", v.device.toStdString()}, {"state", state_name(v.state)}};
        if (v.state == InstalledVersion::State::Installed) {
            entry["version"] = v.version_name.isEmpty() ? ordered() : ordered(v.version_name.toStdString());
            entry["version_code"] = v.version_code >= 0 ? ordered(v.version_code) : ordered();
        } else if (v.state == InstalledVersion::State::Unknown) {
            entry["error"] = v.error.toStdString();
            all_answered = false;
        }
        devices.push_back(entry);
        table.add({v.device, QString::fromLatin1(state_name(v.state)), v.version_name,
                   v.version_code >= 0 ? QString::number(v.version_code) : QString()});
    }
    if (in.json) {
        write_json(ordered{{"app", {{"id", to_ordered(app.value("id", json()))}, {"bundle_name", bundle->toStdString()}}}, {"devices", devices}});
    } else {
        write_out(table.text());
    }
    return all_answered ? kExitOk : kExitJobFailed;
}

int logs(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    int exit = kExitOk;
    const std::optional<AppOnDevice> chosen = app_on_one_device(ctx, exit);
    if (!chosen) return exit;
    const auto& [bundle, target] = *chosen;
    const QString key = target.id();
    const std::optional<LevelMask> levels = in.levels.isEmpty() ? std::nullopt : parse_level_list(in.levels);
    const LogFilter filter(levels.value_or(kAllLevels), in.grep, LogFilter::Syntax::Plain);
    const ordered document{{"device", key.toStdString()}, {"bundle", bundle.toStdString()}};
    const HdcRunner runner = ctx.runner(target);

    if (!in.follow) {
        const AppLogSnapshot snapshot = read_app_log(runner, bundle, -1, levels);
        if (stop_requested({})) return ctx.interrupted(document);
        switch (snapshot.process.state) {
            case AppProcess::State::NotRunning:
                return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "应用未运行: %1（设备 %2）").arg(bundle, key), document);
            case AppProcess::State::Unknown:
                return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "无法获取应用进程: %1").arg(snapshot.process.error), document);
            case AppProcess::State::Running: break;
        }
        if (!snapshot.error.isEmpty()) return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "无法读取应用日志: %1").arg(snapshot.error), document);
        if (in.json) {
            ordered lines = ordered::array();
            for (const LogEntry& e : snapshot.lines) {
                if (filter.accepts(e)) lines.push_back(entry_json(e));
            }
            ordered with_lines = document;
            with_lines["pid"] = snapshot.process.pid;
            with_lines["lines"] = lines;
            write_json(with_lines);
        } else {
            print_lines(snapshot.lines, filter, false);
        }
        return kExitOk;
    }

    // The follow: lines on standard output as they come, the program's notices on standard error.
    AppLogCallbacks callbacks;
    callbacks.lines = [&](std::vector<LogEntry>&& notices) {
        for (const LogEntry& e : notices) ctx.log().log(e.text());
    };
    QByteArray printed;
    // Hundreds of thousands of lines a second: each text goes out in one write, not copied
    // through stdio's buffer and flushed in pieces.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    callbacks.text = [&](QByteArrayView text) { print_text(text, filter, in.json, printed); };
    AppLogFollowOptions options;
    options.bundle = bundle;
    options.device_levels = levels;
    const FollowStatus end = follow_app_log(runner, options, callbacks, [] { return stop_requested({}); });
    switch (end.state) {
        case FollowStatus::State::DeviceLost:
            return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "与设备的连接已中断: %1").arg(end.error), document);
        case FollowStatus::State::Failed:
            return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "日志跟踪失败: %1").arg(end.error), document);
        default: return kExitOk;  // Ctrl+C ends a follow as the user meant it to
    }
}

int screenshot(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    // A path hdc cannot write to is refused before hdc is asked anything.
    if (!in.output.isEmpty()) {
        if (const std::optional<QString> problem = screenshot_path_problem(in.output)) return ctx.fail(kExitUsage, *problem);
    }
    if (const std::optional<int> failed = ctx.prepare_hdc()) return *failed;
    int exit = kExitOk;
    const std::optional<std::vector<DeviceRef>> targets = ctx.target_devices(false, exit);
    if (!targets) return exit;
    const DeviceRef& target = targets->front();
    const QString key = target.id();
    const QString file = !in.output.isEmpty()
                             ? in.output
                             : QDir(screenshots_folder(ctx.download_dir())).filePath(screenshot_file_name(key, QDateTime::currentDateTime()));
    const ScreenshotResult shot = take_screenshot(ctx.runner(target), file);
    ordered document{{"device", key.toStdString()}};
    if (stop_requested({}) || shot.outcome == ScreenshotResult::Outcome::Cancelled) return ctx.interrupted(document);
    if (!shot.ok()) {
        if (!shot.device_line.isEmpty()) document["device_line"] = shot.device_line.toStdString();
        return ctx.fail(kExitJobFailed, shot.error, document);
    }
    if (in.json) {
        document["file"] = shot.file.toStdString();
        document["bytes"] = shot.bytes;
        write_json(document);
    } else {
        write_out(QDir::toNativeSeparators(shot.file) + u'\n');
    }
    return kExitOk;
}

int report(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    int exit = kExitOk;
    json app;
    std::optional<CatalogueConnection> connection;
    const std::optional<QString> bundle = bundle_of(ctx, in.arguments.value(0), exit, &app, &connection);
    if (!bundle) return exit;
    if (const std::optional<int> failed = ctx.prepare_hdc()) return *failed;

    // The report is written without a device too: it then says there was none.
    std::optional<DeviceRef> device;
    if (!in.devices.isEmpty()) {
        const std::optional<std::vector<DeviceRef>> targets = ctx.target_devices(false, exit);
        if (!targets) return exit;
        device = targets->front();
    } else {
        const DeviceList list = ctx.list_all();
        if (stop_requested({})) return ctx.interrupted();
        const std::vector<DeviceInfo> usable = list.ok ? list.usable() : std::vector<DeviceInfo>{};
        if (usable.size() > 1) {
            QStringList ids;
            for (const DeviceInfo& d : usable) ids.append(d.id());
            return ctx.fail(kExitUsage, QStringLiteral("%1 devices are connected (%2): choose with --device KEY").arg(usable.size()).arg(ids.join(QStringLiteral(", "))));
        }
        if (usable.empty()) ctx.log().log(QCoreApplication::translate("Cli", "⚠️ 没有可用的设备，报告中不含设备信息"));
        else device = usable.front().ref();
    }

    // console.log: this command's own lines, as they went to standard error.
    QString console;
    std::mutex console_mutex;
    HdcRunner runner = ctx.runner(device);
    runner.log = [&](const QString& line) {
        ctx.log().log(line);
        std::lock_guard lock(console_mutex);
        console += QStringLiteral("[%1] %2\n").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), line);
    };
    ReportRequest request;
    request.app_name = member_text(app, "name");
    request.bundle = *bundle;
    request.device = device ? device->id() : QString();
    request.include_udid = in.with_udid;
    request.secrets = {connection->api_key};
    request.quillfern_version = QCoreApplication::applicationVersion();
    request.output_folder = reports_folder(ctx.download_dir());
    request.output_path = in.output;
    request.time = QDateTime::currentDateTime();
    request.console_log_after = [&] {
        std::lock_guard lock(console_mutex);
        return console;
    };
    const ReportResult result = write_bug_report(runner, request);
    if (stop_requested({})) return ctx.interrupted();
    if (!result.ok) return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "问题报告保存失败: %1").arg(result.error));
    ordered missing = ordered::array();
    for (const ReportPart& part : result.missing) missing.push_back({{"part", part.name.toStdString()}, {"reason", part.missing.toStdString()}});
    if (in.json) {
        write_json(ordered{{"file", result.file.toStdString()}, {"device", device ? ordered(device->id().toStdString()) : ordered()}, {"missing", missing}});
    } else {
        write_out(QDir::toNativeSeparators(result.file) + u'\n');
    }
    return kExitOk;
}

}  // namespace quillfern::cli
