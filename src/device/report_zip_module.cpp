// The problem report's zip writer, with libzip: loaded only by a program that writes a report.
#include "device/report_zip_module.h"

#include "common/module_abi.h"

#include <zip.h>

#include <cstdio>

QUILLFERN_MODULE_ABI

namespace {

int failed(const char* why, char* error, size_t error_size) {
    if (error_size > 0) std::snprintf(error, error_size, "%s", why);
    return 1;
}

}  // namespace

extern "C" QUILLFERN_MODULE_EXPORT int quillfern_zip_write(const char* path, const QuillfernZipMember* members, size_t count, char* error,
                                                           size_t error_size) {
    // libzip writes the archive into a temporary file beside `path` and renames it over `path`
    // when closed: the name gets the whole zip or nothing, and nothing is held in memory.
    int code = 0;
    zip_t* archive = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t zip_error;
        zip_error_init_with_code(&zip_error, code);
        failed(zip_error_strerror(&zip_error), error, error_size);
        zip_error_fini(&zip_error);
        return 1;
    }
    for (size_t i = 0; i < count; ++i) {
        const QuillfernZipMember& member = members[i];
        zip_source_t* source = member.file ? zip_source_file(archive, member.file, 0, -1)
                                           : zip_source_buffer(archive, member.data, static_cast<zip_uint64_t>(member.size), 0);
        const zip_int64_t index = source ? zip_file_add(archive, member.name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (source) zip_source_free(source);
            failed(zip_strerror(archive), error, error_size);
            zip_discard(archive);
            return 1;
        }
        if (member.store) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // Members unpack as plain files the user may read (0644).
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0100644u << 16);
    }
    if (zip_close(archive) != 0) {
        failed(zip_strerror(archive), error, error_size);
        zip_discard(archive);
        return 1;
    }
    return 0;
}
