#pragma once

#include <QtCore/QString>

namespace quillfern {

// What a file must be to count as a picture: a JPEG from its start-of-image marker through a
// frame header (its width and height) to its end-of-image marker. Decoding is left to the window;
// this catches what a transfer or a device tool can leave: a few bytes, a file cut short, no
// picture at all.
struct JpegCheck {
    QString problem;  // empty: the file looks whole; otherwise what the user reads
    int width = 0;
    int height = 0;
    bool ok() const { return problem.isEmpty(); }
};
JpegCheck check_jpeg_file(const QString& path);

}  // namespace quillfern
