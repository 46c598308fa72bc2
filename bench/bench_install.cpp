// The install against the bare hdc steps a careful person types (mkdir, two `file send`, one
// `bm install -p -p`, `aa start`) for a 21 MB HAP and a 5.6 MB HSP, on one device and on three at
// once: quillfern-cli install-local, and install from the catalogue with the packages already
// downloaded, both without the launch check and less the fixed 2 s pause before the verification
// (target: at most 1.3 times the bare steps); and what the launch check of 5 s adds (target: at
// most 5.5 s). Rounds alternate, medians compared. Also the hdc calls of each install.
//
// Against the simulator, every device call taking kLatencyMs; and against the device lab with the
// real client when QUILLFERN_BENCH_LAB_HDC names its hdc (world/hdc, with DEVICE_LAB_DIR and
// DEVICE_LAB_SERVER_PORT set as for it) and QUILLFERN_BENCH_LAB_DEVICES three of its connected
// devices (KEY,KEY,KEY).
//
//   bench_install [CLI]     (default: the build's quillfern-cli; another one to compare builds)
#include "bench_support.h"
#include "package_writer.h"

#include <nlohmann/json.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <functional>
#include <thread>

using namespace quillfern;
using json = nlohmann::json;

namespace {

constexpr int kLatencyMs = 60;  // about a lab device's round trip for a short shell command
constexpr double kPause = 2.0;  // the fixed pause before the verification
const QString kBundle = QStringLiteral("com.bench.install");
const QString kFolder = QStringLiteral("data/local/tmp/") + kBundle;

// Where the installs go: hdc and the devices.
struct World {
    QString cli;
    QString name;
    QString hdc;
    QStringList devices;
    QString sim_log;  // the simulator's record of every hdc call; empty on the lab
};

qsizetype calls_so_far(const World& world) {
    if (world.sim_log.isEmpty()) return -1;
    QFile log(world.sim_log);
    return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : -1;
}

// One hdc run, to its end.
void hdc(const World& world, const QStringList& args) {
    QProcess process;
    process.start(world.hdc, args);
    process.waitForFinished(60000);
}

// The bare steps on every device at once; wall time in seconds.
double bare_steps(const World& world, int devices, const QString& hap, const QString& hsp) {
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < devices; ++i) {
        threads.emplace_back([&world, key = world.devices[i], hap, hsp] {
            const QStringList t{QStringLiteral("-t"), key};
            hdc(world, t + QStringList{QStringLiteral("shell"), QStringLiteral("mkdir -p ") + kFolder});
            hdc(world, t + QStringList{QStringLiteral("file"), QStringLiteral("send"), hsp, kFolder});
            hdc(world, t + QStringList{QStringLiteral("file"), QStringLiteral("send"), hap, kFolder});
            hdc(world, t + QStringList{QStringLiteral("shell"), QStringLiteral("bm install -p %1/lib.hsp -p %1/entry.hap").arg(kFolder)});
            hdc(world, t + QStringList{QStringLiteral("shell"), QStringLiteral("aa start -a EntryAbility -b %1 -m entry").arg(kBundle)});
        });
    }
    for (std::thread& thread : threads) thread.join();
    return timer.nsecsElapsed() / 1e9;
}

struct Install {
    double seconds = 0;
    qsizetype calls = -1;  // the hdc calls it made (the simulator counts them)
    bool ok = false;
};

Install run_cli(const World& world, QStringList args, int devices) {
    for (int i = 0; i < devices; ++i) args << QStringLiteral("--device") << world.devices[i];
    const qsizetype before = calls_so_far(world);
    const bench::ChildRun run = bench::measure_child(QStringLiteral(QUILLFERN_MEASURE_CHILD),
                                                     QStringList{world.cli, QStringLiteral("--hdc"), world.hdc} + args);
    const qsizetype after = calls_so_far(world);
    return {run.seconds, before < 0 ? -1 : after - before, run.status == 0};
}

QString make_packages(const QTemporaryDir& data) {
    const QString folder = data.filePath(QStringLiteral("packages/101"));
    QDir().mkpath(folder);
    tools::PackageDescription package;
    package.bundle_name = kBundle;
    package.payload_bytes = 21 * 1000 * 1000;
    tools::write_package(folder + QStringLiteral("/entry.hap"), package);
    package.module_type = QStringLiteral("shared");
    package.module_name = QStringLiteral("lib");
    package.payload_bytes = 5600 * 1000;
    tools::write_package(folder + QStringLiteral("/lib.hsp"), package);
    QFile c(data.filePath(QStringLiteral("catalogue.json")));
    c.open(QIODevice::WriteOnly);
    const json version = {{"id", 101}, {"version", "1.0.0"}, {"files", {{"hap", "entry.hap"}, {"hsp", "lib.hsp"}}}};
    c.write(json{{"apps", json::array({{{"id", 1}, {"name", "Bench"}, {"bundle_name", kBundle.toStdString()}, {"main_ability", "EntryAbility"},
                                        {"versions", json::array({version})}}})}}
                .dump()
                .c_str());
    return folder;
}

void measure(const World& world, const QString& packages, const QString& server, const QString& downloads) {
    const QString hap = packages + QStringLiteral("/entry.hap");
    const QString hsp = packages + QStringLiteral("/lib.hsp");
    const QStringList local{QStringLiteral("install-local"), hap, hsp};
    const QStringList catalogue{QStringLiteral("--server"), server, QStringLiteral("--download-dir"), downloads, QStringLiteral("install"),
                                QStringLiteral("1"), QStringLiteral("101")};
    const QStringList no_check{QStringLiteral("--launch-check"), QStringLiteral("0")};
    const QStringList check{QStringLiteral("--launch-check"), QStringLiteral("5")};
    // The packages downloaded once, so the catalogue installs below download nothing.
    bool ok = run_cli(world, catalogue + no_check, 1).ok;

    const QByteArray prefix = world.name.toUtf8() + '_';
    for (const int devices : {1, 3}) {
        std::vector<double> bare, local_s, catalogue_s, checked;
        Install local_run, catalogue_run;
        for (int round = 0; round < 7; ++round) {
            bare.push_back(bare_steps(world, devices, hap, hsp));
            local_run = run_cli(world, local + no_check, devices);
            local_s.push_back(local_run.seconds - kPause);
            catalogue_run = run_cli(world, catalogue + no_check, devices);
            catalogue_s.push_back(catalogue_run.seconds - kPause);
            ok = ok && local_run.ok && catalogue_run.ok;
            if (round < 3) {
                const Install with_check = run_cli(world, local + check, devices);
                checked.push_back(with_check.seconds - kPause);
                ok = ok && with_check.ok;
            }
        }
        const QByteArray on = QByteArray::number(devices) + (devices == 1 ? "_device" : "_devices");
        const QString note = QStringLiteral("median of 7 alternating rounds%1%2")
                                 .arg(world.sim_log.isEmpty() ? QString() : QStringLiteral(", %1 ms per device call").arg(kLatencyMs),
                                      ok ? QString() : QStringLiteral(", AN INSTALL FAILED"));
        const double bare_median = bench::median(bare);
        bench::report(prefix + "bare_steps_" + on, bare_median, "s", note);
        bench::report(prefix + "install_local_" + on, bench::median(local_s), "s", QStringLiteral("less the 2 s pause; ") + note);
        bench::report_target(prefix + "install_local_" + on + "_vs_bare", bench::median(local_s) / bare_median, "ratio", 1.3, note);
        bench::report_target(prefix + "install_catalogue_" + on + "_vs_bare", bench::median(catalogue_s) / bare_median, "ratio", 1.3,
                             QStringLiteral("downloaded before; ") + note);
        bench::report_target(prefix + "launch_check_5s_cost_" + on, bench::median(checked) - bench::median(local_s), "s", 5.5,
                             QStringLiteral("median of 3"));
        if (local_run.calls >= 0) {
            const QString bare_calls = QStringLiteral("all devices, the listing included; the bare steps: %1").arg(5 * devices);
            bench::report(prefix + "hdc_calls_install_local_" + on, double(local_run.calls), "calls", bare_calls);
            bench::report(prefix + "hdc_calls_install_catalogue_" + on, double(catalogue_run.calls), "calls", bare_calls);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString cli = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUILLFERN_CLI);
    QTemporaryDir data;
    const QString packages = make_packages(data);
    bench::Server server(QStringLiteral(QUILLFERN_BIN_DIR), data.path());
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());

    {
        QTemporaryDir state;
        json devices = json::array();
        for (int i = 0; i < 3; ++i) devices.push_back({{"key", QStringLiteral("BENCH-%1").arg(i).toStdString()}, {"latency_ms", kLatencyMs}});
        QFile config(state.filePath(QStringLiteral("config.json")));
        config.open(QIODevice::WriteOnly);
        config.write(json{{"devices", devices}}.dump().c_str());
        config.close();
        qputenv("HDC_SIM_STATE", state.path().toUtf8());
        const World sim{cli, QStringLiteral("sim"), QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(QStringLiteral("hdc-sim")),
                        {QStringLiteral("BENCH-0"), QStringLiteral("BENCH-1"), QStringLiteral("BENCH-2")}, state.filePath(QStringLiteral("log.jsonl"))};
        measure(sim, packages, server.url(), home.filePath(QStringLiteral("sim-downloads")));
    }
    const QString lab_hdc = qEnvironmentVariable("QUILLFERN_BENCH_LAB_HDC");
    const QStringList lab_devices = qEnvironmentVariable("QUILLFERN_BENCH_LAB_DEVICES").split(u',', Qt::SkipEmptyParts);
    if (!lab_hdc.isEmpty() && lab_devices.size() >= 3) {
        measure({cli, QStringLiteral("lab"), lab_hdc, lab_devices, {}}, packages, server.url(), home.filePath(QStringLiteral("lab-downloads")));
    }
    return 0;
}
