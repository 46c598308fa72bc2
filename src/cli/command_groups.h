#pragma once

#include "cli/command_context.h"

// The commands, by group; each returns the exit status.
namespace quillfern::cli {

// The catalogue: commands_catalogue.cpp
int apps(CommandContext& ctx);
int versions(CommandContext& ctx);
int info(CommandContext& ctx);

// The devices: commands_devices.cpp
int devices(CommandContext& ctx);
int connect_device(CommandContext& ctx);
int disconnect_device(CommandContext& ctx);
int udid(CommandContext& ctx);

// Installing and uninstalling: commands_install.cpp
int install(CommandContext& ctx);
int install_local(CommandContext& ctx);
int uninstall(CommandContext& ctx);

// Following the catalogue: commands_watch.cpp
int watch(CommandContext& ctx);

// After an install: commands_after_install.cpp
int installed(CommandContext& ctx);
int logs(CommandContext& ctx);
int screenshot(CommandContext& ctx);
int report(CommandContext& ctx);
// commands_faults.cpp
int faults(CommandContext& ctx);

}  // namespace quillfern::cli
