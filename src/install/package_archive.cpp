#include "install/package_archive.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QIODevice>
#include <QtCore/QtEndian>

#include <algorithm>

#include <zlib.h>

namespace quillfern {
namespace {

// The zip format's records (APPNOTE.TXT), little-endian.
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kEntrySignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr qint64 kEndBytes = 22;
constexpr qint64 kZip64LocatorBytes = 20;
constexpr qint64 kZip64EndBytes = 56;
constexpr qint64 kEntryBytes = 46;
constexpr qint64 kLocalBytes = 30;
constexpr qint64 kMaxCommentBytes = 0xFFFF;
constexpr quint32 kZip64Marker = 0xFFFFFFFF;
constexpr quint16 kZip64ExtraId = 0x0001;
// A deflated module.json is barely larger than the text even when nothing compresses.
constexpr qint64 kMaxCompressedModuleJsonBytes = kMaxModuleJsonBytes + 64 * 1024;
constexpr char kModuleJson[] = "module.json";
constexpr qint64 kModuleJsonNameBytes = sizeof kModuleJson - 1;

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint64 u64(const char* p) { return qFromLittleEndian<quint64>(p); }

bool read_at(QIODevice& device, qint64 at, char* into, qint64 bytes) {
    return device.seek(at) && device.read(into, bytes) == bytes;
}

struct Directory {
    quint64 offset = 0;
    quint64 size = 0;
    quint64 entries = 0;
};

// The end record nearest the end of the file whose directory lies before it, in its zip64 form
// where a locator stands in front of it. Nothing: no such record, not a zip archive.
std::optional<Directory> find_directory(QIODevice& device, bool& unreadable) {
    const qint64 size = device.size();
    if (size < kEndBytes) return std::nullopt;
    const qint64 tail_bytes = std::min(size, kZip64LocatorBytes + kEndBytes + kMaxCommentBytes);
    const qint64 tail_at = size - tail_bytes;
    QByteArray tail(tail_bytes, Qt::Uninitialized);
    if (!read_at(device, tail_at, tail.data(), tail_bytes)) {
        unreadable = true;
        return std::nullopt;
    }
    for (qint64 i = tail_bytes - kEndBytes; i >= 0; --i) {
        const char* end = tail.constData() + i;
        if (u32(end) != kEndSignature) continue;
        const qint64 end_at = tail_at + i;
        if (end_at + kEndBytes + u16(end + 20) > size) continue;  // the comment runs past the file
        Directory directory;
        quint64 directory_limit = static_cast<quint64>(end_at);
        if (i >= kZip64LocatorBytes && u32(end - kZip64LocatorBytes) == kZip64LocatorSignature) {
            const char* locator = end - kZip64LocatorBytes;
            const quint64 record_at = u64(locator + 8);
            if (u32(locator + 4) != 0 || end_at - kZip64LocatorBytes < kZip64EndBytes ||
                record_at > static_cast<quint64>(end_at - kZip64LocatorBytes - kZip64EndBytes)) {
                continue;
            }
            char record[kZip64EndBytes];
            if (!read_at(device, static_cast<qint64>(record_at), record, kZip64EndBytes)) {
                unreadable = true;
                return std::nullopt;
            }
            if (u32(record) != kZip64EndSignature || u32(record + 16) != 0 || u32(record + 20) != 0 ||
                u64(record + 24) != u64(record + 32)) {
                continue;
            }
            directory = {u64(record + 48), u64(record + 40), u64(record + 32)};
            directory_limit = record_at;
        } else {
            if (u16(end + 4) != 0 || u16(end + 6) != 0 || u16(end + 8) != u16(end + 10)) continue;
            directory = {u32(end + 16), u32(end + 12), u16(end + 10)};
        }
        if (directory.offset > directory_limit || directory.size > directory_limit - directory.offset) continue;
        return directory;
    }
    return std::nullopt;
}

// What the directory says of module.json.
struct Entry {
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 compressed = 0;
    quint64 size = 0;
    quint64 local_at = 0;
};

// Takes the 64-bit values of the zip64 extra field for the fields that are marked as held there,
// in the format's order; false when one is missing.
bool take_zip64_values(const QByteArray& extra, Entry& entry) {
    quint64* fields[] = {&entry.size, &entry.compressed, &entry.local_at};
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint16 id = u16(extra.constData() + at);
        const quint16 bytes = u16(extra.constData() + at + 2);
        at += 4;
        if (at + bytes > extra.size()) return false;
        if (id == kZip64ExtraId) {
            qsizetype value_at = at;
            for (quint64* field : fields) {
                if (*field != kZip64Marker) continue;
                if (value_at + 8 > at + bytes) return false;
                *field = u64(extra.constData() + value_at);
                value_at += 8;
            }
            return true;
        }
        at += bytes;
    }
    return std::none_of(std::begin(fields), std::end(fields), [](const quint64* f) { return *f == kZip64Marker; });
}

struct Scan {
    enum class Outcome { Done, Unreadable, Damaged, TooMany };
    Outcome outcome = Outcome::Done;
    int module_json = 0;  // entries of that name
    Entry entry;          // the first of them
};

// One pass over the directory, an entry at a time: nothing of it is kept but module.json's entry.
Scan scan_directory(QIODevice& device, const Directory& directory) {
    Scan scan;
    if (!device.seek(static_cast<qint64>(directory.offset))) return {Scan::Outcome::Unreadable};
    quint64 left = directory.size;
    qint64 entries = 0;
    char header[kEntryBytes];
    char name[kModuleJsonNameBytes];
    while (left > 0) {
        if (left < static_cast<quint64>(kEntryBytes)) return {Scan::Outcome::Damaged};
        if (device.read(header, kEntryBytes) != kEntryBytes) return {Scan::Outcome::Unreadable};
        if (u32(header) != kEntrySignature) return {Scan::Outcome::Damaged};
        const qint64 name_bytes = u16(header + 28), extra_bytes = u16(header + 30), comment_bytes = u16(header + 32);
        const quint64 entry_bytes = static_cast<quint64>(kEntryBytes + name_bytes + extra_bytes + comment_bytes);
        if (entry_bytes > left) return {Scan::Outcome::Damaged};
        left -= entry_bytes;
        if (++entries > kMaxPackageEntries) return {Scan::Outcome::TooMany};
        qint64 skip = name_bytes + extra_bytes + comment_bytes;
        if (name_bytes == kModuleJsonNameBytes) {
            if (device.read(name, kModuleJsonNameBytes) != kModuleJsonNameBytes) return {Scan::Outcome::Unreadable};
            skip -= kModuleJsonNameBytes;
            if (std::equal(name, name + kModuleJsonNameBytes, kModuleJson) && ++scan.module_json == 1) {
                scan.entry = {u16(header + 8), u16(header + 10), u32(header + 16), u32(header + 20), u32(header + 24), u32(header + 42)};
                const QByteArray extra = device.read(extra_bytes);
                if (extra.size() != extra_bytes) return {Scan::Outcome::Unreadable};
                if (!take_zip64_values(extra, scan.entry)) return {Scan::Outcome::Damaged};
                skip -= extra_bytes;
            }
        }
        if (skip > 0 && device.skip(skip) != skip) return {Scan::Outcome::Unreadable};
    }
    return scan;
}

// The entry's data as stored, after its local header.
std::optional<QByteArray> stored_data(QIODevice& device, const Entry& entry) {
    char local[kLocalBytes];
    if (entry.local_at > static_cast<quint64>(device.size()) || !read_at(device, static_cast<qint64>(entry.local_at), local, kLocalBytes) ||
        u32(local) != kLocalSignature) {
        return std::nullopt;
    }
    const qint64 name_bytes = u16(local + 26), extra_bytes = u16(local + 28);
    if (name_bytes != kModuleJsonNameBytes || device.read(kModuleJsonNameBytes) != QByteArray(kModuleJson)) return std::nullopt;
    const qint64 data_at = static_cast<qint64>(entry.local_at) + kLocalBytes + name_bytes + extra_bytes;
    if (data_at > device.size() || static_cast<qint64>(entry.compressed) > device.size() - data_at) return std::nullopt;
    QByteArray data(static_cast<qsizetype>(entry.compressed), Qt::Uninitialized);
    if (!read_at(device, data_at, data.data(), data.size())) return std::nullopt;
    return data;
}

// Raw deflate into exactly `size` bytes: more or less is damage.
std::optional<QByteArray> inflated(const QByteArray& data, quint64 size) {
    QByteArray text(static_cast<qsizetype>(size) + 1, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = static_cast<uInt>(text.size());
    const int status = inflate(&stream, Z_FINISH);
    const quint64 produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != size) return std::nullopt;
    text.truncate(static_cast<qsizetype>(size));
    return text;
}

}  // namespace

ModuleJsonRead read_module_json(QIODevice& archive, const QString& name) {
    ModuleJsonRead result;
    auto fail = [&result](const QString& error) {
        result.error = error;
        return result;
    };
    auto unreadable = [&] {
        return fail(QCoreApplication::translate("PackageReader", "无法读取 %1：%2").arg(name, archive.errorString()));
    };
    auto damaged = [&] {
        return fail(QCoreApplication::translate("PackageReader", "%1 不是有效的安装包：压缩包的目录已损坏。").arg(name));
    };
    bool read_failed = false;
    const std::optional<Directory> directory = find_directory(archive, read_failed);
    if (read_failed) return unreadable();
    if (!directory) return fail(QCoreApplication::translate("PackageReader", "%1 不是有效的安装包：它不是 zip 压缩包。").arg(name));
    if (directory->entries > static_cast<quint64>(kMaxPackageEntries)) {
        return fail(QCoreApplication::translate("PackageReader", "%1 不是有效的安装包：压缩包内有 %2 个文件，超过上限 %3 个。")
                        .arg(name, QString::number(directory->entries), QString::number(kMaxPackageEntries)));
    }
    if (directory->size > static_cast<quint64>(kMaxPackageDirectoryBytes)) {
        return fail(QCoreApplication::translate("PackageReader", "%1 不是有效的安装包：压缩包的目录有 %2 字节，超过上限 %3 字节。")
                        .arg(name, QString::number(directory->size), QString::number(kMaxPackageDirectoryBytes)));
    }

    const Scan scan = scan_directory(archive, *directory);
    switch (scan.outcome) {
        case Scan::Outcome::Unreadable: return unreadable();
        case Scan::Outcome::Damaged: return damaged();
        case Scan::Outcome::TooMany:
            return fail(QCoreApplication::translate("PackageReader", "%1 不是有效的安装包：压缩包内的文件超过上限 %2 个。")
                            .arg(name, QString::number(kMaxPackageEntries)));
        case Scan::Outcome::Done: break;
    }
    if (scan.module_json == 0) return fail(QCoreApplication::translate("PackageReader", "%1 不是有效的安装包：其中没有 module.json。").arg(name));
    if (scan.module_json > 1) {
        return fail(QCoreApplication::translate("PackageReader", "%1 不是有效的安装包：其中有 %2 个 module.json，设备可能读取的不是本程序读取的那一个。")
                        .arg(name, QString::number(scan.module_json)));
    }

    const Entry& entry = scan.entry;
    auto unusable = [&](const QString& why) {
        return fail(QCoreApplication::translate("PackageReader", "%1 的 module.json 无法读取：%2").arg(name, why));
    };
    if (entry.flags & 1) return unusable(QCoreApplication::translate("PackageReader", "它已加密"));
    if (entry.method != 0 && entry.method != Z_DEFLATED) {
        return unusable(QCoreApplication::translate("PackageReader", "不支持压缩方式 %1").arg(entry.method));
    }
    if (entry.size > static_cast<quint64>(kMaxModuleJsonBytes) || entry.compressed > static_cast<quint64>(kMaxCompressedModuleJsonBytes)) {
        return fail(QCoreApplication::translate("PackageReader", "%1 的 module.json 过大（超过 %2 字节）。").arg(name, QString::number(kMaxModuleJsonBytes)));
    }
    const std::optional<QByteArray> data = stored_data(archive, entry);
    std::optional<QByteArray> text;
    if (!data) {
        // No local header of that name where the directory points, or data cut short.
    } else if (entry.method == 0) {
        if (entry.compressed == entry.size) text = data;
    } else {
        text = inflated(*data, entry.size);
    }
    if (!text) return unusable(QCoreApplication::translate("PackageReader", "数据已损坏"));
    if (crc32(0, reinterpret_cast<const Bytef*>(text->constData()), static_cast<uInt>(text->size())) != entry.crc) {
        return unusable(QCoreApplication::translate("PackageReader", "校验和不符"));
    }
    result.bytes = std::move(text);
    return result;
}

}  // namespace quillfern
