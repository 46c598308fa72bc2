/*
 * Builds an archive in one forward pass: local headers with their data, then the directory, then
 * the end records. Record lays out the fields little-endian, and write_raw_zip remembers each
 * file's checksum and offset, because the directory written later must repeat them. Every write
 * goes through one flag, so after a first failure nothing more is written and the result is false,
 * with a partial file left behind.
 */
#include "raw_zip.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <zlib.h>

#include <algorithm>

namespace quillfern::tools {
namespace {

class Record final {
public:
    Record& u16(quint16 v) { return put(v); }
    Record& u32(quint32 v) { return put(v); }
    Record& u64(quint64 v) { return put(v); }
    Record& bytes(const QByteArray& b) {
        data_ += b;
        return *this;
    }
    const QByteArray& data() const { return data_; }

private:
    // The field width comes from T, so the chained calls must follow the on-disk field order
    // exactly.
    template <typename T>
    Record& put(T v) {
        char le[sizeof(T)];
        qToLittleEndian(v, le);
        data_.append(le, sizeof(T));
        return *this;
    }
    QByteArray data_;
};

constexpr quint32 kMarker32 = 0xFFFFFFFF;

// One central directory entry; in zip64 form the sizes and the offset move to the extra field.
QByteArray directory_entry(const QByteArray& name, quint32 crc, quint64 size, quint64 local_at, bool zip64) {
    Record extra;
    // 24 counts the three 8-byte values after the tag and length; size appears twice because
    // stored data is as long compressed as uncompressed.
    if (zip64) extra.u16(0x0001).u16(24).u64(size).u64(size).u64(local_at);
    Record r;
    r.u32(0x02014b50).u16(zip64 ? 45 : 20).u16(zip64 ? 45 : 20).u16(0).u16(0).u16(0).u16(0).u32(crc);
    r.u32(zip64 ? kMarker32 : static_cast<quint32>(size)).u32(zip64 ? kMarker32 : static_cast<quint32>(size));
    r.u16(static_cast<quint16>(name.size())).u16(static_cast<quint16>(extra.data().size())).u16(0).u16(0).u16(0).u32(0);
    r.u32(zip64 ? kMarker32 : static_cast<quint32>(local_at)).bytes(name).bytes(extra.data());
    return r.data();
}

}  // namespace

bool write_raw_zip(const QString& path, const RawZip& zip) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    bool ok = true;
    auto write = [&](const QByteArray& bytes) { ok = ok && out.write(bytes) == bytes.size(); };

    struct Written {
        quint32 crc;
        quint64 at;
    };
    std::vector<Written> written;
    for (const RawZipFile& file : zip.files) {
        quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(file.data.constData()), static_cast<uInt>(file.data.size())));
        // Flipping one bit guarantees a mismatch with the data, while local header and directory
        // still agree.
        if (file.wrong_checksum) crc ^= 1;
        // The offset must be taken before the local header is written.
        written.push_back({crc, static_cast<quint64>(out.pos())});
        Record local;
        local.u32(0x04034b50).u16(20).u16(0).u16(0).u16(0).u16(0).u32(crc);
        local.u32(static_cast<quint32>(file.data.size())).u32(static_cast<quint32>(file.data.size()));
        local.u16(static_cast<quint16>(file.name.size())).u16(0).bytes(file.name).bytes(file.data);
        write(local.data());
    }
    // Taken before the hole, so the directory's default size includes it.
    const quint64 directory_at = static_cast<quint64>(out.pos());
    if (zip.hole_bytes > 0) ok = ok && out.seek(out.pos() + zip.hole_bytes);
    quint64 entries = 0;
    QByteArray chunk;
    auto add_entry = [&](const QByteArray& name, std::size_t file) {
        chunk += directory_entry(name, written[file].crc, static_cast<quint64>(zip.files[file].data.size()), written[file].at, zip.zip64);
        ++entries;
        // Flushing past 1 MiB keeps memory bounded however many copies are asked for.
        if (chunk.size() > 1 << 20) {
            write(chunk);
            chunk.clear();
        }
    };
    for (std::size_t i = 0; i < zip.files.size(); ++i) add_entry(zip.files[i].name, i);
    // Copies reuse index 0, so they need at least one file.
    for (qint64 i = 1; i <= zip.directory_copies; ++i) add_entry(QByteArray::number(i).rightJustified(7, '0').prepend('d'), 0);
    write(chunk);
    const quint64 end_at = static_cast<quint64>(out.pos());
    const quint64 directory_bytes = zip.claimed_directory_bytes.value_or(end_at - directory_at);
    // The directory is placed to end at end_at: with end_at 500, a claim of 300 gives offset 200,
    // and a claim of 900 gives 0.
    const quint64 directory_offset = end_at - std::min(directory_bytes, end_at);
    const quint64 claimed = zip.claimed_entries.value_or(entries);

    Record end;
    if (zip.zip64) {
        // 44 is the length of what follows that field in this record.
        end.u32(0x06064b50).u64(44).u16(45).u16(45).u32(0).u32(0).u64(claimed).u64(claimed).u64(directory_bytes).u64(directory_offset);
        end.u32(0x07064b50).u32(0).u64(end_at).u32(1);
        end.u32(0x06054b50).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u32(kMarker32).u32(kMarker32).u16(0);
    } else {
        // Only the low 16 bits survive here: 65537 entries are recorded as 1.
        const auto entries16 = static_cast<quint16>(claimed);
        end.u32(0x06054b50).u16(0).u16(0).u16(entries16).u16(entries16).u32(static_cast<quint32>(directory_bytes));
        end.u32(static_cast<quint32>(directory_offset)).u16(0);
    }
    write(end.data());
    return ok && out.flush();
}

}  // namespace quillfern::tools
