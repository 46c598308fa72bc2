#include "settings/key_store.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <qt6keychain/keychain.h>

namespace quillfern {
namespace {

// Runs a job to its end, or gives up after timeout_ms: the keychain has no time-out of its own
// and a locked keyring may wait for a password forever.
bool run_job(QKeychain::Job* job, int timeout_ms) {
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    const auto connection = QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(connection);
    if (!finished) {
        // Left to finish on its own; it deletes itself then.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    }
    return finished;
}

QString timeout_text(int ms) { return QCoreApplication::translate("KeyStore", "系统凭据存储无响应（等待 %1 秒后放弃）").arg(ms / 1000); }

}  // namespace

KeyStore::KeyStore(QString service, QString entry, int read_timeout_ms, int write_timeout_ms)
    : service_(std::move(service)),
      entry_(std::move(entry)),
      read_timeout_ms_(read_timeout_ms),
      write_timeout_ms_(write_timeout_ms) {}

KeyStore::Result KeyStore::read() const {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(entry_);
    job->setInsecureFallback(false);
    if (!run_job(job, read_timeout_ms_)) return {false, {}, timeout_text(read_timeout_ms_)};
    Result result;
    if (job->error() == QKeychain::NoError) {
        result = {true, job->textData(), {}};
    } else if (job->error() == QKeychain::EntryNotFound) {
        result = {true, {}, {}};
    } else {
        result = {false, {}, job->errorString()};
    }
    delete job;
    return result;
}

KeyStore::Result KeyStore::write(const QString& key) const {
    QKeychain::Job* job = nullptr;
    if (key.isEmpty()) {
        auto* remove = new QKeychain::DeletePasswordJob(service_);
        job = remove;
    } else {
        auto* store = new QKeychain::WritePasswordJob(service_);
        store->setTextData(key);
        job = store;
    }
    job->setKey(entry_);
    job->setInsecureFallback(false);
    if (!run_job(job, write_timeout_ms_)) return {false, {}, timeout_text(write_timeout_ms_)};
    Result result{true, {}, {}};
    const QKeychain::Error error = job->error();
    // Removing a key that is not stored (or that no store could hold) leaves nothing behind.
    const bool nothing_to_remove =
        key.isEmpty() && (error == QKeychain::EntryNotFound || error == QKeychain::NoBackendAvailable);
    if (error != QKeychain::NoError && !nothing_to_remove) result = {false, {}, job->errorString()};
    delete job;
    return result;
}

}  // namespace quillfern
