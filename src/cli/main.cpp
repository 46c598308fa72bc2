// quillfern-cli: the program's jobs without a window, for scripts and pipelines. Links the core
// layer only (QtCore, QtNetwork), so it runs where no display is.
#include "cli/commands.h"
#include "cli/invocation.h"
#include "common/resource_dir.h"
#include "common/ui_thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <csignal>
#include <cstdio>

namespace {

// Two lines: the version, then the resource folder found by the same rule as the window program.
int print_version() {
    const quillfern::ResourceLocation resources = quillfern::resource_location(QCoreApplication::applicationDirPath());
    std::printf("%s %s\nresources: %s (%s)\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()), qPrintable(QDir::toNativeSeparators(resources.dir)),
                resources.packaged ? "packaged" : "build tree");
    return 0;
}

// Ctrl+C and a pipeline's cancel: hdc children are killed with their process groups and
// transfers stop, instead of leaving them running behind a dead parent. A second one ends the
// program at once.
extern "C" void on_signal(int signal) {
    quillfern::request_shutdown();
    std::signal(signal, SIG_DFL);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillfern-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    const quillfern::cli::ParsedInvocation parsed = quillfern::cli::parse_invocation(QCoreApplication::arguments().mid(1));
    if (!parsed.invocation) {
        std::fprintf(stderr, "quillfern-cli: %s\n", qPrintable(parsed.error));
        return quillfern::cli::kExitUsage;
    }
    const quillfern::cli::Invocation& invocation = *parsed.invocation;
    if (invocation.help) {
        std::fputs(qPrintable(quillfern::cli::help_text(invocation.command)), stdout);
        return quillfern::cli::kExitOk;
    }
    if (invocation.version) return print_version();
    return quillfern::cli::run_command(invocation, QCoreApplication::applicationDirPath());
}
