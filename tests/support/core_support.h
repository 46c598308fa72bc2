#pragma once

#include "processes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// The settings and data folders of a private home, home/config and home/data, through every
// system's variables (XDG_CONFIG_HOME and XDG_DATA_HOME; APPDATA and LOCALAPPDATA on Windows),
// for this process (while the object lives) or for a child's environment.
class PrivateFolders final {
public:
    explicit PrivateFolders(const QString& home);
    static QList<std::pair<QByteArray, QString>> variables(const QString& home);

private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Path of a helper program built into the build tree's bin/ folder (with .exe on Windows).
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

// The process has ended (gone, or a zombie waiting for its parent).
inline bool process_gone(qint64 pid) { return !processes::alive(pid); }
// Ctrl+C for a child: SIGINT. Windows delivers Ctrl+C only through a console the child shares
// with the one who presses it, which a test's children have not: false there.
bool interrupt(qint64 pid);
// Whether interrupt() can reach a child: a test that needs it skips before it starts the child,
// which would otherwise be ended without Ctrl+C and leave its own children running.
constexpr bool can_interrupt() {
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}
// Ends a process a test left running (a simulated hdc server): SIGTERM, TerminateProcess on Windows.
inline void end_process(qint64 pid) { processes::end(pid); }
// Whether this Windows build runs under Wine, which does some things no Windows does.
bool under_wine();

// A zip's members by name, in the archive's order; nothing when it does not open.
std::vector<std::pair<QString, QByteArray>> zip_members(const QString& path);

// The simulated device's default key, and where the simulator keeps a device's state and files
// (a device of one of several simulated servers by its id, KEY@HOST:PORT).
inline constexpr const char* kSimDeviceKey = "FMR0223C13000649";
QString sim_device_folder(const QString& state_dir, const QString& key = QString::fromLatin1(kSimDeviceKey));

}  // namespace quillfern::test

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <nlohmann/json.hpp>

namespace quillfern::test {

// The project's catalogue server, started as a real process on a loopback port.
class CatalogueServer final {
public:
    // Serves `data_dir` (catalogue.json + packages/); an empty key leaves it open.
    explicit CatalogueServer(const QString& data_dir, const QString& api_key = {}, const QStringList& extra_args = {});
    ~CatalogueServer();
    bool running() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString base_url() const { return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? u"https" : u"http").arg(port_); }

    // Fault switches: see tools/catalogue-server. `query` is the part after "fault?".
    void fault(const QString& query);
    void reset();
    // Re-publishes a package with other bytes of the same size; publishes a wrong checksum for one.
    void replace_package(const QString& version_id, const QString& kind);
    void publish_wrong_checksum(const QString& version_id, const QString& kind);
    // A new version of the app, first of its page 1, as a publisher adds one (its record; null
    // when the server refused).
    nlohmann::json publish(const QString& app_id, const QString& version_name = {});
    nlohmann::json requests();
    void stop();

private:
    QByteArray control(const QString& target);
    QProcess process_;
    quint16 port_ = 0;
    bool tls_ = false;
};

// A catalogue folder built by a test.
class CatalogueData final {
public:
    CatalogueData();
    QString path() const { return dir_.path(); }
    nlohmann::json& document() { return document_; }
    // Adds an app with `versions` versions (ids app_id * 100 + i), each with small packages.
    nlohmann::json& add_app(int app_id, const QString& name, int versions = 0);
    // Writes a package file for a version.
    void write_package(const QString& version_id, const QString& name, const QByteArray& bytes);
    // Adds a version the simulated device can install: real HAP and HSP packages of the app's
    // bundle (entry-{id}.hap, lib-{id}.hsp); the HSP signed by `hsp_signer`, or like the HAP.
    struct Packages {
        int hap_bytes = 4096;
        QString signer = QStringLiteral("demo-release-cert");
        QString hsp_signer;
    };
    nlohmann::json& add_installable_version(nlohmann::json& app, int version_id, const QString& version, const Packages& packages);
    void save();

private:
    QTemporaryDir dir_;
    nlohmann::json document_ = nlohmann::json{{"apps", nlohmann::json::array()}};
};

QString percent_encoded(const QString& text);

}  // namespace quillfern::test
