// The credential store through QtKeychain, in a module of its own: QtKeychain brings QtDBus,
// libdbus and libsystemd, which only a program that reads or writes the key needs.
#include "common/module_abi.h"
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

using Result = KeyStore::Result;

Result read_key(const QString& service, const QString& entry, int timeout_ms) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(entry);
    job->setInsecureFallback(false);
    if (!run_job(job, timeout_ms)) return {false, {}, timeout_text(timeout_ms)};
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

Result write_key(const QString& service, const QString& entry, const QString& key, int timeout_ms) {
    QKeychain::Job* job = nullptr;
    if (key.isEmpty()) {
        auto* remove = new QKeychain::DeletePasswordJob(service);
        job = remove;
    } else {
        auto* store = new QKeychain::WritePasswordJob(service);
        store->setTextData(key);
        job = store;
    }
    job->setKey(entry);
    job->setInsecureFallback(false);
    if (!run_job(job, timeout_ms)) return {false, {}, timeout_text(timeout_ms)};
    Result result{true, {}, {}};
    const QKeychain::Error error = job->error();
    // Removing a key that is not stored (or that no store could hold) leaves nothing behind.
    const bool nothing_to_remove =
        key.isEmpty() && (error == QKeychain::EntryNotFound || error == QKeychain::NoBackendAvailable);
    if (error != QKeychain::NoError && !nothing_to_remove) result = {false, {}, job->errorString()};
    delete job;
    return result;
}

}  // namespace
}  // namespace quillfern

QUILLFERN_MODULE_ABI

extern "C" Q_DECL_EXPORT void quillfern_read_key(const QString* service, const QString* entry, int timeout_ms,
                                                 quillfern::KeyStore::Result* result) {
    *result = quillfern::read_key(*service, *entry, timeout_ms);
}

extern "C" Q_DECL_EXPORT void quillfern_write_key(const QString* service, const QString* entry, const QString* key,
                                                  int timeout_ms, quillfern::KeyStore::Result* result) {
    *result = quillfern::write_key(*service, *entry, *key, timeout_ms);
}
