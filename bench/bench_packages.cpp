// Reading packages from this computer: hostile archives (a directory of 1,000,001 entries, in its
// zip64 form and behind a classic end record that claims fewer) and the largest ones still taken
// (100,000 entries; a 31 MiB directory). For each: quillfern-cli install-local's time to its
// refusal or past the reading (it then stops at a missing hdc), its peak memory above the same
// command on a file it refuses unread, and the window's way (the reading in this process): time,
// memory at its peak and memory still held after it, above what the process held before.
//
//   bench_packages [CLI]     (default: the build's quillfern-cli)
//   bench_packages --window FILE   (the window's way for one file; the benchmark runs itself so)
#include "bench_support.h"
#include "install/package_reader.h"
#include "raw_zip.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <algorithm>

using namespace quillfern;

namespace {

const QByteArray kModuleJson =
    R"({"app": {"bundleName": "com.example.bench", "versionCode": 1, "versionName": "1.0"}, "module": {"name": "entry", "type": "entry", "mainElement": "EntryAbility"}})";

// The peak so far starts again from what the process holds now.
void reset_peak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

struct Archive {
    const char* name;
    tools::RawZip zip;
    bool taken;
};

// The window's way for one file, in this process: "ms peak_mib held_mib taken|refused", the
// memory above what the process held before.
int read_in_process(const QString& path) {
    const double before = bench::current_rss_mib();
    reset_peak();
    QElapsedTimer timer;
    timer.start();
    const PackageSetRead read = read_package_set({path});
    const double elapsed = timer.nsecsElapsed() / 1e6;
    std::printf("%.2f %.2f %.2f %s\n", elapsed, bench::peak_rss_mib() - before, bench::current_rss_mib() - before,
                read.set ? "taken" : "refused");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--window") == 0) return read_in_process(QString::fromLocal8Bit(argv[2]));
    const QString cli = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUILLFERN_CLI);
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", work.filePath(QStringLiteral("data")).toUtf8());

    const tools::RawZipFile module{"module.json", kModuleJson, false};
    std::vector<Archive> archives;
    {
        tools::RawZip zip;
        zip.files = {module};
        zip.directory_copies = 1000000;
        zip.zip64 = true;
        archives.push_back({"pkg_1m_entries_zip64", zip, false});
        zip.zip64 = false;  // the end record counts 1,000,001 modulo 65,536
        archives.push_back({"pkg_1m_entries_classic", zip, false});
        zip.directory_copies = 99999;
        archives.push_back({"pkg_100k_entries", zip, true});
        tools::RawZip long_names;
        long_names.files = {module};
        for (int i = 0; i < 99999; ++i) long_names.files.push_back({QByteArray::number(i).rightJustified(280, 'n'), QByteArray(), false});
        archives.push_back({"pkg_31mib_directory", long_names, true});
    }
    const QString refused_unread = work.filePath(QStringLiteral("notes.txt"));
    QFile(refused_unread).open(QIODevice::WriteOnly);

    auto cli_run = [&](const QString& file) {
        return bench::measure_child(QStringLiteral(QUILLFERN_MEASURE_CHILD), {cli, QStringLiteral("--hdc"), work.filePath(QStringLiteral("no-hdc")), QStringLiteral("install-local"), file});
    };
    std::vector<double> base;
    for (int i = 0; i < 5; ++i) base.push_back(cli_run(refused_unread).peak_mib);
    const double base_mib = bench::median(base);
    bench::report("pkg_cli_own_peak_rss", base_mib, "MiB", QStringLiteral("install-local of a file refused unread"));

    bool ok = true;
    for (const Archive& archive : archives) {
        const QString path = work.filePath(QString::fromLatin1(archive.name) + QStringLiteral(".hap"));
        if (!tools::write_raw_zip(path, archive.zip)) return 1;
        const QString size = QString::number(QFileInfo(path).size() / (1024.0 * 1024.0), 'f', 1);
        std::vector<double> seconds, peaks;
        int status = -1;
        for (int i = 0; i < 5; ++i) {
            const bench::ChildRun m = cli_run(path);
            seconds.push_back(m.seconds);
            peaks.push_back(m.peak_mib - base_mib);
            status = m.status;
        }
        // 2: refused as no package; 3: read, then no hdc.
        const bool as_expected = status == (archive.taken ? 3 : 2);
        ok = ok && as_expected;
        const QString note = QStringLiteral("%1, %2 MiB file, median of 5%3")
                                 .arg(archive.taken ? "taken" : "refused", size, as_expected ? "" : ", UNEXPECTED OUTCOME");
        bench::report_target(QByteArray(archive.name) + "_cli", bench::median(seconds) * 1000, "ms", 200, note);
        bench::report_target(QByteArray(archive.name) + "_cli_peak_above_own", bench::median(peaks), "MiB", 30, note);

        // The window's way in a fresh process each time: what one reading costs, not what an
        // earlier one left in the heap.
        QProcess window;
        window.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window"), path});
        window.waitForFinished(120000);
        const QList<QByteArray> fields = window.readAllStandardOutput().trimmed().split(' ');
        const bool read_as_expected = fields.size() == 4 && fields[3] == (archive.taken ? "taken" : "refused");
        ok = ok && read_as_expected;
        bench::report_target(QByteArray(archive.name) + "_window", fields.value(0).toDouble(), "ms", 200,
                             QStringLiteral("read on a worker%1").arg(read_as_expected ? "" : ", UNEXPECTED OUTCOME"));
        bench::report(QByteArray(archive.name) + "_window_peak", fields.value(1).toDouble(), "MiB",
                      QStringLiteral("above what the process held before; held after: %1 MiB").arg(fields.value(2).toDouble(), 0, 'f', 1));
        QFile::remove(path);
    }
    return ok ? 0 : 1;
}
