// One version installed with "install on every device" on 1, 2 and 4 simulated devices, and on 8
// devices spread over two hdc servers (two lab machines): the packages are fetched once and the
// device steps overlap (at most 4 at a time), so more devices should cost little more time. Each
// device call takes a realistic time (latency_ms) and the verification waits its real 2 s. Those
// rows leave the launch check out; the last ones measure what it adds to an install on 1 and on
// 4 devices (its 5 s and the looks around them: target at most 0.5 s more, and the same on 4
// devices as on 1, since they are watched at once).
#include "bench_support.h"
#include "common/ui_thread.h"
#include "install/install_job.h"
#include "package_writer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>

using namespace quillfern;
using json = nlohmann::json;

namespace {

constexpr int kLatencyMs = 120;

// Writes what the server needs under the temporary folder and returns that folder's path. The
// subfolder 101 is the version's id, and the file names match those in the catalogue entry.
QString make_catalogue(const QTemporaryDir& data) {
    const QString folder = data.filePath(QStringLiteral("packages/101"));
    QDir().mkpath(folder);
    // One description serves both packages. The second write changes only the module type, module
    // name and size, so the bundle name carries over and the two belong to the same app. Together
    // their payloads come to 20 MiB.
    tools::PackageDescription package;
    package.bundle_name = QStringLiteral("com.bench.app");
    package.payload_bytes = 16 * 1024 * 1024;
    tools::write_package(folder + QStringLiteral("/entry.hap"), package);
    package.module_type = QStringLiteral("shared");
    package.module_name = QStringLiteral("lib");
    package.payload_bytes = 4 * 1024 * 1024;
    tools::write_package(folder + QStringLiteral("/lib.hsp"), package);
    // Closed when the function returns. The call is an argument of the server's constructor, so
    // the catalogue is complete on disk before the server starts.
    QFile c(data.filePath(QStringLiteral("catalogue.json")));
    c.open(QIODevice::WriteOnly);
    const json version = {{"id", 101}, {"version", "1.0.0"}, {"files", {{"hap", "entry.hap"}, {"hsp", "lib.hsp"}}}};
    c.write(json{{"apps", json::array({{{"id", 1}, {"name", "Bench"}, {"versions", json::array({version})}}})}}.dump().c_str());
    return data.path();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    UiThread::install();
    QTemporaryDir data;
    bench::Server server(QStringLiteral(QUILLFERN_BIN_DIR), make_catalogue(data));
    const QString hdc = QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(QStringLiteral("hdc-sim"));
    const json version = {{"id", 101}, {"version", "1.0.0"}, {"files", {{"hap", "entry.hap"}, {"hsp", "lib.hsp"}}}};

    std::map<std::pair<int, int>, double> seconds;  // by (devices, launch check ms)
    bool ok = true;
    // (devices, servers, launch check ms): the devices are spread evenly over the servers.
    struct Case {
        int count;
        int servers;
        int check_ms;
    };
    for (const auto& [count, servers, check_ms] : std::vector<Case>{{1, 1, 0}, {2, 1, 0}, {4, 1, 0}, {8, 2, 0}, {1, 1, 5000}, {4, 1, 5000}}) {
        std::vector<double> runs;
        for (int round = 0; round < 3; ++round) {
            QTemporaryDir work;
            json config = json::object();
            QStringList addresses;
            for (int s = 0; s < servers; ++s) {
                json devices = json::array();
                for (int i = s; i < count; i += servers) {
                    devices.push_back({{"key", QStringLiteral("BENCH-%1").arg(i).toStdString()}, {"latency_ms", kLatencyMs}});
                }
                if (servers == 1) {
                    config["devices"] = devices;
                } else {
                    const QString address = QStringLiteral("127.0.0.1:%1").arg(8710 + s);
                    config["servers"][address.toStdString()] = {{"devices", devices}};
                    addresses.append(address);
                }
            }
            QFile file(work.filePath(QStringLiteral("config.json")));
            file.open(QIODevice::WriteOnly);
            file.write(config.dump().c_str());
            file.close();
            qputenv("HDC_SIM_STATE", work.path().toUtf8());

            InstallContext context;
            context.launch_check_ms = check_ms;
            context.app = read_app({{"id", 1}, {"name", "Bench"}, {"bundle_name", "com.bench.app"}, {"main_ability", "EntryAbility"}});
            context.download_dir = work.filePath(QStringLiteral("downloads"));  // fetched anew every round
            context.base_url = server.url();
            context.hdc_path = hdc;
            context.hdc_servers = addresses;
            context.ui.log = [](const QString& line) { if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) std::fprintf(stderr, "%s\n", qPrintable(line)); };
            context.ui.show_error = context.ui.show_warning = context.ui.show_success = [](const QString&, const QString&) {};
            QElapsedTimer timer;
            timer.start();
            const JobReport report = install_on_all_devices(context, read_version(version));
            runs.push_back(timer.nsecsElapsed() / 1e9);
            ok = ok && static_cast<int>(report.outcomes.size()) == count &&
                 std::all_of(report.outcomes.begin(), report.outcomes.end(),
                             [](const DeviceOutcome& o) { return o.kind == DeviceOutcome::Kind::Installed; });
        }
        std::sort(runs.begin(), runs.end());
        seconds[{count, check_ms}] = runs[1];
        const QByteArray name = QByteArray("install_all_") + QByteArray::number(count) + (count == 1 ? "_device" : "_devices") +
                                (servers > 1 ? QByteArray("_") + QByteArray::number(servers) + "_servers" : QByteArray()) +
                                (check_ms > 0 ? QByteArray("_launch_check_") + QByteArray::number(check_ms / 1000) + "s" : QByteArray());
        bench::report(name.constData(), runs[1], "s", QStringLiteral("median of 3, %1 ms per device call").arg(kLatencyMs));
    }
    bench::report_target("install_all_4_vs_1", seconds[{4, 0}] / seconds[{1, 0}], "ratio", 1.6, ok ? QString() : QStringLiteral("FAILED"));
    bench::report_target("install_all_8_2_servers_vs_1", seconds[{8, 0}] / seconds[{1, 0}], "ratio", 2, ok ? QString() : QStringLiteral("FAILED"));
    bench::report_target("launch_check_cost_1_device", seconds[{1, 5000}] - seconds[{1, 0}], "s", 5.5, ok ? QString() : QStringLiteral("FAILED"));
    bench::report_target("launch_check_cost_4_devices", seconds[{4, 5000}] - seconds[{4, 0}], "s", 5.5, ok ? QString() : QStringLiteral("FAILED"));
    UiThread::shutdown();
    return ok ? 0 : 1;
}
