#include "core_support.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <mutex>

namespace quillfern::test {

ScopedEnv::ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        qputenv(name_.constData(), *old_);
    } else {
        qunsetenv(name_.constData());
    }
}

QString tool_path(const QString& name) { return QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(name); }

QString source_path(const QString& relative) {
    return QDir(QStringLiteral(QUILLFERN_SOURCE_DIR)).filePath(relative);
}

struct LogRecorder::Shared {
    mutable std::mutex mutex;
    QStringList lines;
};

LogRecorder::LogRecorder() : shared_(std::make_shared<Shared>()) {}

std::function<void(const QString&)> LogRecorder::sink() {
    auto shared = shared_;
    return [shared](const QString& line) {
        std::lock_guard lock(shared->mutex);
        shared->lines.append(line);
    };
}

QStringList LogRecorder::lines() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lines;
}

void LogRecorder::clear() {
    std::lock_guard lock(shared_->mutex);
    shared_->lines.clear();
}

QByteArray sha256_of_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

}  // namespace quillfern::test
