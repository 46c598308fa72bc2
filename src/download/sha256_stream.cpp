#include "download/sha256_stream.h"

#include <QtCore/QFile>

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quillfern {
namespace {

// Chunks go to the hashing thread in batches: one hand-over per MiB instead of per chunk.
constexpr qsizetype kBatch = 1 << 20;
// At most this many batches wait, so a slow disk or processor holds the transfer back rather
// than the memory growing.
constexpr size_t kMaxWaiting = 8;

struct Digest {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    Digest() { EVP_DigestInit_ex(context, EVP_sha256(), nullptr); }
    ~Digest() { EVP_MD_CTX_free(context); }
    void add(const char* data, size_t size) { EVP_DigestUpdate(context, data, size); }
    QByteArray hex() {
        unsigned char sum[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, sum, &length);
        return QByteArray(reinterpret_cast<const char*>(sum), static_cast<qsizetype>(length)).toHex();
    }
};

}  // namespace

struct Sha256Stream::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> waiting;
    bool closed = false;
    Digest digest;
    std::thread hasher;

    void run() {
        for (;;) {
            QByteArray batch;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !waiting.empty() || closed; });
                if (waiting.empty()) return;
                batch = std::move(waiting.front());
                waiting.pop_front();
            }
            changed.notify_all();
            digest.add(batch.constData(), static_cast<size_t>(batch.size()));
        }
    }
    void hand_over(QByteArray batch) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return waiting.size() < kMaxWaiting; });
        waiting.push_back(std::move(batch));
        lock.unlock();
        changed.notify_all();
    }
    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        changed.notify_all();
        if (hasher.joinable()) hasher.join();
    }
};

Sha256Stream::Sha256Stream() : shared_(std::make_unique<Shared>()) {
    shared_->hasher = std::thread([shared = shared_.get()] { shared->run(); });
    batch_.reserve(kBatch);
}

Sha256Stream::~Sha256Stream() { shared_->close(); }

void Sha256Stream::add(const char* data, qint64 size) {
    while (size > 0) {
        const qsizetype take = std::min<qsizetype>(size, kBatch - batch_.size());
        batch_.append(data, take);
        data += take;
        size -= take;
        if (batch_.size() == kBatch) {
            shared_->hand_over(std::move(batch_));
            batch_ = QByteArray();
            batch_.reserve(kBatch);
        }
    }
}

bool Sha256Stream::add_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray block(kBatch, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0) return false;
        if (read == 0) return true;
        add(block.constData(), read);
    }
}

QByteArray Sha256Stream::finish() {
    if (!batch_.isEmpty()) shared_->hand_over(std::move(batch_));
    batch_ = QByteArray();
    shared_->close();
    return shared_->digest.hex();
}

QByteArray sha256_of_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    Digest digest;
    QByteArray block(kBatch, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0) return {};
        if (read == 0) return digest.hex();
        digest.add(block.constData(), static_cast<size_t>(read));
    }
}

}  // namespace quillfern
