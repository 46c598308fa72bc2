#include "cli/commands.h"

#include "cli/command_groups.h"

namespace quillfern::cli {

int run_command(const Invocation& invocation, const QString& app_dir) {
    CommandContext ctx(invocation, app_dir);
    const QString& command = invocation.command;
    if (command == u"apps") return apps(ctx);
    if (command == u"versions") return versions(ctx);
    if (command == u"info") return info(ctx);
    if (command == u"devices") return devices(ctx);
    if (command == u"connect") return connect_device(ctx);
    if (command == u"disconnect") return disconnect_device(ctx);
    if (command == u"install") return install(ctx);
    if (command == u"install-local") return install_local(ctx);
    if (command == u"udid") return udid(ctx);
    if (command == u"installed") return installed(ctx);
    if (command == u"logs") return logs(ctx);
    if (command == u"faults") return faults(ctx);
    if (command == u"screenshot") return screenshot(ctx);
    if (command == u"report") return report(ctx);
    if (command == u"watch") return watch(ctx);
    return uninstall(ctx);
}

}  // namespace quillfern::cli
