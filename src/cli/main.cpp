// quillfern-cli: the program's jobs without a window, for scripts and pipelines. Links the core
// layer only (QtCore, QtNetwork), so it runs where no display is.
#include "cli/commands.h"
#include "cli/console_log.h"
#include "cli/invocation.h"
#include "common/front_end.h"
#include "common/platform.h"
#include "common/resource_dir.h"
#include "common/ui_thread.h"
#include "device/hdc_child.h"
#include "settings/settings_store.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <csignal>
#include <cstdio>

namespace {

// Two lines: the version, then the resource folder found by the same rule as the window program.
int print_version() {
    const quillfern::ResourceLocation resources = quillfern::resource_location(QCoreApplication::applicationDirPath());
    quillfern::cli::write_text(stdout, QStringLiteral("%1 %2\nresources: %3 (%4)\n")
                                           .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                                                QDir::toNativeSeparators(resources.dir),
                                                resources.packaged ? QStringLiteral("packaged") : QStringLiteral("build tree"))
                                           .toUtf8());
    return 0;
}

// Ctrl+C, a pipeline's cancel and the terminal closing (SIGHUP): the job stops at its next safe
// point (hdc clients are ended, transfers stop). A second one ends the program at once, and the
// hdc clients with it: they run in process groups of their own, where the terminal's Ctrl+C does
// not reach them.
extern "C" void on_signal(int signal) {
    static volatile std::sig_atomic_t received = 0;
    if (received == 0) {
        received = 1;
        quillfern::request_shutdown();
        return;
    }
    quillfern::kill_running_clients();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
    quillfern::platform::prepare_regular_expressions();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillfern-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));
    quillfern::install_translation(quillfern::startup_language(QCoreApplication::applicationDirPath()));
    quillfern::cli::prepare_terminal();
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#ifdef SIGHUP
    std::signal(SIGHUP, on_signal);
#endif

    const quillfern::cli::ParsedInvocation parsed = quillfern::cli::parse_invocation(QCoreApplication::arguments().mid(1));
    if (!parsed.invocation) {
        quillfern::cli::write_text(stderr, "quillfern-cli: " + parsed.error.toUtf8() + '\n');
        return quillfern::cli::kExitUsage;
    }
    const quillfern::cli::Invocation& invocation = *parsed.invocation;
    quillfern::set_front_end({.command_line = true, .hdc_server_option = !invocation.hdc_servers.isEmpty()});
    if (invocation.help) {
        quillfern::cli::write_text(stdout, quillfern::cli::help_text(invocation.command).toUtf8());
        return quillfern::cli::kExitOk;
    }
    if (invocation.version) return print_version();
    return quillfern::cli::run_command(invocation, QCoreApplication::applicationDirPath());
}
