// A 256 MiB package through the real downloader, its progress logged to the console, against
// curl fetching the same file from the same server.
#include "app/modern_design_installer.h"
#include "common/ui_thread.h"
#include "common/workers.h"
#include "bench_program.h"
#include "bench_support.h"
#include "download/downloader.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>

using namespace quillfern;
using json = nlohmann::json;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::GuiSession session;
    constexpr qint64 kSize = 256LL * 1024 * 1024;

    QTemporaryDir data;
    {
        QDir().mkpath(data.filePath(QStringLiteral("packages/101")));
        QFile f(data.filePath(QStringLiteral("packages/101/big.hap")));
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, '\0');
        QRandomGenerator generator(7);
        for (qint64 written = 0; written < kSize; written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            f.write(block);
        }
        QFile c(data.filePath(QStringLiteral("catalogue.json")));
        c.open(QIODevice::WriteOnly);
        c.write(json{{"apps", json::array({{{"id", 1}, {"name", "Big"}, {"bundle_name", "com.big"},
                                             {"versions", json::array({{{"id", 101}, {"version", "1.0"},
                                                                        {"files", {{"hap", "big.hap"}, {"hsp", "big.hsp"}}}}})}}})}}
                    .dump()
                    .c_str());
    }
    bench::Server server(QStringLiteral(QUILLFERN_BIN_DIR), data.path());
    // The published checksum, as a catalogue gives it with the version.
    QByteArray published;
    {
        QFile f(data.filePath(QStringLiteral("packages/101/big.hap")));
        f.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&f);
        published = hash.result().toHex();
    }
    QTemporaryDir home;
    bench::private_home(home, server.url());
    bench::ShownProgram program(home.filePath(QStringLiteral("app")), 800);
    ModernDesignInstaller* controller = program.controller;
    const double idle_rss = bench::current_rss_mib();

    const QString url = server.url() + QStringLiteral("/api/versions/101/files/hap/download");
    const QString target = home.filePath(QStringLiteral("downloads/big.hap"));
    QDir().mkpath(home.filePath(QStringLiteral("downloads")));
    bench::StallMonitor stalls;
    const JobUi ui = controller->worker_ui();
    double peak_rss = 0;
    bool ok = true;
    // The server works out a package's checksum and ETag on first use: not part of any round.
    QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-I"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
    // One download on a worker while the UI thread runs its event loop as in the program (it
    // sleeps between events); the memory is sampled meanwhile. Then the console catches up with
    // the progress lines before anything else runs.
    double stall = 0;
    auto timed = [&](const std::optional<QByteArray>& sha256) {
        QFile::remove(target);
        stalls.reset();
        QEventLoop loop;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak_rss = std::max(peak_rss, bench::current_rss_mib()); });
        sampler.start(20);
        bool round_ok = false;
        QElapsedTimer timer;
        timer.start();
        double seconds = 0;
        start_worker([&, ui] {
            Downloader downloader({home.filePath(QStringLiteral("downloads")), server.url(), {}, QStringLiteral("1"), ui.log, ui.show_error});
            round_ok = downloader.fetch_file(url, target, sha256) == Downloader::Fetched::Done;
            seconds = timer.nsecsElapsed() / 1e9;
            UiThread::post([&loop] { loop.quit(); });
        });
        loop.exec();
        ok = ok && round_ok;
        QTest::qWait(2000);
        stall = std::max(stall, stalls.longest_ms());
        return seconds;
    };
    // Five rounds each, interleaved; the medians are compared.
    const double mib = kSize / 1048576.0;
    auto compare = [&](const char* suffix, const QString& setting) {
        std::vector<double> ours_runs, checked_runs, curl_runs;
        int curl_status = 0;
        for (int round = 0; round < 5; ++round) {
            ours_runs.push_back(timed(std::nullopt));
            checked_runs.push_back(timed(published));
            QElapsedTimer curl_timer;
            curl_timer.start();
            curl_status = std::max(curl_status, QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                                                       home.filePath(QStringLiteral("curl.hap")), url}));
            curl_runs.push_back(curl_timer.nsecsElapsed() / 1e9);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double ours = median(ours_runs), checked = median(checked_runs), theirs = median(curl_runs);
        const QByteArray name = QByteArray("download_throughput") + suffix;
        bench::report(name, mib / ours, "MiB/s", QStringLiteral("%1, %2 s, %3").arg(ok ? "ok" : "FAILED").arg(ours, 0, 'f', 2).arg(setting));
        bench::report(QByteArray("curl_throughput") + suffix, mib / theirs, "MiB/s",
                      QStringLiteral("exit %1, %2 s, %3").arg(curl_status).arg(theirs, 0, 'f', 2).arg(setting));
        bench::report_target(QByteArray("download_vs_curl") + suffix, theirs / ours, "ratio", 1.0, setting, bench::Bound::AtLeast);
        bench::report(QByteArray("download_sha256_throughput") + suffix, mib / checked, "MiB/s",
                      QStringLiteral("%1 s, SHA-256 checked while streaming, %2").arg(checked, 0, 'f', 2).arg(setting));
        bench::report_target(QByteArray("download_sha256_vs_curl") + suffix, theirs / checked, "ratio", 0.95, setting, bench::Bound::AtLeast);
    };
    compare("", QStringLiteral("no other load"));
    {
        // One core kept busy by a loop pinned to it, as another program would.
        QProcess busy;
        busy.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("sh"), QStringLiteral("-c"),
                                               QStringLiteral("while :; do :; done")});
        if (!busy.waitForStarted()) std::fprintf(stderr, "taskset could not start the busy loop\n");
        compare("_one_core_busy", QStringLiteral("a busy loop pinned to core 0"));
        busy.kill();
        busy.waitForFinished();
    }
    bench::report("download_rss_above_idle", peak_rss - idle_rss, "MiB", QStringLiteral("idle %1 MiB").arg(idle_rss, 0, 'f', 1));
    bench::report("download_longest_ui_stall", stall, "ms", QStringLiteral("while the progress lines arrive"));
    UiThread::shutdown();
    wait_for_workers(5000);
    return ok ? 0 : 1;
}
