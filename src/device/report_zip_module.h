#pragma once

// The problem report's zip writer, a module of its own: libzip needs libcrypto (and bzip2), and a
// program that never writes a report should not load them. What the module and the programs
// pass, part of the modules' interface (common/module_abi.h).

#include <cstddef>

extern "C" {

// One member of the archive: its bytes, or a file to take them from.
struct QuillfernZipMember {
    const char* name;  // UTF-8
    const char* data;  // the bytes, when `file` is null
    size_t size;
    const char* file;  // a file's path as libzip takes it, or null
    int store;         // 1: stored as it is (already compressed), 0: deflated
};

// Writes the archive at `path` (as libzip takes a path) whole or not at all: 0 when done, else
// the reason in `error` (UTF-8, cut to `error_size`).
using QuillfernZipWrite = int (*)(const char* path, const QuillfernZipMember* members, size_t count, char* error, size_t error_size);
}
