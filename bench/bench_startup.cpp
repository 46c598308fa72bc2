// Start-up time to the first painted window, against a minimal Qt window, each in a fresh process.
//   bench_startup           runs both children repeatedly and reports
//   bench_startup quillfern | minimal   one child: prints READY once its window has painted
#include "app/startup.h"
#include "common/ui_thread.h"
#include "bench_support.h"

#include <QtWidgets/QApplication>

#include <algorithm>

using namespace quillfern;

namespace {

class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, [] {
                std::printf("READY %.2f\n", bench::peak_rss_mib());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool reported_ = false;
};

int child(int argc, char** argv, bool full) {
    if (full && !qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    PaintWatch watch;
    if (!full) {
        QWidget window;
        window.resize(1280, 864);
        window.installEventFilter(&watch);
        window.show();
        return QApplication::exec();
    }
    UiThread::install();
    Application running = start_application({QCoreApplication::applicationDirPath()});
    running.controller->main_frame->installEventFilter(&watch);
    const int code = QApplication::exec();
    UiThread::shutdown();
    return code;
}

double run_child(const QString& mode, double* rss) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {mode});
    QByteArray out;
    while (!out.contains("READY") && process.waitForReadyRead(30000)) out += process.readAllStandardOutput();
    const double ms = timer.nsecsElapsed() / 1e6;
    process.waitForFinished(10000);
    *rss = out.mid(out.indexOf("READY") + 6).trimmed().toDouble();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return child(argc, argv, qstrcmp(argv[1], "quillfern") == 0);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    bench::private_home(home, QStringLiteral("http://127.0.0.1:9"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    std::vector<double> ours, minimal;
    double rss_ours = 0, rss_minimal = 0;
    for (int i = 0; i < 7; ++i) {
        ours.push_back(run_child(QStringLiteral("quillfern"), &rss_ours));
        minimal.push_back(run_child(QStringLiteral("minimal"), &rss_minimal));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(minimal.begin(), minimal.end());
    const double median_ours = ours[ours.size() / 2];
    const double median_minimal = minimal[minimal.size() / 2];
    bench::report("startup_first_paint", median_ours, "ms", QStringLiteral("median of 7, process start to first paint"));
    bench::report("startup_minimal_qt_window", median_minimal, "ms", QStringLiteral("median of 7"));
    bench::report("startup_vs_minimal", median_ours / median_minimal, "ratio");
    bench::report("startup_peak_rss", rss_ours, "MiB", QStringLiteral("minimal window: %1 MiB").arg(rss_minimal, 0, 'f', 1));
    return 0;
}
