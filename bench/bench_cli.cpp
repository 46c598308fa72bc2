// quillfern-cli apps --json against a 10,000-app catalogue: time to exit and peak memory, next to
// curl fetching the same URL alone and piped into python3 -m json.tool.
#include "bench_support.h"

#include <nlohmann/json.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <QtCore/QProcess>

#include <algorithm>

using namespace quillfern;

namespace {

bench::ChildRun measure(const QStringList& command) { return bench::measure_child(QStringLiteral(QUILLFERN_MEASURE_CHILD), command); }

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
        const bench::ChildRun a = measure(cli);
        const bench::ChildRun b = measure(curl);
        const bench::ChildRun c = measure(pipeline);
        ok = ok && a.status == 0 && b.status == 0 && c.status == 0;
        cli_s.push_back(a.seconds);
        cli_mib.push_back(a.peak_mib);
        curl_s.push_back(b.seconds);
        curl_mib.push_back(b.peak_mib);
        pipe_s.push_back(c.seconds);
    }
    const QString note = QStringLiteral("10,000 apps, median of 7%1").arg(ok ? "" : ", A RUN FAILED");
    bench::report("cli_apps_json", bench::median(cli_s) * 1000, "ms", note);
    bench::report("curl_apps", bench::median(curl_s) * 1000, "ms", note);
    bench::report("curl_apps_json_tool", bench::median(pipe_s) * 1000, "ms", QStringLiteral("curl -s | python3 -m json.tool"));
    bench::report_target("cli_vs_curl", bench::median(cli_s) / bench::median(curl_s), "ratio", 1.5);
    bench::report("cli_apps_peak_rss", bench::median(cli_mib), "MiB", QStringLiteral("curl alone %1 MiB").arg(bench::median(curl_mib), 0, 'f', 1));
    bench::report_target("cli_vs_curl_peak_rss", bench::median(cli_mib) / bench::median(curl_mib), "ratio", 1.5);
    return ok ? 0 : 1;
}
