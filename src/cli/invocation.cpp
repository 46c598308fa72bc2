#include "cli/invocation.h"

#include "device/fault_list.h"
#include "device/hilog_line.h"
#include "device/launch_check.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QHash>

namespace quillfern::cli {
namespace {

struct CommandInfo {
    const char* name;
    int min_arguments;
    int max_arguments;
    QStringList options;  // command options it takes, besides the global ones
    const char* usage;
    const char* summary;
};

const QList<CommandInfo>& commands() {
    static const QList<CommandInfo> infos = {
        {"apps", 0, 0, {}, "apps", "List the catalogue's apps."},
        {"versions", 1, 1, {"page", "all"}, "versions APP_ID [--page N] [--all]",
         "List an app's versions: one page of 20 (page 1 unless --page), or every page with --all."},
        {"info", 1, 1, {}, "info VERSION_ID", "Show one version's details."},
        {"devices", 0, 0, {}, "devices", "List the devices hdc sees: key, state, connection, name (and server)."},
        {"connect", 1, 1, {}, "connect HOST:PORT",
         "Connect a device over the network (hdc tconn) and remember it: when it goes away (a reboot,\n"
         "a dropped Wi-Fi link), the next command or the window connects it again."},
        {"disconnect", 1, 1, {}, "disconnect HOST:PORT", "Drop a network device's connection and forget it."},
        {"install", 1, 2, {"device", "all-devices", "launch-check"}, "install APP_ID [VERSION_ID] [--device KEY]... [--all-devices] [--launch-check SECONDS]",
         "Download a version's HAP and HSP, install them on the device, verify and start the app, then\n"
         "watch it: an app that crashes or is not running afterwards fails the install (status 1).\n"
         "Without VERSION_ID: the first version of page 1. Without --device: the only usable device."},
        {"install-local", 1, 100000, {"device", "all-devices", "launch-check"},
         "install-local FILE... [--device KEY]... [--all-devices] [--launch-check SECONDS]",
         "Install HAP and HSP files from this computer, verify, start and watch the app. A folder stands for\n"
         "the .hap/.hsp files in it (not in its subfolders). One install takes exactly one entry HAP,\n"
         "any feature HAPs and HSPs, all of one bundle; anything else exits with status 2 before any\n"
         "device is touched. Without --device: the only usable device."},
        {"udid", 0, 0, {"device"}, "udid [--device KEY]", "Show a device's UDID."},
        {"uninstall", 1, 1, {"device", "all-devices"}, "uninstall APP_ID [--device KEY]... [--all-devices]",
         "Remove an app from the device."},
        {"installed", 1, 1, {"device"}, "installed APP_ID [--device KEY]...",
         "Show which version of the app each device holds (bm dump), asked of every device at once.\n"
         "Without --device: every usable device."},
        {"logs", 0, 1, {"device", "bundle", "follow", "level", "grep"},
         "logs APP_ID|--bundle NAME [--device KEY] [--follow] [--level W,E,F] [--grep TEXT]",
         "Print the app's log lines since it last started (hilog for its process). With --follow,\n"
         "go on printing them as they come, across restarts of the app, until Ctrl+C (status 0);\n"
         "nothing is left running on the device. Without --device: the only usable device."},
        {"faults", 0, 1, {"device", "bundle", "since", "pull"}, "faults APP_ID|--bundle NAME [--device KEY] [--since TIME] [--pull DIR]",
         "List the app's fault logs on the device (the fault logger's jscrash, cppcrash and appfreeze\n"
         "logs), newest first: time, kind, reason, process life time, and whether the device wrote it\n"
         "after the app's last install (bm dump's install time, both by the device's clock). Only this\n"
         "app's logs are read, each by its name; no other app's log is copied. Without --device: the\n"
         "only usable device."},
        {"screenshot", 0, 0, {"device", "output"}, "screenshot [--device KEY] [-o FILE]",
         "Take a screenshot of the device (a JPEG) and print where it was saved: FILE, or the\n"
         "screenshots folder under the download folder."},
        {"watch", 1, 1, {"device", "all-devices", "interval", "junit", "once", "launch-check"},
         "watch APP_ID [--device KEY]... [--all-devices] [--interval SECONDS] [--junit FILE] [--once] [--launch-check SECONDS]",
         "Keep the devices on the app's newest version: look at page 1 of its versions now and every\n"
         "--interval seconds, and install the first version there (as `install` does, launch check\n"
         "included) on every chosen device that does not hold it (bm dump). A version that failed on a\n"
         "device is tried there again only after 30 minutes or once a newer one is published. One JSON\n"
         "line per device install on standard output. Ctrl+C or SIGTERM ends it: status 0 when no\n"
         "install of the run failed, else 1. A catalogue or hdc server that does not answer is said\n"
         "once and asked again at the next look. Without --device: the only usable device."},
        {"report", 1, 1, {"device", "output", "with-udid"}, "report APP_ID [--device KEY] [-o FILE] [--with-udid]",
         "Write a bug report zip: report.md, report.json (app, installed version, device model,\n"
         "system version, API level), console.log, the app's hilog.txt, its fault logs since its last\n"
         "install (faults/, the newest 5, each at most 2 MB) and a screenshot. A part that cannot be\n"
         "had is named in the report and the rest is still written. The API key is never in\n"
         "it, the UDID only with --with-udid. Without -o: the reports folder under the download folder."},
    };
    return infos;
}

const CommandInfo* find_command(const QString& name) {
    for (const CommandInfo& info : commands()) {
        if (name == QLatin1String(info.name)) return &info;
    }
    return nullptr;
}

const char* const kGlobalHelp =
    "Global options:\n"
    "  --server URL            the catalogue service's base address\n"
    "  --download-dir DIR      where the packages are downloaded\n"
    "  --hdc PATH              the hdc program to run\n"
    "  --hdc-server HOST:PORT  the hdc server with the devices (another machine's); may be\n"
    "                          repeated for the devices of several machines\n"
    "  --json                  print the result as one JSON document\n"
    "  -h, --help              this help; after a command, that command's\n"
    "  -v, --version           the version and the resource folder\n"
    "What no option gives comes from the settings file the window writes. The API key comes from\n"
    "QUILLFERN_API_KEY when set, else from the credential store.\n"
    "Log lines go to standard error, the result to standard output.\n"
    "Exit status: 0 done, 1 the job failed (on a device, on this machine, hdc itself failed, or\n"
    "it was interrupted), 2 wrong command line, 3 no usable device, 4 the catalogue is unreachable,\n"
    "answered an error or served something unusable.\n";

}  // namespace

QString help_text(const QString& command) {
    QString text;
    if (const CommandInfo* info = find_command(command)) {
        text = QStringLiteral("Usage: quillfern-cli [options] %1\n\n%2\n\n").arg(QLatin1String(info->usage), QLatin1String(info->summary));
        if (info->options.contains(QStringLiteral("device"))) {
            text += QStringLiteral("  --device KEY            the device to use (a key from `devices`; KEY@HOST:PORT for a\n"
                                   "                          device on another machine's hdc server)%1\n")
                        .arg(QLatin1String(info->usage).contains(QLatin1String("[--device KEY]...")) ? QStringLiteral("; may be repeated") : QString());
        }
        if (info->options.contains(QStringLiteral("all-devices"))) text += QStringLiteral("  --all-devices           every usable device\n");
        if (info->options.contains(QStringLiteral("page"))) text += QStringLiteral("  --page N                the page to list (from 1)\n");
        if (info->options.contains(QStringLiteral("all"))) text += QStringLiteral("  --all                   every page\n");
        if (info->options.contains(QStringLiteral("bundle"))) text += QStringLiteral("  --bundle NAME           the app by its bundle name instead of APP_ID (no catalogue needed)\n");
        if (info->options.contains(QStringLiteral("follow"))) text += QStringLiteral("  --follow                keep printing new lines until Ctrl+C\n");
        if (info->options.contains(QStringLiteral("level"))) text += QStringLiteral("  --level W,E,F           only these levels (of D, I, W, E, F)\n");
        if (info->options.contains(QStringLiteral("grep"))) text += QStringLiteral("  --grep TEXT             only lines holding TEXT (case ignored)\n");
        if (info->options.contains(QStringLiteral("since"))) {
            text += QStringLiteral("  --since TIME            only the logs the device wrote from TIME on, by the device's own\n"
                                   "                          clock: an ISO date-time (2027-01-04T21:30, read in the device's\n"
                                   "                          time zone; with Z or +08:00 that very moment), or a duration\n"
                                   "                          back from the device's now (45s, 30m, 1h, 2d, 1h30m)\n");
        }
        if (info->options.contains(QStringLiteral("pull"))) {
            text += QStringLiteral("  --pull DIR              also copy those logs into DIR (made when missing), named as on\n"
                                   "                          the device\n");
        }
        if (info->options.contains(QStringLiteral("output"))) text += QStringLiteral("  -o, --output FILE       where to write it\n");
        if (info->options.contains(QStringLiteral("with-udid"))) text += QStringLiteral("  --with-udid             put the device's UDID in the report\n");
        if (info->options.contains(QStringLiteral("interval"))) {
            text += QStringLiteral("  --interval SECONDS      how often the catalogue is asked (%1 to %2; 60 by default)\n").arg(kMinWatchInterval).arg(kMaxWatchInterval);
        }
        if (info->options.contains(QStringLiteral("junit"))) {
            text += QStringLiteral("  --junit FILE            a JUnit XML report of the run's installs (the newest 500), replaced\n"
                                   "                          after each install\n");
        }
        if (info->options.contains(QStringLiteral("once"))) text += QStringLiteral("  --once                  one look and the installs it needs, then exit (cron, CI)\n");
        if (info->options.contains(QStringLiteral("launch-check"))) {
            text += QStringLiteral("  --launch-check SECONDS  watch the app this long after its start (0: not at all; the\n"
                                   "                          settings' launch_check_seconds, 5 by default)\n");
        }
        if (!info->options.isEmpty()) text += u'\n';
        return text + QLatin1String(kGlobalHelp);
    }
    text = QStringLiteral("Usage: quillfern-cli [options] COMMAND [arguments]\n\n"
                          "Installs HarmonyOS app builds from a catalogue service (or from this computer) on devices,\n"
                          "without a window.\n\nCommands:\n");
    for (const CommandInfo& info : commands()) text += QStringLiteral("  %1\n").arg(QLatin1String(info.usage));
    return text + u'\n' + QLatin1String(kGlobalHelp);
}

ParsedInvocation parse_invocation(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption server(QStringLiteral("server"), {}, QStringLiteral("URL"));
    const QCommandLineOption download_dir(QStringLiteral("download-dir"), {}, QStringLiteral("DIR"));
    const QCommandLineOption hdc(QStringLiteral("hdc"), {}, QStringLiteral("PATH"));
    const QCommandLineOption hdc_server(QStringLiteral("hdc-server"), {}, QStringLiteral("HOST:PORT"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption device(QStringLiteral("device"), {}, QStringLiteral("KEY"));
    const QCommandLineOption all_devices(QStringLiteral("all-devices"));
    const QCommandLineOption page(QStringLiteral("page"), {}, QStringLiteral("N"));
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption bundle(QStringLiteral("bundle"), {}, QStringLiteral("NAME"));
    const QCommandLineOption follow(QStringLiteral("follow"));
    const QCommandLineOption level(QStringLiteral("level"), {}, QStringLiteral("LEVELS"));
    const QCommandLineOption grep(QStringLiteral("grep"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption output(QStringList{QStringLiteral("output"), QStringLiteral("o")}, {}, QStringLiteral("FILE"));
    const QCommandLineOption with_udid(QStringLiteral("with-udid"));
    const QCommandLineOption launch_check(QStringLiteral("launch-check"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("TIME"));
    const QCommandLineOption pull(QStringLiteral("pull"), {}, QStringLiteral("DIR"));
    const QCommandLineOption interval(QStringLiteral("interval"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption junit(QStringLiteral("junit"), {}, QStringLiteral("FILE"));
    const QCommandLineOption once(QStringLiteral("once"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({server, download_dir, hdc, hdc_server, json, device, all_devices, page, all, bundle, follow, level, grep, output, with_udid,
                       launch_check, since, pull, interval, junit, once, help, version});

    ParsedInvocation parsed;
    // QCommandLineParser wants the program's name first.
    if (!parser.parse(QStringList{QStringLiteral("quillfern-cli")} + arguments)) {
        // Qt's own texts are English whatever the language: the common case is said here.
        const QStringList unknown = parser.unknownOptionNames();
        parsed.error = unknown.isEmpty() ? parser.errorText()
                                         : QCoreApplication::translate("Cli", "未知选项：%1").arg(unknown.join(QStringLiteral(", ")));
        return parsed;
    }
    Invocation invocation;
    const QStringList positional = parser.positionalArguments();
    invocation.help = parser.isSet(help);
    invocation.version = parser.isSet(version);
    if (!positional.isEmpty()) invocation.command = positional.constFirst();
    invocation.arguments = positional.mid(1);
    if (invocation.version && invocation.command.isEmpty()) {
        parsed.invocation = invocation;
        return parsed;
    }
    const CommandInfo* info = find_command(invocation.command);
    if (!invocation.command.isEmpty() && !info) {
        parsed.error = QCoreApplication::translate("Cli", "未知命令“%1”（见 quillfern-cli --help）").arg(invocation.command);
        return parsed;
    }
    if (invocation.help) {
        parsed.invocation = invocation;
        return parsed;
    }
    if (!info) {
        parsed.error = QCoreApplication::translate("Cli", "没有给出命令（见 quillfern-cli --help）");
        return parsed;
    }
    if (invocation.arguments.size() < info->min_arguments || invocation.arguments.size() > info->max_arguments) {
        parsed.error = QCoreApplication::translate("Cli", "用法：quillfern-cli %1").arg(QLatin1String(info->usage));
        return parsed;
    }
    for (const QCommandLineOption* option : {&device, &all_devices, &page, &all, &bundle, &follow, &level, &grep, &output, &with_udid, &launch_check,
                                             &since, &pull, &interval, &junit, &once}) {
        const QString name = option->names().constFirst();
        if (parser.isSet(*option) && !info->options.contains(name)) {
            parsed.error = QCoreApplication::translate("Cli", "--%1 不适用于 %2").arg(name, invocation.command);
            return parsed;
        }
    }
    invocation.server = parser.value(server).trimmed();
    invocation.download_dir = parser.value(download_dir).trimmed();
    invocation.hdc = parser.value(hdc);
    for (const QString& value : parser.values(hdc_server)) {
        const QString address = value.trimmed();
        if (!invocation.hdc_servers.contains(address)) invocation.hdc_servers.append(address);
    }
    invocation.json = parser.isSet(json);
    invocation.devices = parser.values(device);
    invocation.all_devices = parser.isSet(all_devices);
    invocation.all_pages = parser.isSet(all);
    if (parser.isSet(page)) {
        bool ok = false;
        const int number = parser.value(page).toInt(&ok);
        if (!ok || number < 1) {
            parsed.error = QCoreApplication::translate("Cli", "--page 需要从 1 起的页码，而不是“%1”").arg(parser.value(page));
            return parsed;
        }
        invocation.page = number;
    }
    if (parser.isSet(launch_check)) {
        bool ok = false;
        const int seconds = parser.value(launch_check).toInt(&ok);
        if (!ok || seconds < 0 || seconds > kMaxLaunchCheckSeconds) {
            parsed.error = QCoreApplication::translate("Cli", "--launch-check 需要 0 到 %1 之间的秒数，而不是“%2”").arg(kMaxLaunchCheckSeconds).arg(parser.value(launch_check));
            return parsed;
        }
        invocation.launch_check = seconds;
    }
    if (parser.isSet(interval)) {
        bool ok = false;
        const int seconds = parser.value(interval).toInt(&ok);
        if (!ok || seconds < kMinWatchInterval || seconds > kMaxWatchInterval) {
            parsed.error = QCoreApplication::translate("Cli", "--interval 需要 %1 到 %2 之间的秒数，而不是“%3”")
                               .arg(kMinWatchInterval).arg(kMaxWatchInterval).arg(parser.value(interval));
            return parsed;
        }
        invocation.interval_seconds = seconds;
    }
    invocation.junit = parser.value(junit).trimmed();
    if (parser.isSet(junit) && invocation.junit.isEmpty()) {
        parsed.error = QCoreApplication::translate("Cli", "--junit 需要文件路径");
        return parsed;
    }
    invocation.once = parser.isSet(once);
    if (invocation.all_pages && invocation.page) {
        parsed.error = QCoreApplication::translate("Cli", "--page 和 --all 不能同时使用");
        return parsed;
    }
    if (invocation.all_devices && !invocation.devices.isEmpty()) {
        parsed.error = QCoreApplication::translate("Cli", "--device 和 --all-devices 不能同时使用");
        return parsed;
    }
    for (const char* one : {"udid", "logs", "faults", "screenshot", "report"}) {
        if (invocation.command == QLatin1String(one) && invocation.devices.size() > 1) {
            parsed.error = QCoreApplication::translate("Cli", "%1 只接受一个 --device").arg(QLatin1String(one));
            return parsed;
        }
    }
    invocation.bundle = parser.value(bundle).trimmed();
    invocation.follow = parser.isSet(follow);
    invocation.levels = parser.value(level);
    invocation.grep = parser.value(grep);
    invocation.output = parser.value(output).trimmed();
    invocation.with_udid = parser.isSet(with_udid);
    if ((invocation.command == u"logs" || invocation.command == u"faults") && invocation.arguments.isEmpty() == invocation.bundle.isEmpty()) {
        parsed.error = QCoreApplication::translate("Cli", "%1 需要 APP_ID 或 --bundle NAME（二者之一）").arg(invocation.command);
        return parsed;
    }
    invocation.since = parser.value(since).trimmed();
    invocation.pull = parser.value(pull).trimmed();
    if (parser.isSet(since) && !parse_fault_since(invocation.since)) {
        parsed.error = QCoreApplication::translate("Cli", "--since 需要 ISO 日期时间（如 2027-01-04T21:30）或时长（如 30m、1h、2d），而不是“%1”").arg(invocation.since);
        return parsed;
    }
    if (parser.isSet(pull) && invocation.pull.isEmpty()) {
        parsed.error = QCoreApplication::translate("Cli", "--pull 需要一个文件夹");
        return parsed;
    }
    if (parser.isSet(level) && !parse_level_list(invocation.levels)) {
        parsed.error = QCoreApplication::translate("Cli", "--level 需要用逗号分隔的级别（D、I、W、E、F），而不是“%1”").arg(invocation.levels);
        return parsed;
    }
    parsed.invocation = invocation;
    return parsed;
}

}  // namespace quillfern::cli
