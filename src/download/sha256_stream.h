#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

namespace quillfern {

// The SHA-256 of bytes as they arrive, worked out on a thread of its own so that hashing
// overlaps the transfer instead of slowing it; OpenSSL's implementation uses the processor's
// SHA instructions where there are any.
class Sha256Stream final {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void add(const char* data, qint64 size);
    // What is on disk already (the start of a resumed download); false when it cannot be read.
    bool add_file(const QString& path);
    // Lower-case hex of everything added; the stream is spent afterwards.
    QByteArray finish();

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
    QByteArray batch_;
};

// The SHA-256 of a file, lower-case hex; empty when it cannot be read.
QByteArray sha256_of_file(const QString& path);

}  // namespace quillfern
