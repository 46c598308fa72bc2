// `faults`: the app's fault logs on one device, newest first, and with --pull a copy of them.
#include "cli/command_groups.h"

#include "cli/catalogue_lookup.h"
#include "cli/table.h"
#include "common/cancel.h"
#include "device/fault_list.h"
#include "device/fault_pull.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace quillfern::cli {
namespace {

const char* source_name(LastInstall::Source source) {
    switch (source) {
        case LastInstall::Source::ThisRun: return "this_run";
        case LastInstall::Source::Device: return "device";
        case LastInstall::Source::NotInstalled: return "not_installed";
        case LastInstall::Source::Unknown: break;
    }
    return "unknown";
}

bool install_known(const FaultList& list) {
    return list.last_install.source == LastInstall::Source::ThisRun || list.last_install.source == LastInstall::Source::Device;
}

ordered entry_json(const FaultListEntry& e, const FaultList& list) {
    const FaultLog& f = e.log;
    auto text = [](const QString& value) { return value.isEmpty() ? ordered() : ordered(value.toStdString()); };
    return {{"file", f.name.file.toStdString()},
            {"kind", f.name.kind.toStdString()},
            {"time", f.time().toStdString()},
            {"ms", f.name.ms},
            {"reason", text(f.reason)},
            {"error", text(f.error)},
            {"message", text(f.message)},
            {"process_life_time", text(f.process_life_time)},
            {"bytes", e.bytes},
            {"after_install", install_known(list) ? ordered(e.after_install) : ordered()}};
}

}  // namespace

int faults(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    int exit = kExitOk;
    // A folder hdc cannot write into is refused before hdc is asked anything.
    if (!in.pull.isEmpty()) {
        if (const std::optional<QString> problem = pull_folder_problem(in.pull)) return ctx.fail(kExitUsage, *problem);
    }
    const std::optional<AppOnDevice> chosen = app_on_one_device(ctx, exit);
    if (!chosen) return exit;
    const auto& [bundle, target] = *chosen;
    const QString key = target.id();
    ordered document{{"device", key.toStdString()}, {"bundle", bundle.toStdString()}};

    HdcRunner runner = ctx.runner(target);
    runner.log = nullptr;  // the lines below say what came
    runner.timeout_ms = 20000;
    FaultListRequest request;
    request.bundle = bundle;
    if (!in.since.isEmpty()) request.since = parse_fault_since(in.since);
    ctx.log().log(QCoreApplication::translate("Cli", "🧯 读取故障日志: %1（设备 %2）").arg(bundle, key));
    const FaultList list = list_app_faults(runner, request);
    if (stop_requested({})) return ctx.interrupted(document);
    if (!list.ok) return ctx.fail(kExitJobFailed, QCoreApplication::translate("Cli", "无法读取故障日志: %1").arg(list.error), document);

    ctx.log().log(QCoreApplication::translate("Cli", "🧯 %1 个故障日志，其中 %2 个在最后一次安装之后").arg(list.entries.size()).arg(list.after_install_count()));
    ctx.log().log(last_install_text(list));
    if (list.folder_unreadable) ctx.log().log(QCoreApplication::translate("Cli", "⚠️ 设备的故障日志目录无法读取（Permission denied）"));
    if (list.not_listed > 0) {
        ctx.log().log(QCoreApplication::translate("Cli", "⚠️ 另有 %1 个更早的故障日志未列出（最多列出 %2 个）").arg(list.not_listed).arg(kMaxListedFaultLogs));
    }

    std::optional<FaultPull> pull;
    if (!in.pull.isEmpty()) {
        pull = pull_fault_logs(runner, list.entries, in.pull);
        for (const FaultPullFile& f : pull->files) {
            ctx.log().log(f.error.isEmpty() ? QCoreApplication::translate("Cli", "📥 %1").arg(QDir::toNativeSeparators(f.local))
                                            : QCoreApplication::translate("Cli", "❌ %1: %2").arg(f.file, f.error));
        }
        if (pull->cancelled || stop_requested({})) return ctx.interrupted(document);
    }

    ordered entries = ordered::array();
    Table table({QStringLiteral("TIME"), QStringLiteral("KIND"), QStringLiteral("NEW"), QStringLiteral("LIFE"), QStringLiteral("REASON"), QStringLiteral("FILE")});
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const FaultListEntry& e = list.entries[i];
        ordered entry = entry_json(e, list);
        if (pull) {
            const FaultPullFile& f = pull->files[i];
            if (f.error.isEmpty()) entry["pulled"] = f.local.toStdString();
            else entry["pull_error"] = f.error.toStdString();
        }
        entries.push_back(entry);
        const QString fresh = install_known(list) ? (e.after_install ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("-");
        table.add({e.log.time(), e.log.name.kind, fresh, e.log.process_life_time, e.log.reason, e.log.name.file});
    }
    if (in.json) {
        ordered last{{"source", source_name(list.last_install.source)}};
        if (list.last_install.source == LastInstall::Source::Device) {
            last["time"] = last_install_time(list).toStdString();
            last["ms"] = list.last_install.device_ms;
        }
        document["last_install"] = last;
        if (list.since_ms) {
            document["since"] = {{"time", list.clock ? device_wall_time(*list.since_ms, *list.clock).toStdString() : std::string()}, {"ms", *list.since_ms}};
        }
        document["faults"] = entries;
        document["not_listed"] = list.not_listed;
        if (list.folder_unreadable) document["folder_unreadable"] = true;
        write_json(document);
    } else {
        write_out(table.text());
    }
    return pull && !pull->ok() ? kExitJobFailed : kExitOk;
}

}  // namespace quillfern::cli
