#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QProcess;

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The hdc invocations the program relies on, run against any hdc: the real client with real
// device daemons (the device lab) or the simulator. What each printed is recorded byte for byte,
// so the simulator can be held to the real tool without the lab.
namespace quillfern::conformance {

// The app the table installs and lets fault, and the device's fault-log folder.
inline const QString kBundle = QStringLiteral("com.example.conformance");
inline const QString kFaults = QStringLiteral("/data/log/faultlog/faultlogger");

// What one hdc run printed. The parts that change from run to run (paths, keys, times) are
// replaced by placeholders such as {local}, {dev0} and {ms}.
struct Printed {
    QByteArray out;
    QByteArray err;
    int exit_code = 0;
    bool operator==(const Printed&) const = default;
};

// Where the table runs.
class World {
public:
    virtual ~World() = default;
    virtual QString name() const = 0;
    // Exactly `devices` fresh devices, each connected (TCP) and empty, behind a fresh hdc server.
    virtual bool fresh(int devices) = 0;
    // Device i's daemon dies at once, as when a cable is pulled or the device crashes.
    virtual void stop_device(int i) = 0;
    // Device i's daemon runs again with its files and bundles (a reboot).
    virtual void restart_device(int i) = 0;
    // The next `file send` to device i loses the device half-way through the transfer.
    virtual void lose_during_next_send(int i) = 0;
    // The next `bm install` on device i loses the device while bm works.
    virtual void lose_during_next_install(int i) = 0;
    // Runs hdc with these arguments and waits for it.
    virtual Printed run(const QStringList& args) = 0;
    // Runs hdc with these arguments until its output holds `until` (a command that never ends,
    // such as a log follow), then ends the client as a program does; what it printed up to the
    // end of the line holding `until`.
    virtual Printed run_until(const QStringList& args, const QByteArray& until) = 0;
    // How many `hilog` readers run on device i, and ending them (what a follow left behind).
    virtual int hilog_readers(int i) = 0;
    virtual void end_hilog_readers(int i) = 0;
    // The PID of the table's app on device i while it runs; empty when it does not.
    virtual QString app_pid(int i) const = 0;
    // The table's app on device i faults `seconds` after each later start, as `kind` (jscrash,
    // cppcrash, appfreeze); the name of the first fault log its folder holds, {fault0}.
    virtual void fault_after_start(int i, double seconds, const QString& kind) = 0;
    virtual QString fault_log(int i) const = 0;

    virtual QString key(int i) const = 0;
    virtual QString udid(int i) const = 0;
    virtual QString absent_server() const = 0;      // HOST:PORT where no hdc server runs
    virtual QString nothing_listening() const = 0;  // HOST:PORT where no device listens

    // Runs hdc with the table's placeholders filled in.
    Printed hdc(const QStringList& args);
    QStringList expanded(const QStringList& args);
    QString local_dir;  // the folder of the local packages, {local}
};

// One invocation of the table and what to do before it.
struct Row {
    QString name;
    QStringList args;  // {local} is the folder of the local packages, {dev0}, {dev1} the devices' keys
    std::function<void(World&)> before;
    // Set when the simulator knowingly answers otherwise, with the reason it does not matter.
    QString known_difference;
    // Runs the row instead of plain hdc (a follow ended by the client, a look at the device).
    std::function<Printed(World&, const QStringList& args)> run;
};

const std::vector<Row>& table();

// Runs the table; `only` limits it to rows whose name contains the text. Returns one result per
// row, in order, placeholders in place of what changes from run to run.
struct Result {
    QString name;
    QStringList args;
    Printed printed;
    // Other answers the real tool gave on other runs (it varies in places).
    std::vector<Printed> also;

    bool matches(const Printed& p) const { return p == printed || std::find(also.begin(), also.end(), p) != also.end(); }
};
std::vector<Result> run_table(World& world, const QString& local_dir, const QString& only = {});
// A Windows client writes its output in text mode, each LF as CR LF: its results with the
// Linux client's line ends, to compare them with a recording of that.
void to_linux_line_ends(std::vector<Result>& results);

// The folder of local packages the rows send and install; `big_bytes` is the payload of the
// package whose transfer is interrupted (large enough on a real link to be caught on its way).
bool write_local_packages(const QString& dir, QString* error, int big_bytes = 96 * 1024 * 1024);

// The recorded results as one JSON document, and back. Recording over earlier results keeps
// their answers where this run's differ, as further answers of the row.
QByteArray to_json(const std::vector<Result>& results, const QString& world);
std::vector<Result> from_json(const QByteArray& bytes);

// Bytes as a person reads them: CR, LF and TAB written as \r, \n and \t.
QString visible(const QByteArray& bytes);

// Runs `process` (set up, not started) with these arguments until its output holds `until` or
// 30 s passed, then kills it; standard output up to the end of the line holding `until`.
Printed run_process_until(QProcess& process, const QString& program, const QStringList& args, const QByteArray& until);

// The simulator as a world: its own state folder, devices keyed like the lab's.
class SimWorld final : public World {
public:
    // `connect_fail_ms`: how long the client takes to give up on an absent server.
    SimWorld(QString hdc_sim, QString state_dir, int connect_fail_ms = 12000);
    QString name() const override { return QStringLiteral("hdc-sim"); }
    bool fresh(int devices) override;
    void stop_device(int i) override;
    void restart_device(int i) override;
    void lose_during_next_send(int i) override;
    void lose_during_next_install(int i) override;
    Printed run(const QStringList& args) override;
    Printed run_until(const QStringList& args, const QByteArray& until) override;
    int hilog_readers(int i) override;
    void end_hilog_readers(int i) override;
    QString app_pid(int i) const override;
    void fault_after_start(int i, double seconds, const QString& kind) override;
    QString fault_log(int i) const override;
    QString key(int i) const override;
    QString udid(int i) const override;
    QString absent_server() const override { return QStringLiteral("127.0.0.1:18999"); }
    QString nothing_listening() const override { return QStringLiteral("127.0.0.1:19799"); }

private:
    QString device_state_file(int i) const;
    QList<qint64> live_readers(int i) const;
    void edit_device_state(int i, const std::function<void(QByteArray&)>& edit);
    void arm(int i, const char* step);

    QString program_;
    QString state_dir_;
    int connect_fail_ms_;
    int devices_ = 0;
};

}  // namespace quillfern::conformance
