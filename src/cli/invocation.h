#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace quillfern::cli {

// The exit status of every command.
enum ExitCode : int {
    kExitOk = 0,
    kExitJobFailed = 1,   // the job failed on at least one device, on this machine, or hdc itself failed
    kExitUsage = 2,       // the command line is wrong; one line says why
    kExitNoDevice = 3,    // no usable device
    kExitCatalogue = 4,   // the catalogue is unreachable or answered an error
};

// The shortest and longest interval between a watch's looks at the catalogue.
constexpr int kMinWatchInterval = 2;
constexpr int kMaxWatchInterval = 24 * 60 * 60;

// One command line, read but not yet run.
struct Invocation {
    QString command;  // apps, versions, info, devices, connect, disconnect, install, install-local, udid, uninstall,
                      // installed, logs, faults, screenshot, report, watch; empty with --help/--version
    QStringList arguments;
    // Global options; empty means "from the settings file".
    QString server;
    QString download_dir;
    QString hdc;
    QStringList hdc_servers;
    bool json = false;
    // Command options.
    QStringList devices;
    bool all_devices = false;
    std::optional<int> page;
    bool all_pages = false;
    QString bundle;      // logs, faults --bundle NAME: no catalogue needed
    bool follow = false;  // logs --follow
    QString levels;      // logs --level W,E,F (checked when read)
    QString grep;        // logs --grep TEXT
    QString output;      // screenshot, report: -o FILE
    QString since;       // faults --since TIME (checked when read)
    QString pull;        // faults --pull DIR
    bool with_udid = false;  // report --with-udid
    std::optional<int> launch_check;  // install, install-local, watch: --launch-check SECONDS (0: none)
    int interval_seconds = 60;  // watch --interval SECONDS
    QString junit;              // watch --junit FILE
    bool once = false;          // watch --once
    bool help = false;
    bool version = false;
};

struct ParsedInvocation {
    std::optional<Invocation> invocation;
    QString error;  // the one-line reason when the command line is wrong
};

// Reads the arguments after the program name.
ParsedInvocation parse_invocation(const QStringList& arguments);

// The help of one command, or the overview when `command` is empty.
QString help_text(const QString& command);

}  // namespace quillfern::cli
