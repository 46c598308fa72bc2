// quillfern-cli apps --json against a 10,000-app catalogue: time to exit and peak memory, next to
// curl fetching the same URL alone and piped into python3 -m json.tool.
#include "bench_support.h"

#include <nlohmann/json.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace quillfern;

namespace {

struct Measured {
    double seconds = 0;
    double peak_mib = 0;
    int status = -1;
};

// Runs a program with its output thrown away; wall time and the child's own peak RSS.
Measured measure(const QStringList& command) {
    std::vector<QByteArray> args;
    for (const QString& a : command) args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Measured m;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return m;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.peak_mib = usage.ru_maxrss / 1024.0;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return m;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    {
        nlohmann::json apps = nlohmann::json::array();
        for (int i = 1; i <= 10000; ++i) {
            apps.push_back({{"id", i}, {"name", QStringLiteral("应用 App %1").arg(i).toStdString()},
                            {"bundle_name", QStringLiteral("com.example.bench.app%1").arg(i).toStdString()},
                            {"main_ability", "EntryAbility"}, {"versions", nlohmann::json::array()}});
        }
        QFile f(data.filePath(QStringLiteral("catalogue.json")));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(nlohmann::json{{"apps", apps}}.dump()));
    }
    bench::Server server(QStringLiteral(QUILLFERN_BIN_DIR), data.path());
    const QString url = server.url() + QStringLiteral("/api/apps");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());

    const QStringList cli{QStringLiteral(QUILLFERN_CLI), QStringLiteral("--server"), server.url(), QStringLiteral("--json"), QStringLiteral("apps")};
    const QStringList curl{QStringLiteral("curl"), QStringLiteral("-s"), url};
    const QStringList pipeline{QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("curl -s '%1' | python3 -m json.tool").arg(url)};
    std::vector<double> cli_s, curl_s, pipe_s, cli_mib, curl_mib;
    bool ok = true;
    for (int round = 0; round < 7; ++round) {  // alternating, medians compared
        const Measured a = measure(cli);
        const Measured b = measure(curl);
        const Measured c = measure(pipeline);
        ok = ok && a.status == 0 && b.status == 0 && c.status == 0;
        cli_s.push_back(a.seconds);
        cli_mib.push_back(a.peak_mib);
        curl_s.push_back(b.seconds);
        curl_mib.push_back(b.peak_mib);
        pipe_s.push_back(c.seconds);
    }
    const QString note = QStringLiteral("10,000 apps, median of 7%1").arg(ok ? "" : ", A RUN FAILED");
    bench::report("cli_apps_json", median(cli_s) * 1000, "ms", note);
    bench::report("curl_apps", median(curl_s) * 1000, "ms", note);
    bench::report("curl_apps_json_tool", median(pipe_s) * 1000, "ms", QStringLiteral("curl -s | python3 -m json.tool"));
    bench::report("cli_vs_curl", median(cli_s) / median(curl_s), "ratio", QStringLiteral("target <= 2"));
    bench::report("cli_apps_peak_rss", median(cli_mib), "MiB", QStringLiteral("curl alone %1 MiB").arg(median(curl_mib), 0, 'f', 1));
    return ok ? 0 : 1;
}
