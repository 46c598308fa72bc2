// quillfern-cli faults as a script runs it: the app's fault logs on the simulated device as a
// table or JSON, newest first and marked after the last install, --since, --pull, and the exit
// statuses of the other after-install commands.
#include "cli_support.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;
using test::CliRunner;
using test::Run;

namespace {

const char* const kDevice = "dev-a";
const QString kKey = QString::fromLatin1(kDevice);
const QString kBundle = QStringLiteral("com.example.lab");  // app 2 of the runner's catalogue
const QString kFolder = QStringLiteral("/data/log/faultlog/faultlogger");

// The app's logs of 50, 30 and 10 minutes ago by the device's clock, installed 40 minutes ago,
// and another app's log among them.
struct Faults {
    QString old, middle, recent, other;
};
Faults put_faults(test::SimDevices& sim) {
    sim.put_bundle(kKey, kBundle, 1000100, QStringLiteral("3.1.0"));
    const qint64 now = test::sim_clock_ms();
    sim.set_install_time(kKey, kBundle, now - 40 * 60000);
    const QString folder = sim.device_file(kKey, kFolder);
    return {test::put_fault_log(folder, QStringLiteral("jscrash"), kBundle, now - 50 * 60000),
            test::put_fault_log(folder, QStringLiteral("cppcrash"), kBundle, now - 30 * 60000),
            test::put_fault_log(folder, QStringLiteral("appfreeze"), kBundle, now - 10 * 60000),
            test::put_fault_log(folder, QStringLiteral("jscrash"), QStringLiteral("com.example.other"), now - 20 * 60000)};
}

QStringList files_in(const json& document) {
    QStringList files;
    for (const json& f : document.value("faults", json::array())) files.append(QString::fromStdString(f.value("file", "")));
    return files;
}

}  // namespace

class TestCliFaults final : public QObject {
    Q_OBJECT
private:
    CliRunner cli_{QStringLiteral(QUILLFERN_CLI)};

    Run run(const test::SimDevices& sim, const QStringList& args) {
        return cli_.run(QStringList{QStringLiteral("--server"), QStringLiteral("{server}")} + args, sim);
    }

private Q_SLOTS:
    void initTestCase() { cli_.start_catalogue(); }

    // The table a person reads: newest first, this app's alone, "yes" for what the device wrote
    // after the install; the install's time by the device's clock on standard error.
    void the_table_lists_the_apps_logs_newest_first() {
        test::SimDevices sim(json{{"devices", {kDevice}}});
        const Faults f = put_faults(sim);
        const Run r = run(sim, {QStringLiteral("faults"), QStringLiteral("2")});
        QCOMPARE(r.exit, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("TIME")));
        QVERIFY2(lines[1].contains(QStringLiteral("appfreeze  yes  1s    THREAD_BLOCK_6S")) && lines[1].endsWith(f.recent), qPrintable(r.out));
        QVERIFY(lines[2].contains(QStringLiteral("cppcrash   yes")) && lines[2].endsWith(f.middle));
        QVERIFY(lines[3].contains(QStringLiteral("jscrash    no ")) && lines[3].endsWith(f.old));
        QVERIFY(!r.out.contains(f.other));
        QVERIFY2(r.err.contains(QStringLiteral("bm dump")), qPrintable(r.err));
    }

    void json_since_and_the_exit_statuses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("device");  // the device's switches
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("files");  // of old, middle, recent, newest first
        QTest::newRow("by bundle") << QStringList{"faults", "--bundle", kBundle} << QByteArray("{}") << 0 << QStringList{"recent", "middle", "old"};
        QTest::newRow("--since a duration") << QStringList{"faults", "2", "--since", "40m"} << QByteArray("{}") << 0
                                            << QStringList{"recent", "middle"};
        QTest::newRow("--since nothing newer") << QStringList{"faults", "2", "--since", "5m"} << QByteArray("{}") << 0 << QStringList{};
        QTest::newRow("a --since it cannot read") << QStringList{"faults", "2", "--since", "soon"} << QByteArray("{}") << 2 << QStringList{};
        QTest::newRow("neither app nor bundle") << QStringList{"faults"} << QByteArray("{}") << 2 << QStringList{};
        QTest::newRow("the device lost while listing") << QStringList{"faults", "2"} << QByteArray(R"({"drop_during": {"head": 1}})") << 1
                                                       << QStringList{};
        QTest::newRow("no usable device") << QStringList{"faults", "2"} << QByteArray(R"({"state": "Offline"})") << 3 << QStringList{};
    }
    void json_since_and_the_exit_statuses() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, device);
        json entry = json::parse(device.toStdString());
        entry["key"] = kDevice;
        test::SimDevices sim(json{{"devices", {entry}}});
        const Faults f = put_faults(sim);
        const Run r = run(sim, QStringList{QStringLiteral("--json")} + args);
        QTEST(r.exit, "exit");
        if (r.exit != 0) {
            QVERIFY2(!r.err.trimmed().isEmpty(), qPrintable(r.out));
            return;
        }
        const QHash<QString, QString> names{{QStringLiteral("old"), f.old}, {QStringLiteral("middle"), f.middle}, {QStringLiteral("recent"), f.recent}};
        QStringList expected;
        QFETCH(QStringList, files);
        for (const QString& which : files) expected.append(names[which]);
        QCOMPARE(files_in(r.document), expected);
        QVERIFY(r.document["last_install"]["source"] == "device");
        for (const json& fault : r.document["faults"]) {
            QCOMPARE(fault["after_install"].get<bool>(), QString::fromStdString(fault["file"]) != f.old);
            QVERIFY(fault["reason"].is_string() && fault["process_life_time"] == "1s" && fault["bytes"].get<qint64>() > 0);
        }
    }

    // --pull copies the app's logs under their device names into a new folder; the other app's
    // log is never fetched, so it is not there even for a moment.
    void pull_copies_only_this_apps_logs() {
        test::SimDevices sim(json{{"devices", {kDevice}}});
        const Faults f = put_faults(sim);
        QTemporaryDir dir;
        const QString into = dir.filePath(QStringLiteral("pulled faults"));
        const Run r = run(sim, {QStringLiteral("--json"), QStringLiteral("faults"), QStringLiteral("2"), QStringLiteral("--pull"), into});
        QCOMPARE(r.exit, 0);
        QStringList here = QDir(into).entryList(QDir::Files);
        here.sort();
        QStringList expected{f.old, f.middle, f.recent};
        expected.sort();
        QCOMPARE(here, expected);
        for (const json& fault : r.document["faults"]) {
            QCOMPARE(QString::fromStdString(fault["pulled"]), QDir(into).filePath(QString::fromStdString(fault["file"])));
        }
        // What the device was asked names the other app's log nowhere (only the folder's
        // listing, which is names, mentions it).
        QFile log(QDir(sim.state_dir()).filePath(QStringLiteral("log.jsonl")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        for (const QByteArray& line : log.readAll().split('\n')) {
            const json record = json::parse(line.constBegin(), line.constEnd(), nullptr, false);
            if (!record.is_object()) continue;
            QVERIFY(record.value("args", json::array()).dump().find(f.other.toStdString()) == std::string::npos);
            QVERIFY(record.value("device_command", std::string()).find(f.other.toStdString()) == std::string::npos);
        }
    }

    // hdc reads a local path holding a double quote, a tab or a line end as another path (the
    // quote dropped, the path split there): such a --pull folder is refused before hdc is asked,
    // and no log lands beside it.
    void pull_into_a_folder_hdc_misreads_is_refused_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("misread");  // where hdc would write
        QTest::newRow("a double quote") << QStringLiteral("a\"b") << QStringLiteral("ab");
        QTest::newRow("a line break") << QStringLiteral("a\nb") << QStringLiteral("a");
    }
    void pull_into_a_folder_hdc_misreads_is_refused() {
        QFETCH(QString, folder);
        QFETCH(QString, misread);
        test::SimDevices sim(json{{"devices", {kDevice}}});
        put_faults(sim);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(misread));
        QFile asked(QDir(sim.state_dir()).filePath(QStringLiteral("log.jsonl")));
        const qint64 before = asked.size();
        const Run r = run(sim, {QStringLiteral("faults"), QStringLiteral("2"), QStringLiteral("--pull"), dir.filePath(folder)});
        QCOMPARE(r.exit, 2);
        QVERIFY2(r.err.contains(QStringLiteral("hdc")), qPrintable(r.err));
        QCOMPARE(QDir(dir.filePath(misread)).entryList(QDir::Files), QStringList());
        QVERIFY(!QFileInfo::exists(dir.filePath(folder)));
        QCOMPARE(asked.size(), before);
    }
};

QTEST_GUILESS_MAIN(TestCliFaults)
#include "test_cli_faults.moc"
