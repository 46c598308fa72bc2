// The log window ("📜 设备日志") under a chatty app: 10,000 hilog lines a second for a minute
// (QUILLFERN_BENCH_LOG_SECONDS to change it), made and decoded on a worker as the follow's reader
// does, handed over in batches and shown as they come, the window on screen and at the newest
// line. It reports the UI thread's longest stall, the memory at the moment the ring filled and at
// the end (bounded: the ring keeps the last 200,000 lines), and a filter change over a full ring.
#include "bench_program.h"
#include "bench_support.h"
#include "common/batch_hand_over.h"
#include "common/workers.h"
#include "device/widgets/app_log_window.h"
#include "ui/app_log_view.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTime>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <atomic>
#include <malloc.h>

using namespace quillfern;

namespace {

constexpr int kLinesPerSecond = 10000;
constexpr int kBatchMs = 10;  // a read of the hdc client brings about this much

// The heartbeats and chatter of an app, in hilog's format, at every level.
QByteArray hilog_line(quint64 n) {
    static const char* const kTags[] = {"testTag", "Ace::Render", "NetStack", "AbilityDelegator"};
    static const char kLevels[] = {'D', 'D', 'I', 'I', 'I', 'W', 'E', 'D'};
    const QTime time = QTime::currentTime();
    QByteArray line = time.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    line.prepend("08-05 ");
    line += " 23456 23461 ";
    line += kLevels[n % 8];
    line += " A00000/com.example.lab/";
    line += kTags[n % 4];
    line += ": ";
    if (n % 50 == 0) line += "请求完成 status=200 耗时 " + QByteArray::number(n % 97) + " ms";
    else line += "heartbeat " + QByteArray::number(n) + " frame=" + QByteArray::number(n % 60) + " mem=" + QByteArray::number(40000 + n % 5000) + "KB";
    return line;
}

// The longest paint of a widget.
class PaintTimer final : public QObject {
public:
    explicit PaintTimer(QWidget* widget) { widget->installEventFilter(this); }
    qint64 longest = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        QElapsedTimer took;
        took.start();
        static_cast<QWidget*>(watched)->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        longest = std::max(longest, took.nsecsElapsed());
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::GuiSession session;
    QTemporaryDir home;
    bench::private_home(home, QStringLiteral("http://127.0.0.1:9"));
    bench::ShownProgram program(home.filePath(QStringLiteral("app")));
    QTest::qWait(2000);  // start-up's catalogue error comes and goes first
    const int seconds = qEnvironmentVariableIntValue("QUILLFERN_BENCH_LOG_SECONDS") > 0 ? qEnvironmentVariableIntValue("QUILLFERN_BENCH_LOG_SECONDS") : 60;

    auto* window = new ui::AppLogWindow(&program.root, program.controller->theme(), kDefaultLogRingLines, {});
    window->set_target(QStringLiteral("实验室"), QStringLiteral("com.example.lab"), QStringLiteral("127.0.0.1:19761"));
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) qFatal("the log window was never shown");
    QTest::qWait(200);
    malloc_trim(0);
    const double rss_before = bench::current_rss_mib();

    // As the program wires a follow to its window; the longest hand-over and paint are noted.
    qint64 longest_append = 0;
    size_t largest_batch = 0;
    PaintTimer paints(window->view()->viewport());
    QPointer<ui::AppLogWindow> target = window;
    auto hand_over = BatchHandOver<LogEntry>::create(
        [target, &longest_append, &largest_batch](std::vector<LogEntry>&& batch, quint64 dropped) {
            QElapsedTimer took;
            took.start();
            largest_batch = std::max(largest_batch, batch.size());
            if (target) target->append(std::move(batch), dropped);
            longest_append = std::max(longest_append, took.nsecsElapsed());
        },
        static_cast<size_t>(kDefaultLogRingLines), 20000);
    std::atomic<bool> stop{false};
    std::atomic<quint64> made{0};
    start_worker([&, hand_over] {
        QElapsedTimer clock;
        clock.start();
        quint64 n = 0;
        while (!stop.load()) {
            // Lines are due at the rate, whatever the pace of this thread.
            const quint64 due = static_cast<quint64>(clock.elapsed()) * kLinesPerSecond / 1000;
            std::vector<LogEntry> batch;
            batch.reserve(static_cast<size_t>(due - std::min(due, n)));
            for (; n < due; ++n) batch.push_back(decode_hilog_line(hilog_line(n)));
            if (!batch.empty()) hand_over->push(std::move(batch));
            made.store(n);
            QThread::msleep(kBatchMs);
        }
    });

    bench::StallMonitor stalls;
    QElapsedTimer run;
    run.start();
    double rss_at_full = 0;
    double ring_full_s = 0;
    qint64 text_at_full = 0;
    stalls.reset();
    while (run.elapsed() < seconds * 1000LL) {
        QTest::qWait(50);
        if (ring_full_s == 0 && window->ring().size() >= window->ring().capacity()) {
            ring_full_s = run.elapsed() / 1000.0;
            rss_at_full = bench::current_rss_mib();
            text_at_full = window->ring().bytes();
        }
    }
    stop = true;
    wait_for_workers(5000);
    QTest::qWait(200);
    const double longest = stalls.longest_ms();
    const double longest_cpu = stalls.longest_cpu_ms();
    const double rss_end = bench::current_rss_mib();
    const quint64 shown = window->ring().appended();

    bench::report("app_log_lines", static_cast<double>(made.load()), "lines",
                  QStringLiteral("%1 lines/s for %2 s; the window took %3 of them").arg(kLinesPerSecond).arg(seconds).arg(shown));
    bench::report_target("app_log_longest_ui_stall", longest, "ms", 16, QStringLiteral("the UI thread away from its events"));
    bench::report("app_log_longest_ui_work", longest_cpu, "ms", QStringLiteral("processor time of the UI thread in one such gap"));
    bench::report("app_log_longest_hand_over", longest_append / 1e6, "ms",
                  QStringLiteral("one batch into the ring and the view (the largest %1 lines)").arg(largest_batch));
    bench::report("app_log_longest_paint", paints.longest / 1e6, "ms", QStringLiteral("the rows on screen"));
    if (ring_full_s > 0) {
        bench::report("app_log_rss_growth_ring_full", rss_at_full - rss_before, "MiB",
                      QStringLiteral("when the ring first held %1 lines (%2 s)").arg(window->ring().capacity()).arg(ring_full_s, 0, 'f', 1));
        const double text_mib = text_at_full / 1048576.0;
        const double ratio = (rss_at_full - rss_before) / text_mib;
        bench::report_met("app_log_memory_per_text", ratio, "x", ratio <= 3,
                             QStringLiteral("<= 3x the %1 MiB of text kept").arg(text_mib, 0, 'f', 1));
    }
    bench::report("app_log_rss_growth_end", rss_end - rss_before, "MiB", QStringLiteral("after %1 s: bounded, about as at the ring's filling").arg(seconds));

    // Typing a filter over a full ring: 200,000 lines, a slice per turn of the event loop.
    QElapsedTimer filter;
    stalls.restart();
    filter.start();
    window->set_text_filter(QStringLiteral("status=200"));
    while (window->view()->filtering()) QTest::qWait(1);
    const double filter_ms = filter.nsecsElapsed() / 1e6;
    QTest::qWait(20);
    bench::report("app_log_filter_full_ring", filter_ms, "ms",
                  QStringLiteral("a text filter over %1 lines until all %2 matches are shown").arg(window->ring().size()).arg(window->view()->row_count()));
    bench::report_target("app_log_filter_longest_stall", stalls.longest_ms(), "ms", 16, QStringLiteral("meanwhile"));
    // The same text through grep -F, which finds the same lines (the filter ignores case; the
    // matches here have none to ignore).
    {
        QFile text(home.filePath(QStringLiteral("ring.txt")));
        text.open(QIODevice::WriteOnly);
        for (qsizetype i = 0; i < window->ring().size(); ++i) text.write(window->ring().at(i).utf8 + '\n');
        text.close();
        std::vector<double> greps;
        for (int round = 0; round < 5; ++round) {
            QProcess grep;
            grep.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer took;
            took.start();
            grep.start(QStringLiteral("grep"), {QStringLiteral("-F"), QStringLiteral("status=200"), text.fileName()});
            grep.waitForFinished(30000);
            greps.push_back(took.nsecsElapsed() / 1e6);
        }
        const double grep_ms = bench::median(greps);
        bench::report("app_log_filter_grep", grep_ms, "ms", QStringLiteral("grep -F over the same %1 MiB of text, median of 5").arg(text.size() / 1048576.0, 0, 'f', 1));
        bench::report_met("app_log_filter_vs_grep", filter_ms / grep_ms, "x", filter_ms <= 5 * grep_ms, QStringLiteral("<= 5x grep -F"));
    }
    bench::report("app_log_filter_longest_ui_work", stalls.longest_cpu_ms(), "ms", QStringLiteral("processor time of the UI thread in one such gap"));
    hand_over->close();
    window->close();
    delete window;
    QTest::qWait(100);

    // An app that logs whole documents: 16,000 lines of 65 KB (which took the window to 2.1 GB
    // when it kept them whole). Each is kept cut; the ring stops at its bytes.
    malloc_trim(0);
    const double rss_before_long = bench::current_rss_mib();
    auto* long_window = new ui::AppLogWindow(&program.root, program.controller->theme(), kDefaultLogRingLines, {});
    long_window->set_target(QStringLiteral("实验室"), QStringLiteral("com.example.lab"), QStringLiteral("127.0.0.1:19761"));
    long_window->show();
    const QByteArray head("08-05 17:16:12.345 23456 23461 I A00000/com.example.lab/testTag: ");
    for (int sent = 0; sent < 16000; sent += 100) {
        std::vector<LogEntry> batch;
        for (int i = 0; i < 100; ++i) {
            LogEntry entry = decode_hilog_line(head + QByteArray(65536 - head.size(), static_cast<char>('a' + (sent / 100) % 26)));
            entry.cut_to(kKeptLineBytes);  // as the follow hands lines to a window
            batch.push_back(std::move(entry));
        }
        long_window->append(std::move(batch));
        QCoreApplication::processEvents();
    }
    QTest::qWait(200);
    const double long_growth = bench::current_rss_mib() - rss_before_long;
    const double long_text = long_window->ring().bytes() / 1048576.0;
    bench::report("app_log_long_lines_rss_growth", long_growth, "MiB",
                  QStringLiteral("16,000 lines of 65 KB: %1 lines kept, %2 MiB of text").arg(long_window->ring().size()).arg(long_text, 0, 'f', 1));
    bench::report_met("app_log_long_lines_memory_per_text", long_growth / long_text, "x", long_growth <= 3 * long_text,
                         QStringLiteral("<= 3x the text kept"));
    long_window->close();
    bench::report("app_log_peak_rss", bench::peak_rss_mib(), "MiB");
    return 0;
}
