// The console with the main window shown: 1,000,000 lines of typical log text appended by
// log(), then the same through a worker's hand-over while the event loop runs; the memory they
// take against their text, "保存", copying the whole history and scrolling through it, resizing
// it, and painting one line of 20,000,000 characters.
#include "app/modern_design_installer.h"
#include "common/ui_thread.h"
#include "common/workers.h"
#include "bench_program.h"
#include "bench_support.h"
#include "ui/console_view.h"
#include "ui/log_view.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <malloc.h>
#include <tuple>

using namespace quillfern;

namespace {

constexpr int kLines = 1000000;

// Mostly download progress, as a day of large installs writes it, among the other steps' lines.
QString typical_line(int i) {
    switch (i % 16) {
        case 3: return QStringLiteral("📥 下载HAP文件: entry-default-signed-%1.hap").arg(i);
        case 7: return QStringLiteral("🔧 执行: hdc -t 127.0.0.1:5555 shell bm install -p /data/local/tmp/1042/entry-%1.hap").arg(i);
        case 11: return QStringLiteral("✅ 安装成功: com.example.quillfern.app%1").arg(i % 97);
        case 13: return QStringLiteral("𝓋 输出: install bundle successfully. (%1)").arg(i);
        default: return QStringLiteral("📊 下载进度: %1%").arg((i % 1000) / 10.0, 0, 'f', 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::GuiSession session;
    QTemporaryDir home;
    bench::private_home(home, QStringLiteral("http://127.0.0.1:9"));  // no catalogue: its error dialog is closed

    bench::ShownProgram program(home.filePath(QStringLiteral("app")));
    ModernDesignInstaller* controller = program.controller;
    QStringList messages;
    messages.reserve(kLines);
    for (int i = 0; i < kLines; ++i) messages.append(typical_line(i));

    // 1. log() on the UI thread, as the program's own steps call it.
    controller->clear_log();
    controller->flush_log();
    malloc_trim(0);
    const double rss_before = bench::current_rss_mib();
    QElapsedTimer timer;
    timer.start();
    qint64 longest_call_ns = 0;
    qint64 last = 0;
    for (const QString& message : messages) {
        controller->log(message);
        const qint64 now = timer.nsecsElapsed();
        longest_call_ns = std::max(longest_call_ns, now - last);
        last = now;
    }
    controller->flush_log();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double growth = bench::current_rss_mib() - rss_before;
    const double text_mib = controller->log_text->text().toUtf8().size() / 1048576.0;
    bench::report_target("log_lines_per_second", kLines / seconds, "lines/s", 150000,
                         QStringLiteral("%1 lines by log() in %2 s, window shown").arg(kLines).arg(seconds, 0, 'f', 2), bench::Bound::AtLeast);
    bench::report("log_longest_call", longest_call_ns / 1e6, "ms", QStringLiteral("one log() call, paint included"));
    bench::report("log_memory_growth", growth, "MiB", QStringLiteral("process growth for %1 MiB of UTF-8 text").arg(text_mib, 0, 'f', 1));
    bench::report_target("log_memory_vs_text", growth / text_mib, "ratio", 2);

    // 2. "保存": until the file is complete (the success dialog that follows is closed unseen).
    const QString saved = home.filePath(QStringLiteral("console.log"));
    controller->save_log_chooser = [&] { return saved; };
    const QDateTime save_start = QDateTime::currentDateTime();
    controller->save_log();
    const qint64 save_ms = save_start.msecsTo(QFileInfo(saved).lastModified());
    bench::report_target("log_save_1m_lines", static_cast<double>(save_ms), "ms", 1000,
                         QStringLiteral("%1 MiB written").arg(QFileInfo(saved).size() / 1048576.0, 0, 'f', 1));

    // 3. The whole history selected and copied, then scrolled through and painted.
    ui::LogView* view = controller->log_text;
    timer.restart();
    view->select_all();
    const qsizetype copied = view->selected_text().size();
    bench::report("log_select_copy_all", timer.nsecsElapsed() / 1e6, "ms", QStringLiteral("%1 characters").arg(copied));
    QScrollBar* bar = view->verticalScrollBar();
    double longest_scroll_ms = 0;
    for (int step = 0; step <= 10; ++step) {
        timer.restart();
        bar->setValue(bar->maximum() / 10 * step);
        view->viewport()->repaint();
        longest_scroll_ms = std::max(longest_scroll_ms, timer.nsecsElapsed() / 1e6);
    }
    bench::report("log_scroll_and_paint", longest_scroll_ms, "ms", QStringLiteral("longest jump across the history, repaint included"));

    // 4. The console's filter over the whole history: a text, then the detail lines hidden too,
    // then off again; each until the view is painted.
    for (const auto& [name, text, hide] : {std::tuple{"log_filter_text_1m_lines", QStringLiteral("APP42"), false},
                                           std::tuple{"log_filter_details_1m_lines", QString(), true},
                                           std::tuple{"log_filter_off_1m_lines", QString(), false}}) {
        timer.restart();
        view->set_filter(text, hide);
        view->viewport()->repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        bench::report_target(name, ms, "ms", 100, QStringLiteral("the view showing %1 lines").arg(view->shown_line_count()));
    }

    // 4. The same lines from a worker as fast as it can log them, the event loop running; the
    // longest time the UI thread spent away from its events.
    controller->clear_log();
    controller->flush_log();
    bench::StallMonitor stalls;
    const JobUi ui = controller->worker_ui();
    QEventLoop loop;
    timer.restart();
    start_worker([&, ui] {
        for (const QString& message : messages) ui.log(message);
    });
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (view->line_count() >= kLines + 2) loop.quit();  // the cleared line, the lines, the empty end
    });
    done.start(1);
    stalls.reset();
    loop.exec();
    controller->flush_log();
    const double worker_seconds = timer.nsecsElapsed() / 1e9;
    bench::report("log_worker_lines_per_second", kLines / worker_seconds, "lines/s",
                  QStringLiteral("%1 lines from a worker, on screen in %2 s").arg(view->line_count() - 2).arg(worker_seconds, 0, 'f', 2));
    bench::report_target("log_longest_ui_stall", stalls.longest_ms(), "ms", 16, QStringLiteral("while a worker logs"));
    bench::report("log_longest_ui_work", stalls.longest_cpu_ms(), "ms",
                  QStringLiteral("processor time of the UI thread in that gap or any other"));

    // 5. The console made taller and shorter ten times with the million lines in it: the width
    // stays, so no line breaks move.
    const QSize console_size = view->size();
    timer.restart();
    for (int i = 0; i < 10; ++i) {
        view->resize(console_size.width(), console_size.height() + (i % 2 == 0 ? 40 : 0));
        view->viewport()->repaint();
    }
    bench::report("log_resize_height_only", timer.nsecsElapsed() / 1e6, "ms",
                  QStringLiteral("10 height-only resizes with %1 lines, repaint included").arg(view->line_count() - 2));
    view->resize(console_size);

    // 6. One line of 20,000,000 characters: logged and shown with its middle on screen (it is
    // wrapped once as it arrives, and once more for the paint's rows), then the longest of ten
    // paints at places across the line.
    controller->clear_log();
    controller->flush_log();
    const QString piece = QStringLiteral("📊 下载进度: 42.0% entry-default-signed-1042.hap ");
    QString huge;
    huge.reserve(20000000 + piece.size());
    while (huge.size() < 20000000) huge.append(piece);
    huge.truncate(20000000);
    timer.restart();
    controller->log(huge);
    controller->flush_log();
    bar->setValue(bar->maximum() / 2);
    view->viewport()->repaint();
    bench::report("log_long_line_arrival", timer.nsecsElapsed() / 1e6, "ms",
                  QStringLiteral("a 20,000,000-character line logged, its middle painted"));
    double longest_paint_ms = 0;
    for (int step = 1; step <= 10; ++step) {
        bar->setValue(bar->maximum() / 11 * step);
        timer.restart();
        view->viewport()->repaint();
        longest_paint_ms = std::max(longest_paint_ms, timer.nsecsElapsed() / 1e6);
    }
    bench::report("log_long_line_paint", longest_paint_ms, "ms", QStringLiteral("longest of ten paints across that line"));
    bench::report("log_peak_rss", bench::peak_rss_mib(), "MiB");
    wait_for_workers(5000);
    return 0;
}
