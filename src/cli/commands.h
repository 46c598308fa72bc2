#pragma once

#include "cli/invocation.h"

namespace quillfern::cli {

// Runs one command: log lines to standard error, the result to standard output (a table, or one
// JSON document with --json). `app_dir` is the executable's folder, for the resource folder and
// the default download folder. Returns the exit status.
int run_command(const Invocation& invocation, const QString& app_dir);

}  // namespace quillfern::cli
