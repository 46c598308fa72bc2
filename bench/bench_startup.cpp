// Start-up: time from process start to the first painted window, and peak memory, of the program
// against two yardsticks, each in fresh processes, alternating, in one run: a bare Qt window of
// the same size (bench_bare_window), and one that draws the texts of the program's first frame in
// the same fonts (bench_text_window), whose cost of loading fonts the program pays too.
//   bench_startup                     runs the children repeatedly and reports medians and ratios
//   bench_startup program             one child: the program's own start-up, reporting FRAME and SETTLED
//   bench_startup program --describe FILE   writes the first frame's texts to FILE, and ends
#include "app/startup.h"
#include "first_frame_probe.h"
#include "first_frame_texts.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <vector>

using namespace quillfern;

namespace {

constexpr int kRounds = 7;
// Each child starts on an idle display: just after the previous child ended, the X server is
// still taking its window down, which held every child's connection back by 10-15 ms alike.
constexpr int kSettleMs = 200;
// The time is held against the window that draws the same texts (fonts cost both sides alike);
// the bare window's time is shown beside it. The memory is held against the bare window.
constexpr double kTextTimeTarget = 1.15;
constexpr double kMemoryTarget = 1.8;

int program_child(int argc, char** argv) {
    prepare_process();
    QApplication app(argc, argv);
    prepare_application();
    // The program's own folder, so the logo and the window icon come from its resources.
    Application running = start_application({QStringLiteral(QUILLFERN_APP_DIR)});
    QWidget* window = running.controller->main_frame;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--describe")); at >= 0) {
        bench::FirstFrameTexts describer(window, arguments.value(at + 1));
        return QApplication::exec();
    }
    bench::FirstFrameProbe probe(window);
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
    QThread::msleep(kSettleMs);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "program") == 0) return program_child(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    bench::private_home(home, QStringLiteral("http://127.0.0.1:9"));
    const QString self = QCoreApplication::applicationFilePath();
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString bare = dir.filePath(QStringLiteral("bench_bare_window"));
    const QString text = dir.filePath(QStringLiteral("bench_text_window"));
    // What the program's first frame shows, once, for the text yardstick.
    const QString description = QDir(home.path()).filePath(QStringLiteral("first-frame.json"));
    QProcess describer;
    describer.setProcessChannelMode(QProcess::ForwardedChannels);
    describer.start(self, {QStringLiteral("program"), QStringLiteral("--describe"), description});
    if (!describer.waitForFinished(60000) || describer.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: the first frame's texts were not written\n");
        return 1;
    }
    std::vector<double> ours_ms, bare_ms, text_ms, ours_rss, bare_rss, ours_settled;
    for (int i = 0; i < kRounds; ++i) {
        const Run ours = run_child(self, {QStringLiteral("program")});
        const Run plain = run_child(bare, {});
        const Run texts = run_child(text, {description});
        ours_ms.push_back(ours.frame_ms);
        ours_rss.push_back(ours.frame_rss);
        ours_settled.push_back(ours.settled_rss);
        bare_ms.push_back(plain.frame_ms);
        bare_rss.push_back(plain.frame_rss);
        text_ms.push_back(texts.frame_ms);
    }
    using bench::median;
    const double time_ours = median(ours_ms), time_bare = median(bare_ms), time_text = median(text_ms);
    const double rss_ours = median(ours_rss), rss_bare = median(bare_rss);
    const QString rounds = QStringLiteral("median of %1, alternating").arg(kRounds);
    bench::report("startup_first_frame", time_ours, "ms", rounds + QStringLiteral(", process start to first painted window"));
    bench::report("startup_bare_window_first_frame", time_bare, "ms", rounds + QStringLiteral(", plain Qt window, same size"));
    bench::report("startup_time_vs_bare_window", time_ours / time_bare, "ratio");
    bench::report("startup_text_window_first_frame", time_text, "ms", rounds + QStringLiteral(", the first frame's texts in the same fonts"));
    bench::report_target("startup_time_vs_text_window", time_ours / time_text, "ratio", kTextTimeTarget);
    bench::report("startup_peak_rss_first_frame", rss_ours, "MiB", QStringLiteral("bare window: %1 MiB").arg(rss_bare, 0, 'f', 1));
    bench::report_target("startup_rss_vs_bare_window", rss_ours / rss_bare, "ratio", kMemoryTarget);
    bench::report("startup_peak_rss_settled", median(ours_settled), "MiB",
                  QStringLiteral("1 s later: detection and the app list have run"));
    return 0;
}
