#include "device/jpeg_check.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

namespace quillfern {
namespace {

// A side longer than this is no screen: the window could not hold the decoded picture either.
constexpr int kMaxSide = 16384;


bool is_frame_marker(unsigned char marker) {
    // SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC), which are no frame headers.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

JpegCheck check_jpeg_file(const QString& path) {
    JpegCheck check;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        check.problem = file.errorString();
        return check;
    }
    auto byte_at = [&file](qint64 at) -> int {
        unsigned char c = 0;
        return file.seek(at) && file.getChar(reinterpret_cast<char*>(&c)) ? c : -1;
    };
    if (byte_at(0) != 0xFF || byte_at(1) != 0xD8) {
        check.problem = QCoreApplication::translate("JpegCheck", "不是 JPEG 图片（没有 JPEG 的开头标记）");
        return check;
    }
    // The segments before the picture's data, each a marker and its length: a frame header must
    // come before the start of scan.
    const qint64 size = file.size();
    qint64 at = 2;
    bool frame = false;
    for (;;) {
        if (at + 4 > size) break;
        if (byte_at(at) != 0xFF) break;
        int marker = byte_at(at + 1);
        while (marker == 0xFF && at + 4 <= size) marker = byte_at(++at + 1);  // fill bytes
        if (marker < 0) break;
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;  // standalone markers: no length
            continue;
        }
        const int high = byte_at(at + 2), low = byte_at(at + 3);
        if (high < 0 || low < 0) break;
        const qint64 length = (high << 8) | low;
        if (length < 2 || at + 2 + length > size) break;
        if (is_frame_marker(static_cast<unsigned char>(marker)) && length >= 8) {
            check.height = (byte_at(at + 5) << 8) | byte_at(at + 6);
            check.width = (byte_at(at + 7) << 8) | byte_at(at + 8);
            frame = true;
        }
        if (marker == 0xDA) {
            if (!frame) break;
            // The picture's data follows; the file must end where a JPEG ends.
            if (byte_at(size - 2) != 0xFF || byte_at(size - 1) != 0xD9) {
                check.problem = QCoreApplication::translate("JpegCheck", "JPEG 图片不完整（没有结束标记，传输可能中断了）");
            } else if (check.width <= 0 || check.height <= 0 || check.width > kMaxSide || check.height > kMaxSide) {
                check.problem = QCoreApplication::translate("JpegCheck", "JPEG 图片的尺寸不可用（%1 × %2）").arg(check.width).arg(check.height);
            }
            return check;
        }
        at += 2 + length;
    }
    check.problem = frame ? QCoreApplication::translate("JpegCheck", "JPEG 图片不完整（没有图像数据，传输可能中断了）") : QCoreApplication::translate("JpegCheck", "JPEG 图片不完整（没有帧头，不是一张完整的图片）");
    return check;
}

}  // namespace quillfern
