#pragma once

#include "core_support.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <nlohmann/json.hpp>

#include <memory>

namespace quillfern::test {

// Simulated devices of one's own for a test: a state folder with its config.json, handed to
// every hdc-sim run of the test process (and its children) through HDC_SIM_STATE while it lives.
class SimDevices final {
public:
    explicit SimDevices(const nlohmann::json& config = nlohmann::json::object());
    ~SimDevices();
    SimDevices(const SimDevices&) = delete;
    SimDevices& operator=(const SimDevices&) = delete;

    QString state_dir() const { return dir_.path(); }
    static QString hdc();
    // Runs the simulator as a program would, with `-t KEY` first when a key is given.
    QByteArray run(const QString& key, const QStringList& args) const;
    QByteArray shell(const QString& key, const QString& command) const { return run(key, {QStringLiteral("shell"), command}); }

    // The bundle put on the device as an install leaves it (one entry module, EntryAbility).
    void put_bundle(const QString& key, const QString& bundle, int version_code, const QString& version_name);
    // bm's install time of a bundle put there, by the device's clock.
    void set_install_time(const QString& key, const QString& bundle, qint64 ms) const;
    // `aa start` and `aa force-stop` through the simulator: the app runs (with a new PID) or not.
    void start_app(const QString& key, const QString& bundle) const;
    void stop_app(const QString& key, const QString& bundle) const;
    nlohmann::json state(const QString& key) const;
    void set_state(const QString& key, const nlohmann::json& state) const;
    // A device's own files, from its /.
    QString device_file(const QString& key, const QString& device_path) const;
    void append_log_line(const QString& key, const QString& line) const;

    // hilog followers still running on any device (a follow's reader left behind), and ending them.
    QList<qint64> live_readers() const;
    void end_readers() const;

private:
    QTemporaryDir dir_;
    QByteArray old_state_;
    bool had_state_ = false;
};

// The simulated devices' clock now (this machine's, moved as a fixed-clock run moves it).
qint64 sim_clock_ms();
// A fault log in a device's fault-log folder (`folder`, on this machine) as its fault logger
// writes it: the device lab's log of that kind made `bundle`'s, written at `ms` by the device's
// clock, with `padding` more bytes of log lines. Returns its name.
QString put_fault_log(const QString& folder, const QString& kind, const QString& bundle, qint64 ms, int padding = 0);

// The simulator's processes still alive that work on the devices of `state_dir` (Linux; empty
// elsewhere).
QList<qint64> sim_processes(const QString& state_dir);

// A resource folder whose x86 Linux hdc build is the simulator, where detection looks for a
// bundled build, with a device state folder of its own (HDC_SIM_STATE while the object lives).
class BundledSim final {
public:
    BundledSim();
    QString resources() const { return dir_.filePath(QStringLiteral("resources")); }
    QString path() const { return dir_.filePath(QStringLiteral("resources/hdc_x86/hdc_x86")); }
    // A path in the object's folder; "state/…" is the device state.
    QString file(const QString& relative) const { return dir_.filePath(relative); }
    void configure(const QByteArray& config);
    // The simulator's record of its last call.
    nlohmann::json last_record() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<ScopedEnv> env_;
};

}  // namespace quillfern::test
