// Start-up: time from process start to the first painted window, and peak memory, of the program
// against a bare Qt window of the same size (bench_bare_window), each in fresh processes,
// alternating, in one run.
//   bench_startup           runs both children repeatedly and reports medians and ratios
//   bench_startup program   one child: the program's own start-up, reporting FRAME and SETTLED
#include "app/startup.h"
#include "first_frame_probe.h"

#include <QtWidgets/QApplication>

#include <algorithm>
#include <vector>

using namespace quillfern;

namespace {

constexpr int kRounds = 7;
constexpr double kTimeTarget = 1.3;
constexpr double kMemoryTarget = 1.5;

int program_child(int argc, char** argv) {
    prepare_process();
    QApplication app(argc, argv);
    prepare_application();
    // The program's own folder, so the logo and the window icon come from its resources.
    Application running = start_application({QStringLiteral(QUILLFERN_APP_DIR)});
    bench::FirstFrameProbe probe(running.controller->main_frame);
    return QApplication::exec();
}

struct Run {
    double frame_ms = 0;
    double frame_rss = 0;
    double settled_rss = 0;
};

double value_after(const QByteArray& out, const char* tag) {
    const qsizetype at = out.indexOf(tag);
    if (at < 0) return 0;
    return out.mid(at + qstrlen(tag)).split('\n').value(0).trimmed().toDouble();
}

Run run_child(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    Run run;
    QByteArray out;
    while (!out.contains("FRAME") && process.waitForReadyRead(30000)) out += process.readAllStandardOutput();
    run.frame_ms = timer.nsecsElapsed() / 1e6;
    while (!out.contains("SETTLED") && process.waitForReadyRead(30000)) out += process.readAllStandardOutput();
    process.waitForFinished(10000);
    out += process.readAllStandardOutput();
    run.frame_rss = value_after(out, "FRAME ");
    run.settled_rss = value_after(out, "SETTLED ");
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString verdict(double ratio, double target) {
    return QStringLiteral("target <= %1: %2").arg(target).arg(ratio <= target ? QStringLiteral("met") : QStringLiteral("NOT met"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "program") == 0) return program_child(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    bench::private_home(home, QStringLiteral("http://127.0.0.1:9"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_bare_window"));
    std::vector<double> ours_ms, bare_ms, ours_rss, bare_rss, ours_settled;
    for (int i = 0; i < kRounds; ++i) {
        const Run ours = run_child(self, {QStringLiteral("program")});
        const Run plain = run_child(bare, {});
        ours_ms.push_back(ours.frame_ms);
        ours_rss.push_back(ours.frame_rss);
        ours_settled.push_back(ours.settled_rss);
        bare_ms.push_back(plain.frame_ms);
        bare_rss.push_back(plain.frame_rss);
    }
    const double time_ours = median(ours_ms), time_bare = median(bare_ms);
    const double rss_ours = median(ours_rss), rss_bare = median(bare_rss);
    const QString rounds = QStringLiteral("median of %1, alternating").arg(kRounds);
    bench::report("startup_first_frame", time_ours, "ms", rounds + QStringLiteral(", process start to first painted window"));
    bench::report("startup_bare_window_first_frame", time_bare, "ms", rounds + QStringLiteral(", plain Qt window, same size"));
    bench::report("startup_time_vs_bare_window", time_ours / time_bare, "ratio", verdict(time_ours / time_bare, kTimeTarget));
    bench::report("startup_peak_rss_first_frame", rss_ours, "MiB", QStringLiteral("bare window: %1 MiB").arg(rss_bare, 0, 'f', 1));
    bench::report("startup_rss_vs_bare_window", rss_ours / rss_bare, "ratio", verdict(rss_ours / rss_bare, kMemoryTarget));
    bench::report("startup_peak_rss_settled", median(ours_settled), "MiB",
                  QStringLiteral("1 s later: detection and the app list have run"));
    return 0;
}
