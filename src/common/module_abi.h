#pragma once

namespace quillfern {

// The interface between the programs and their modules: the exported functions' signatures and
// the types they pass. Every module exports the version it was built with, and a program loads
// only a module of its own version. Raise it with any change to that interface.
inline constexpr int kModuleAbiVersion = 1;
inline constexpr char kModuleAbiFunction[] = "quillfern_module_abi";

}  // namespace quillfern

// Said once in every module, at file scope, on every system; a module need not use Qt for it.
#if defined(_WIN32)
#define QUILLFERN_MODULE_EXPORT __declspec(dllexport)
#else
#define QUILLFERN_MODULE_EXPORT __attribute__((visibility("default")))
#endif
#define QUILLFERN_MODULE_ABI \
    extern "C" QUILLFERN_MODULE_EXPORT int quillfern_module_abi() { return quillfern::kModuleAbiVersion; }
