#pragma once

#include <QtCore/QLibrary>

namespace quillfern {

// Parts of the program that pull in large libraries (the credential store's D-Bus stack,
// OpenSSL) live in modules of their own beside the programs, loaded the first time they are
// needed: a command that never uses them does not pay for loading them. Nothing when the
// module or the function is missing, or the module was built for another interface version
// (common/module_abi.h).
QFunctionPointer module_function(const char* module, const char* function);

}  // namespace quillfern
