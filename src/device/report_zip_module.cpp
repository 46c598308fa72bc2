// The report's zip through libzip, in a module of its own: libzip brings libcrypto and libbz2,
// whose loading and linking every start of the programs paid, and only a report needs them.
#include "common/module_abi.h"
#include "device/bug_report.h"

#include <QtCore/QFile>
#include <zip.h>

QUILLFERN_MODULE_ABI

namespace {

// A path as libzip takes it: UTF-8 on Windows, the file system's encoding elsewhere.
QByteArray zip_path(const QString& path) {
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

}  // namespace

// libzip writes the archive into a temporary file beside `path` and renames it over `path` when
// closed: the name gets the whole zip or nothing, and nothing is held in memory. False, with the
// reason in `error`, when it could not.
extern "C" QUILLFERN_MODULE_EXPORT bool quillfern_write_zip(const QString* path, const std::vector<quillfern::ReportMember>* members,
                                                            QString* error) {
    int code = 0;
    zip_t* archive = zip_open(zip_path(*path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t zip_error;
        zip_error_init_with_code(&zip_error, code);
        *error = QString::fromUtf8(zip_error_strerror(&zip_error));
        zip_error_fini(&zip_error);
        return false;
    }
    for (const quillfern::ReportMember& member : *members) {
        zip_source_t* source = member.file.isEmpty()
                                   ? zip_source_buffer(archive, member.bytes.constData(), static_cast<zip_uint64_t>(member.bytes.size()), 0)
                                   : zip_source_file(archive, zip_path(member.file).constData(), 0, -1);
        const zip_int64_t index = source ? zip_file_add(archive, member.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (source) zip_source_free(source);
            *error = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return false;
        }
        // A JPEG is compressed already. Members unpack as plain files the user may read (0644).
        if (member.name.endsWith(QStringLiteral(".jpeg"))) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0100644u << 16);
    }
    if (zip_close(archive) != 0) {
        *error = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}
