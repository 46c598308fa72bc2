// quillfern-cli report against a simulated device whose screenshot is the usual picture, a large
// one (30 MB, still a screen's picture) and one of 300 MB: time, peak memory, the zip's size and
// whether the picture went in. The picture is streamed from its file into the zip, and one past
// the screenshot bound is stopped in its transfer, so memory stays near the usual report's.
#include "bench_support.h"

#include <nlohmann/json.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

using namespace quillfern;
using nlohmann::json;

namespace {

// The simulated screen padded with comment segments after its start marker: still a whole JPEG.
QString padded_screen(const QTemporaryDir& work, const QString& name, qint64 bytes) {
    QFile screen(QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(QStringLiteral("hdc-sim-screen.jpeg")));
    screen.open(QIODevice::ReadOnly);
    const QByteArray picture = screen.readAll();
    const QString path = work.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(picture.left(2));
    const QByteArray segment = QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(65533, 'c');
    for (qint64 written = picture.size(); written + segment.size() < bytes; written += segment.size()) out.write(segment);
    out.write(picture.mid(2));
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    QDir().mkpath(work.filePath(QStringLiteral("data")));
    {
        QFile c(work.filePath(QStringLiteral("data/catalogue.json")));
        c.open(QIODevice::WriteOnly);
        c.write(json{{"apps", json::array({{{"id", 2}, {"name", "Bench"}, {"bundle_name", "com.bench.app"}, {"versions", json::array()}}})}}.dump().c_str());
    }
    bench::Server server(QStringLiteral(QUILLFERN_BIN_DIR), work.filePath(QStringLiteral("data")));
    QDir().mkpath(work.filePath(QStringLiteral("sim")));
    {
        QFile config(work.filePath(QStringLiteral("sim/config.json")));
        config.open(QIODevice::WriteOnly);
        config.write(R"({"devices": ["BENCH-1"]})");
    }
    qputenv("HDC_SIM_STATE", work.filePath(QStringLiteral("sim")).toUtf8());
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", work.filePath(QStringLiteral("home-data")).toUtf8());
    const QString hdc = QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(QStringLiteral("hdc-sim"));

    const std::vector<std::pair<QByteArray, QString>> screens{
        {"usual", QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(QStringLiteral("hdc-sim-screen.jpeg"))},
        {"30mb", padded_screen(work, QStringLiteral("30mb.jpeg"), 30LL * 1024 * 1024)},
        {"300mb", padded_screen(work, QStringLiteral("300mb.jpeg"), 300LL * 1024 * 1024)},
    };
    bool ok = true;
    for (const auto& [name, screen] : screens) {
        qputenv("HDC_SIM_SCREEN", screen.toUtf8());
        std::vector<double> seconds, peak, zip_mib;
        bool with_picture = false;
        for (int round = 0; round < 3; ++round) {
            const QString zip = work.filePath(QStringLiteral("report-%1.zip").arg(QString::fromLatin1(name)));
            QFile::remove(zip);
            const bench::ChildRun run = bench::measure_child(
                QStringLiteral(QUILLFERN_MEASURE_CHILD),
                {QStringLiteral(QUILLFERN_CLI), QStringLiteral("--hdc"), hdc, QStringLiteral("--server"), server.url(), QStringLiteral("--download-dir"),
                 work.filePath(QStringLiteral("downloads")), QStringLiteral("report"), QStringLiteral("2"), QStringLiteral("-o"), zip});
            ok = ok && run.status == 0;
            seconds.push_back(run.seconds);
            peak.push_back(run.peak_mib);
            zip_mib.push_back(QFileInfo(zip).size() / 1048576.0);
            with_picture = QFileInfo(zip).size() > QFileInfo(screen).size() / 2;
        }
        const QString note = QStringLiteral("screenshot %1 MB, %2, median of 3%3")
                                 .arg(QFileInfo(screen).size() / 1048576.0, 0, 'f', 1)
                                 .arg(with_picture ? QStringLiteral("in the zip") : QStringLiteral("left out"), ok ? QString() : QStringLiteral(", A RUN FAILED"));
        bench::report("report_peak_" + name, bench::median(peak), "MiB", note);
        bench::report("report_time_" + name, bench::median(seconds) * 1000, "ms", note);
        bench::report("report_zip_" + name, bench::median(zip_mib), "MiB", note);
    }
    return ok ? 0 : 1;
}
