// log() with the main window shown: lines per second and memory per line.
#include "app/modern_design_installer.h"
#include "common/ui_thread.h"
#include "bench_program.h"
#include "bench_support.h"
#include "ui/log_view.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace quillfern;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::GuiSession session;
    QTemporaryDir home;
    bench::private_home(home, QStringLiteral("http://127.0.0.1:9"));  // no catalogue: its error dialog is closed

    bench::ShownProgram program(home.filePath(QStringLiteral("app")));
    ModernDesignInstaller* controller = program.controller;
    controller->clear_log();

    constexpr int kLines = 100000;
    const double rss_before = bench::current_rss_mib();
    QElapsedTimer timer;
    timer.start();
    qint64 longest_gap_ns = 0;
    qint64 last = 0;
    for (int i = 0; i < kLines; ++i) {
        controller->log(QStringLiteral("📊 下载进度: %1%").arg(i * 100.0 / kLines, 0, 'f', 1));
        const qint64 now = timer.nsecsElapsed();
        longest_gap_ns = std::max(longest_gap_ns, now - last);
        last = now;
    }
    controller->flush_log();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double rss_after = bench::current_rss_mib();
    const QByteArray text_bytes = controller->log_text->text().toUtf8();

    bench::report("log_lines_per_second", kLines / seconds, "lines/s",
                  QStringLiteral("%1 lines in %2 s, window shown").arg(kLines).arg(seconds, 0, 'f', 2));
    bench::report("log_longest_call", longest_gap_ns / 1e6, "ms");
    bench::report("log_memory_growth", rss_after - rss_before, "MiB",
                  QStringLiteral("text itself: %1 MiB").arg(text_bytes.size() / 1048576.0, 0, 'f', 1));
    bench::report("log_peak_rss", bench::peak_rss_mib(), "MiB");
    return 0;
}
