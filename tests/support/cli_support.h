#pragma once

#include "core_support.h"
#include "sim_support.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace quillfern::test {

// How a quillfern-cli run ended: its exit status (-1: it crashed or did not end), its --json
// document (discarded when standard output held none) and both streams.
struct Run {
    int exit = -1;
    nlohmann::json document;
    QString out;
    QString err;
};

// quillfern-cli as a pipeline runs it, against a catalogue of two apps (one of 45 versions, one
// the simulated device installs) served twice, once open and once wanting "s3cret-key". Every
// run gets a private home of its own, with its own simulated devices; the homes go with the object.
class CliRunner final {
public:
    explicit CliRunner(QString program);
    ~CliRunner();
    CliRunner(const CliRunner&) = delete;
    CliRunner& operator=(const CliRunner&) = delete;

    // Writes the catalogue and starts its servers; call it from initTestCase (it verifies).
    void start_catalogue();

    // The environment of a run in `home`: its folders, no D-Bus, the program's own texts.
    static QProcessEnvironment environment(const QString& home);

    // Starts the program with a private home, the simulated devices of `devices` and --hdc. With
    // `again`, in the home of the run before, whose settings and devices' state it finds as left.
    // In `args`, {server}, {keyed}, {downloads} and {packages} stand for the open server, the
    // keyed one, the home's download folder and the catalogue's package folder. An install runs
    // with `--launch-check 0` unless `args` give it another. A job (it locks its download folder)
    // is given {downloads}: the default one beside the program is every run's of this build, the
    // suites running at once and the other Windows language's, and would turn it away as busy.
    void start(QProcess& process, QStringList args, const QByteArray& devices, const QProcessEnvironment& extra = {}, bool again = false);
    // The same on the devices of `sim`, the test's own, which it reads and changes meanwhile.
    void start(QProcess& process, QStringList args, const SimDevices& sim, const QProcessEnvironment& extra = {});
    static Run finish(QProcess& process);
    Run run(const QStringList& args, const QByteArray& devices, const QProcessEnvironment& extra = {});
    Run run(const QStringList& args, const SimDevices& sim, const QProcessEnvironment& extra = {});
    // The next command in the home of the one before.
    Run run_again(const QStringList& args, const QByteArray& devices);
    // Starts a command, sends Ctrl+C once its log says `reached` (and a moment more) and returns
    // how it ended, its log included; nothing where a child cannot be sent Ctrl+C (Windows).
    std::optional<Run> interrupt(QProcess& process, const QString& reached);
    // How often the last run's device `key` has started `bundle`; -1 when it has no state.
    int starts_on(const QString& key, const char* bundle) const;

    CatalogueServer& server() { return *server_; }
    CatalogueServer& keyed_server() { return *keyed_server_; }
    const QString& program() const { return program_; }
    // Another program to run (a copy of the real one).
    void use_program(const QString& path) { program_ = path; }
    QString last_home() const { return homes_.back(); }
    const QString& last_home_devices() const { return last_home_devices_; }

private:
    QString new_home();
    void launch(QProcess& process, QStringList args, const QString& home, const QString& devices, const QProcessEnvironment& extra);

    CatalogueData data_;
    std::unique_ptr<CatalogueServer> server_;
    std::unique_ptr<CatalogueServer> keyed_server_;
    QString program_;
    QString last_home_devices_;
    std::vector<QString> homes_;
};

}  // namespace quillfern::test
