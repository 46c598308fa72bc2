#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillfern::test {

// Sets (or unsets, with nullopt) an environment variable for the scope's lifetime.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> old_;
};

// Path of a helper program built into the build tree's bin/ folder.
QString tool_path(const QString& name);
QString source_path(const QString& relative);

// Collects log lines; thread-safe so workers may write to it.
class LogRecorder final {
public:
    std::function<void(const QString&)> sink();
    QStringList lines() const;
    void clear();
    bool contains(const QString& line) const { return lines().contains(line); }

    LogRecorder();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

QByteArray sha256_of_file(const QString& path);

}  // namespace quillfern::test
