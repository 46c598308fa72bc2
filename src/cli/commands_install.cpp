/*
 * Carries out install, install-local and uninstall. The two install commands settle what to
 * install and on which devices, fill an InstallContext and hand it to the install job; report_job
 * then turns the JobReport into a table or a JSON document and an exit status. uninstall has no
 * job behind it: it walks the devices itself and builds its own table and document. In all three,
 * prepare_hdc comes before target_devices, and a step that cannot go on ends the command with the
 * status it was given.
 */
#include "cli/command_groups.h"

#include "cli/catalogue_lookup.h"
#include "cli/install_report.h"
#include "cli/table.h"
#include "common/cancel.h"
#include "device/bundle_check.h"
#include "device/device_commands.h"
#include "device/hdc_error.h"
#include "install/install_job.h"
#include "install/package_reader.h"

#include <QtCore/QCoreApplication>

namespace quillfern::cli {
namespace {

// The devices where a cancel left bm at work, and what each held right after: said with the
// interruption, since the install may still happen there.
QString unknown_results(const std::vector<DeviceOutcome>& outcomes) {
    QStringList said;
    for (const DeviceOutcome& o : outcomes) {
        // Outcomes already settled need no mention here; with none unknown the result is an empty
        // string.
        if (o.kind != DeviceOutcome::Kind::Unknown) continue;
        // Section 0 of the explanation is its first line and section 2 its third, the one between
        // being blank. The three texts go into a single arg call, so a "%1" inside a device's text
        // is not taken for a placeholder.
        said.append(QStringLiteral("%1: %2 %3").arg(o.device, o.explanation.section(u'\n', 0, 0), o.explanation.section(u'\n', 2, 2)));
    }
    return said.join(QStringLiteral("; "));
}

// An install job's end: its exit status, and each device's outcome as a table or in `document`.
int report_job(CommandContext& ctx, const JobReport& report, ordered document) {
    const Invocation& in = ctx.invocation();
    Table table({QStringLiteral("DEVICE"), QStringLiteral("RESULT"), QStringLiteral("DETAIL")});
    ordered devices = ordered::array();
    for (const DeviceOutcome& o : report.outcomes) {
        // Described before the end is looked at, because a cancelled job reports its devices too.
        DescribedOutcome described = describe_outcome(o);
        table.add({o.device, described.outcome, described.detail});
        devices.push_back(std::move(described.entry));
    }
    switch (report.end) {
        // These ends come before any device result worth listing, so the document goes out with
        // what the caller put in it and no "devices" member.
        case JobReport::End::NoDevice: return ctx.fail(kExitNoDevice, report.message, document);
        case JobReport::End::Catalogue: return ctx.fail(kExitCatalogue, report.message, document);
        case JobReport::End::Cancelled:
            // A job cancelled before its first outcome leaves "devices" out instead of showing an
            // empty list.
            if (!report.outcomes.empty()) document["devices"] = devices;
            return ctx.interrupted(document, unknown_results(report.outcomes));
        case JobReport::End::Busy:
        case JobReport::End::HdcFailed:
        case JobReport::End::Failed: return ctx.fail(kExitJobFailed, report.message, document);
        // The one end that goes on to the table, the summary and the status below.
        case JobReport::End::DeviceSteps: break;
    }
    // An app that was installed but crashed or was not running afterwards counts against the run:
    // one device Installed and one Crashed gives status 1.
    const bool all_installed = std::all_of(report.outcomes.begin(), report.outcomes.end(),
                                           [](const DeviceOutcome& o) { return o.kind == DeviceOutcome::Kind::Installed; });
    document["devices"] = devices;
    // Decided by the outcomes and not by the options, so --all-devices with a single device
    // attached gives no summary.
    if (report.outcomes.size() > 1) {
        // Crashes after the start are counted apart from failed installs.
        auto count = [&](std::initializer_list<DeviceOutcome::Kind> kinds) {
            return std::count_if(report.outcomes.begin(), report.outcomes.end(), [&](const DeviceOutcome& o) {
                return std::find(kinds.begin(), kinds.end(), o.kind) != kinds.end();
            });
        };
        using K = DeviceOutcome::Kind;
        // NotVerified and Cancelled have no count of their own. Three devices ending Installed,
        // NotVerified and Cancelled give installed 1 and failed 2, the rest 0.
        document["summary"] = {{"installed", count({K::Installed})}, {"crashed", count({K::Crashed})}, {"not_running", count({K::NotRunning})},
                               {"failed", count({K::Failed, K::NotVerified, K::Cancelled})}, {"unknown", count({K::Unknown})}};
    }
    if (in.json) write_json(document);
    else write_out(table.text());
    return all_installed ? kExitOk : kExitJobFailed;
}

}  // namespace

// Installs a catalogue version. The app and version stay at hand both as JSON, for the ids in the
// report, and as typed values, for the job.
int install(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const std::optional<CatalogueConnection> connection = ctx.catalogue();
    if (!connection) return ctx.no_catalogue();
    CatalogueLookup lookup(ctx, *connection);
    if (const std::optional<int> exit = ctx.prepare_hdc()) return *exit;
    const QString app_id = in.arguments.value(0);
    // Filled by whichever of the lookups below comes back empty, and returned as it stands then.
    int exit = kExitOk;
    DeviceList listed;
    // The devices are settled before the app is looked up, so a run without a target ends before
    // those lookups. The list that was read on the way is kept in `listed` and handed to the job.
    const std::optional<std::vector<DeviceRef>> targets = ctx.target_devices(true, exit, &listed);
    if (!targets) return exit;
    const std::optional<json> app = lookup.find_app(app_id, exit);
    if (!app) return exit;
    // value(1) gives an empty string when VERSION_ID was left out, where an index would run past
    // the end.
    const std::optional<json> version = lookup.find_version(app_id, in.arguments.value(1), exit);
    if (!version) return exit;

    InstallContext context = install_context(ctx);
    context.listed = std::move(listed);
    context.app = read_app(*app);
    const CatalogueVersion typed = read_version(*version);
    context.base_url = connection->base_url;
    context.api_key = connection->api_key;
    // --all-devices takes the path for several devices even when it finds just one, so the option
    // and not the number attached decides. Without it, two --device options also make `one` false.
    const bool one = targets->size() == 1 && !in.all_devices;
    // Either `device` or `devices` is filled, to match the function called below; both must follow
    // the same `one`.
    if (one) context.device = targets->front();
    else context.devices = *targets;
    const JobReport report = one ? install_app_version(context, typed) : install_on_all_devices(context, typed);

    // The ids as the catalogue wrote them (a number stays a number).
    ordered document{{"app", {{"id", to_ordered(app->value("id", json()))}, {"name", context.app.name.value_or(QString()).toStdString()},
                              {"bundle_name", context.app.bundle_name.value_or(QString()).toStdString()}}},
                     {"version", {{"id", to_ordered(version->at("id"))}, {"version", typed.name.value_or(QString()).toStdString()}}}};
    return report_job(ctx, report, std::move(document));
}

// Packages from this computer: the set is checked before anything reaches hdc.
int install_local(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const PackageSetRead read = read_package_set(in.arguments);
    // A set that cannot be installed is a usage error, as the command line named the files.
    if (!read.set) return ctx.fail(kExitUsage, read.error);
    // A reference into `read`, which therefore has to live until the job has ended.
    const PackageSet& set = *read.set;
    ordered files = ordered::array();
    for (const PackageInfo& p : set.packages) {
        files.push_back({{"file", p.path.toStdString()}, {"type", p.module_type.toStdString()},
                         {"module", p.module_name.toStdString()}, {"bytes", p.size}});
    }
    ordered document{{"bundle", {{"name", set.bundle_name().toStdString()}, {"version", set.version_name().toStdString()},
                                 {"version_code", set.version_code()}, {"files", files}}}};
    if (const std::optional<int> exit = ctx.prepare_hdc()) return *exit;
    int exit = kExitOk;
    DeviceList listed;
    const std::optional<std::vector<DeviceRef>> targets = ctx.target_devices(true, exit, &listed);
    if (!targets) return exit;

    InstallContext context = install_context(ctx);
    context.listed = std::move(listed);
    // The same choice as in install: one chosen device goes to install_packages, anything else to
    // the call for several.
    const bool one = targets->size() == 1 && !in.all_devices;
    if (one) context.device = targets->front();
    else context.devices = *targets;
    const JobReport report = one ? install_packages(context, set) : install_packages_on_all_devices(context, set);
    return report_job(ctx, report, std::move(document));
}

// Removes the app from one device after another. A failure or an unknown result on one device does
// not keep the next from its turn; a stop request does end the loop.
int uninstall(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const std::optional<CatalogueConnection> connection = ctx.catalogue();
    if (!connection) return ctx.no_catalogue();
    CatalogueLookup lookup(ctx, *connection);
    if (const std::optional<int> exit = ctx.prepare_hdc()) return *exit;
    int exit = kExitOk;
    const std::optional<std::vector<DeviceRef>> targets = ctx.target_devices(true, exit);
    if (!targets) return exit;
    const std::optional<json> app = lookup.find_app(in.arguments.value(0), exit);
    if (!app) return exit;
    const QString bundle = member_text(*app, "bundle_name");
    ordered devices = ordered::array();
    Table table({QStringLiteral("DEVICE"), QStringLiteral("RESULT"), QStringLiteral("DETAIL")});
    bool all_done = true;
    for (const DeviceRef& device : *targets) {
        const QString key = device.id();
        // With several devices each line names its device, as in an install on several devices.
        const auto say = [&ctx, key, several = targets->size() > 1](const QString& line) {
            ctx.log().log(several ? u'[' + key + QStringLiteral("] ") + line : line);
        };
        // Each device gets its own runner, and its log is replaced so that the runner's lines
        // carry the same device prefix as those written here.
        HdcRunner r = ctx.runner(device);
        r.log = say;
        say(QCoreApplication::translate("Cli", "🗑️ 卸载应用: %1").arg(member_text(*app, "name")));
        const UninstallRun run = uninstall_bundle(r, bundle);
        ordered entry{{"key", key.toStdString()}};
        // Asked before the stop request: a stop can be what left the result unknown, and the plain
        // interruption below would not say that the uninstall may still happen.
        if (run.unknown()) {
            // bm goes on on the device: the uninstall may still happen there.
            const QString unknown = run.unknown_text(bundle);
            entry["outcome"] = "unknown";
            entry["error"] = unknown.toStdString();
            // Relies on `holds` being set whenever the run is unknown.
            entry["device_holds"] = holds_entry(*run.holds);
            if (stop_requested({})) {
                return ctx.interrupted(ordered{{"devices", ordered::array({entry})}},
                                       QStringLiteral("%1: %2 %3").arg(key, unknown.section(u'\n', 0, 0), unknown.section(u'\n', 2, 2)));
            }
            // The table has room for what the device holds; the reason stays in the JSON entry's
            // "error".
            table.add({key, QStringLiteral("unknown"), unknown.section(u'\n', 2, 2)});
            all_done = false;
        } else if (stop_requested({})) {
            return ctx.interrupted();
        } else if (run.result.success) {
            say(QCoreApplication::translate("Cli", "✅ 卸载成功"));
            entry["outcome"] = "uninstalled";
            table.add({key, QStringLiteral("uninstalled"), {}});
        } else {
            // The log gets hdc's output as it came, the JSON entry the whole explanation, and the
            // table that explanation's first line.
            say(QCoreApplication::translate("Cli", "❌ 卸载失败: %1").arg(run.result.output));
            const QString explanation = format_hdc_error(run.result.output);
            entry["outcome"] = "failed";
            entry["error"] = explanation.toStdString();
            table.add({key, QStringLiteral("failed"), explanation.section(u'\n', 0, 0)});
            all_done = false;
        }
        devices.push_back(entry);
    }
    if (in.json) {
        write_json(ordered{{"app", {{"id", to_ordered(app->value("id", json()))}, {"bundle_name", member_text(*app, "bundle_name").toStdString()}}},
                           {"devices", devices}});
    } else {
        write_out(table.text());
    }
    // One failed or unknown device among several is enough for status 1.
    return all_done ? kExitOk : kExitJobFailed;
}

}  // namespace quillfern::cli
