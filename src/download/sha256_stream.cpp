#include "download/sha256_stream.h"

#include "common/modules.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace quillfern {
namespace {

// Chunks go to the hashing thread in batches: one hand-over per MiB instead of per chunk.
constexpr qsizetype kBatch = 1 << 20;
// At most this many batches wait, so a slow disk or processor holds the transfer back rather
// than the memory growing.
constexpr size_t kMaxWaiting = 8;

// OpenSSL's SHA-256 from its module; Qt's own (slower) where the module cannot be loaded.
class Digest final {
public:
    Digest() {
        begin_ = reinterpret_cast<Begin>(module_function(kModule, "quillfern_sha256_begin"));
        add_ = reinterpret_cast<Add>(module_function(kModule, "quillfern_sha256_add"));
        end_ = reinterpret_cast<End>(module_function(kModule, "quillfern_sha256_end"));
        if (begin_ && add_ && end_) context_ = begin_();
        if (!context_) fallback_.emplace(QCryptographicHash::Sha256);
    }
    ~Digest() {
        if (!context_) return;
        unsigned char sum[32];
        end_(context_, sum);
    }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void add(const char* data, size_t size) {
        if (context_) {
            add_(context_, data, size);
        } else {
            fallback_->addData(QByteArrayView(data, static_cast<qsizetype>(size)));
        }
    }
    QByteArray hex() {
        if (!context_) return fallback_->result().toHex();
        unsigned char sum[32];
        end_(context_, sum);
        context_ = nullptr;
        return QByteArray(reinterpret_cast<const char*>(sum), sizeof sum).toHex();
    }

private:
    static constexpr char kModule[] = "quillfern_sha256";
    using Begin = void* (*)();
    using Add = void (*)(void*, const char*, size_t);
    using End = void (*)(void*, unsigned char*);

    Begin begin_ = nullptr;
    Add add_ = nullptr;
    End end_ = nullptr;
    void* context_ = nullptr;
    std::optional<QCryptographicHash> fallback_;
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
