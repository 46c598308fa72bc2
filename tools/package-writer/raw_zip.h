#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <vector>

// Zip archives written record by record, for the ones no zip library writes: a name twice, a
// directory far larger than its files, end records that claim what is not there. The files are
// stored uncompressed, with their true checksums unless told otherwise.
namespace quillfern::tools {

struct RawZipFile {
    QByteArray name;
    QByteArray data;
    bool wrong_checksum = false;
};

struct RawZip {
    std::vector<RawZipFile> files;
    // Further directory entries ("d0000001", …), each pointing at the first file: a directory of
    // that many entries without their data.
    qint64 directory_copies = 0;
    // The end records in their zip64 form (the sizes and offsets in the zip64 extra field too).
    bool zip64 = false;
    // What the end record (its zip64 form, where there is one) says instead of the truth.
    std::optional<quint64> claimed_entries;
    std::optional<quint64> claimed_directory_bytes;
    // A hole of this many bytes (sparse on disk) at the start of the directory: a directory that
    // large on a disk that holds almost nothing of it.
    qint64 hole_bytes = 0;
};

bool write_raw_zip(const QString& path, const RawZip& zip);

}  // namespace quillfern::tools
