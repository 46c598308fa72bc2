// One app's fault logs on a simulated device, as the fault-log tools read them: newest first with
// what their headers say, marked when the device wrote them after the app's last install,
// filtered by the device's own clock, copied by name; another app's logs are never read.
#include "core_support.h"
#include "device/fault_list.h"
#include "device/fault_pull.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;

Q_DECLARE_METATYPE(quillfern::FaultSince::Kind)

namespace {

const char* const kDevice = "dev-a";
const QString kKey = QString::fromLatin1(kDevice);
const QString kBundle = QStringLiteral("com.example.lab");
const QString kFolder = QStringLiteral("/data/log/faultlog/faultlogger");

QString put_fault(const test::SimDevices& sim, const QString& kind, const QString& bundle, qint64 ms, int padding = 0) {
    return test::put_fault_log(sim.device_file(kKey, kFolder), kind, bundle, ms, padding);
}

HdcRunner runner() {
    HdcRunner r;
    r.hdc_path = test::SimDevices::hdc();
    r.target = kKey;
    r.timeout_ms = 15000;
    return r;
}

QStringList files_of(const FaultList& list) {
    QStringList files;
    for (const FaultListEntry& e : list.entries) files.append(e.log.name.file);
    return files;
}

// What the device was asked: every shell command and every file fetched by name.
QStringList device_requests(const test::SimDevices& sim) {
    QStringList asked;
    QFile log(QDir(sim.state_dir()).filePath(QStringLiteral("log.jsonl")));
    if (!log.open(QIODevice::ReadOnly)) return asked;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const json record = json::parse(line.constBegin(), line.constEnd(), nullptr, false);
        if (!record.is_object()) continue;
        if (record.contains("device_command")) asked.append(QString::fromStdString(record["device_command"].get<std::string>()));
        if (record.contains("args") && record["args"].dump().find("recv") != std::string::npos) asked.append(QString::fromStdString(record["args"].dump()));
    }
    return asked;
}

}  // namespace

class TestFaultList final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only the app's own logs, newest first, each with its kind, reason, life time and size; the
    // device is asked by name for those alone, never for another app's (com.example.lab.demo
    // shares the name's start).
    void the_listing_holds_this_apps_logs_newest_first() {
        test::SimDevices sim(json{{"devices", {kDevice}}});
        sim.put_bundle(kKey, kBundle, 1000100, QStringLiteral("3.1.0"));
        const qint64 t = test::sim_clock_ms() - 60000;
        const QString js = put_fault(sim, QStringLiteral("jscrash"), kBundle, t);
        const QString cpp = put_fault(sim, QStringLiteral("cppcrash"), kBundle, t + 1000);
        const QString freeze = put_fault(sim, QStringLiteral("appfreeze"), kBundle, t + 2000);
        const QStringList others{put_fault(sim, QStringLiteral("jscrash"), kBundle + QStringLiteral(".demo"), t + 3000),
                                 put_fault(sim, QStringLiteral("cppcrash"), QStringLiteral("com.other"), t + 1500)};

        const FaultList list = list_app_faults(runner(), {kBundle});
        QVERIFY2(list.ok, qPrintable(list.error));
        QCOMPARE(files_of(list), (QStringList{freeze, cpp, js}));
        QCOMPARE(list.entries[0].log.reason, QStringLiteral("THREAD_BLOCK_6S"));
        QCOMPARE(list.entries[1].log.reason, QStringLiteral("Signal:SIGSEGV(SEGV_MAPERR)@0x0000000000000008  probably caused by NULL pointer dereference"));
        QCOMPARE(list.entries[2].log.reason, QStringLiteral("TypeError"));
        QCOMPARE(list.entries[2].log.message, QStringLiteral("Cannot read property length of undefined"));
        QCOMPARE(list.entries[2].log.time(), QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        for (const FaultListEntry& e : list.entries) {
            QCOMPARE(e.log.process_life_time, QStringLiteral("1s"));
            QCOMPARE(e.bytes, QFileInfo(QDir(sim.device_file(kKey, kFolder)).filePath(e.log.name.file)).size());
        }
        QVERIFY(list.clock && std::abs(list.clock->now_ms - test::sim_clock_ms()) < 5000);
        for (const QString& asked : device_requests(sim)) {
            for (const QString& other : others) QVERIFY2(!asked.contains(other), qPrintable(asked));
        }
    }

    // Newer than the last install: not among the logs there when this run's install began; else
    // written at or after bm's install time, both by the device's clock; nothing when the app is
    // not installed or the device gives no time.
    void the_mark_tells_what_came_after_the_last_install_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("install_at");  // seconds after the first log, by the device's clock; -100: none given
        QTest::addColumn<bool>("this_run");   // this program's install began after the first log
        QTest::addColumn<int>("source");
        QTest::addColumn<QList<bool>>("marked");  // newest first: appfreeze (+2 s), cppcrash (+1 s), jscrash (+0 s)
        QTest::newRow("the device's install time") << true << 1 << false << int(LastInstall::Source::Device) << QList<bool>{true, true, false};
        QTest::newRow("this run's install") << true << 2 << true << int(LastInstall::Source::ThisRun) << QList<bool>{true, true, false};
        QTest::newRow("not installed") << false << 0 << true << int(LastInstall::Source::NotInstalled) << QList<bool>{false, false, false};
        QTest::newRow("no install time") << true << -100 << false << int(LastInstall::Source::Unknown) << QList<bool>{false, false, false};
    }
    void the_mark_tells_what_came_after_the_last_install() {
        QFETCH(bool, installed);
        QFETCH(int, install_at);
        QFETCH(bool, this_run);
        QFETCH(int, source);
        test::SimDevices sim(json{{"devices", {kDevice}}});
        if (installed) sim.put_bundle(kKey, kBundle, 1000100, QStringLiteral("3.1.0"));
        const qint64 t = test::sim_clock_ms() - 60000;
        const QString js = put_fault(sim, QStringLiteral("jscrash"), kBundle, t);
        put_fault(sim, QStringLiteral("cppcrash"), kBundle, t + 1000);
        put_fault(sim, QStringLiteral("appfreeze"), kBundle, t + 2000);
        if (installed && install_at != -100) sim.set_install_time(kKey, kBundle, t + install_at * 1000);
        FaultListRequest request{kBundle};
        if (this_run) {
            LastInstall mine;
            mine.source = LastInstall::Source::ThisRun;
            mine.faults_before = {js};
            mine.began = QDateTime::currentDateTime();
            request.this_run = mine;
        }
        const FaultList list = list_app_faults(runner(), request);
        QVERIFY2(list.ok, qPrintable(list.error));
        QCOMPARE(int(list.last_install.source), source);
        QList<bool> marked;
        for (const FaultListEntry& e : list.entries) marked.append(e.after_install);
        QTEST(marked, "marked");
        QVERIFY(!last_install_text(list).isEmpty());
    }

    // An update over an installed version sets bm's updateTime: the later of the two counts.
    void the_install_time_is_the_later_of_install_and_update_data() {
        QTest::addColumn<QString>("dump");
        QTest::addColumn<qint64>("ms");  // -1: none
        QTest::newRow("installed once") << "com.x:\n{\"installTime\": 1799097580000, \"name\": \"com.x\"}" << 1799097580000LL;
        QTest::newRow("updated since") << "com.x:\n{\"installTime\": 1700000000000, \"updateTime\": 1799097580000}" << 1799097580000LL;
        QTest::newRow("update time unset") << "com.x:\n{\"installTime\": 1799097580000, \"updateTime\": 0}" << 1799097580000LL;
        QTest::newRow("no time") << "com.x:\n{\"installTime\": 0}" << -1LL;
        QTest::newRow("no JSON") << "error: failed to get information and the parameters may be wrong." << -1LL;
    }
    void the_install_time_is_the_later_of_install_and_update() {
        QFETCH(QString, dump);
        QFETCH(qint64, ms);
        QCOMPARE(read_install_time(dump).value_or(-1), ms);
    }

    // --since as the user writes it; the device's own clock and zone turn it into a moment.
    void since_is_read_as_written_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<FaultSince::Kind>("kind");
        QTest::addColumn<qint64>("ms");
        const qint64 h = 3600 * 1000;
        const qint64 wall = QDateTime(QDate(2027, 1, 4), QTime(21, 30), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("minutes") << "30m" << true << FaultSince::Kind::Back << 30 * 60 * 1000LL;
        QTest::newRow("hours and minutes") << "1h30m" << true << FaultSince::Kind::Back << 90 * 60 * 1000LL;
        QTest::newRow("days") << "2d" << true << FaultSince::Kind::Back << 48 * h;
        QTest::newRow("seconds") << "45s" << true << FaultSince::Kind::Back << 45000LL;
        QTest::newRow("wall time") << "2027-01-04T21:30" << true << FaultSince::Kind::Wall << wall;
        QTest::newRow("as a fault log writes it") << "2027-01-04 21:30:05.250" << true << FaultSince::Kind::Wall << wall + 5250;
        QTest::newRow("a date") << "2027-01-04" << true << FaultSince::Kind::Wall << wall - 21 * h - 30 * 60000;
        QTest::newRow("UTC") << "2027-01-04T21:30Z" << true << FaultSince::Kind::Instant << wall;
        QTest::newRow("an offset") << "2027-01-04T21:30+08:00" << true << FaultSince::Kind::Instant << wall - 8 * h;
        for (const char* bad : {"", "1x", "h", "2027-13-01", "yesterday", "2027-01-04T25:00", "2027-01-04T21"}) {
            QTest::newRow(bad) << QString::fromLatin1(bad) << false << FaultSince::Kind::Back << 0LL;
        }
    }
    void since_is_read_as_written() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<FaultSince> since = parse_fault_since(text);
        QCOMPARE(since.has_value(), valid);
        if (!since) return;
        QTEST(since->kind, "kind");
        QTEST(since->ms, "ms");
        // On a device eight hours ahead of UTC, whatever this computer's zone.
        const DeviceClock clock{QDateTime(QDate(2027, 1, 5), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(), 8 * 3600};
        const qint64 expected = since->kind == FaultSince::Kind::Back ? clock.now_ms - since->ms
                              : since->kind == FaultSince::Kind::Wall ? since->ms - 8 * 3600 * 1000LL
                                                                      : since->ms;
        QCOMPARE(resolve_since(*since, clock), expected);
        if (since->kind != FaultSince::Kind::Instant) QVERIFY(!resolve_since(*since, std::nullopt));
    }

    // The device's clock decides, not this computer's: "1h" leaves out what the device wrote
    // 90 minutes ago by its own clock, and a wall time is read in the device's zone.
    void since_goes_by_the_devices_clock() {
        test::SimDevices sim(json{{"devices", {kDevice}}});
        const qint64 now = test::sim_clock_ms();
        const QString old = put_fault(sim, QStringLiteral("jscrash"), kBundle, now - 90 * 60000);
        const QString recent = put_fault(sim, QStringLiteral("cppcrash"), kBundle, now - 10 * 60000);
        FaultListRequest request{kBundle};
        request.since = parse_fault_since(QStringLiteral("1h"));
        FaultList list = list_app_faults(runner(), request);
        QVERIFY2(list.ok, qPrintable(list.error));
        QCOMPARE(files_of(list), QStringList{recent});
        QVERIFY(list.since_ms && std::abs(*list.since_ms - (now - 3600000)) < 5000);

        const QString zone = QString::fromUtf8(sim.shell(kKey, QStringLiteral("date +%z"))).trimmed();
        const int offset = (zone.mid(1, 2).toInt() * 3600 + zone.mid(3, 2).toInt() * 60) * (zone.startsWith(u'-') ? -1 : 1);
        const QString wall = QDateTime::fromMSecsSinceEpoch(now - 100 * 60000, Qt::UTC).addSecs(offset).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        request.since = parse_fault_since(wall);
        list = list_app_faults(runner(), request);
        QCOMPARE(files_of(list), (QStringList{recent, old}));
    }

    // A device that goes away in the middle says so: no half list passes for the whole one.
    void a_device_lost_while_listing_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("while the folder is listed") << "dump";
        QTest::newRow("while the headers are read") << "head";
    }
    void a_device_lost_while_listing() {
        QFETCH(QString, step);
        test::SimDevices sim(json{{"devices", {{{"key", kDevice}, {"drop_during", {{step.toStdString(), 1}}}}}}});
        sim.put_bundle(kKey, kBundle, 1000100, QStringLiteral("3.1.0"));
        put_fault(sim, QStringLiteral("jscrash"), kBundle, test::sim_clock_ms() - 1000);
        const FaultList list = list_app_faults(runner(), {kBundle});
        QVERIFY(!list.ok);
        QVERIFY(list.device_gone);
        QVERIFY(list.entries.empty());
        QVERIFY(!list.error.isEmpty());
    }

    // --pull: the app's logs under their names as on the device, byte for byte, fetched one by
    // one by name; another app's never come to this computer; one too large is named, not copied.
    void pull_copies_this_apps_logs_by_name() {
        test::SimDevices sim(json{{"devices", {kDevice}}});
        const qint64 t = test::sim_clock_ms() - 60000;
        const QString js = put_fault(sim, QStringLiteral("jscrash"), kBundle, t);
        const QString big = put_fault(sim, QStringLiteral("cppcrash"), kBundle, t + 1000, 5000);
        const QString other = put_fault(sim, QStringLiteral("appfreeze"), QStringLiteral("com.other"), t + 2000);
        const FaultList list = list_app_faults(runner(), {kBundle});
        QVERIFY(list.ok);
        QTemporaryDir dir;
        const QString into = dir.filePath(QStringLiteral("faults/of today"));
        const FaultPull pull = pull_fault_logs(runner(), list.entries, into, 4096);
        QVERIFY(!pull.ok());
        QCOMPARE(pull.files.size(), size_t(2));
        QCOMPARE(pull.files[0].file, big);
        QVERIFY(pull.files[0].error.contains(QStringLiteral("MB")));
        QCOMPARE(pull.files[1].error, QString());
        QCOMPARE(QDir(into).entryList(QDir::Files), QStringList{js});
        QFile copied(QDir(into).filePath(js));
        QFile original(QDir(sim.device_file(kKey, kFolder)).filePath(js));
        QVERIFY(copied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), original.readAll());
        for (const QString& asked : device_requests(sim)) QVERIFY2(!asked.contains(other), qPrintable(asked));

        // The device gone: that log and the ones after it are not copied, and the folder keeps
        // no part of one.
        test::SimDevices lost(json{{"devices", {{{"key", kDevice}, {"fail", {{"recv", "[Fail][E001005] Device not found or connected"}}}}}}});
        const FaultPull cut = pull_fault_logs(runner(), list.entries, dir.filePath(QStringLiteral("lost")));
        QVERIFY(cut.device_gone);
        QVERIFY(!cut.files[0].error.isEmpty() && !cut.files[1].error.isEmpty());
        QVERIFY(QDir(dir.filePath(QStringLiteral("lost"))).entryList(QDir::Files).isEmpty());
    }

    // The bug report's part: the newest five since the install, each at most the size asked for.
    void the_report_takes_the_newest_logs_since_the_install() {
        test::SimDevices sim(json{{"devices", {kDevice}}});
        sim.put_bundle(kKey, kBundle, 1000100, QStringLiteral("3.1.0"));
        const qint64 t = test::sim_clock_ms() - 60000;
        put_fault(sim, QStringLiteral("appfreeze"), kBundle, t - 5000);
        QStringList after;
        for (int i = 0; i < 7; ++i) after.prepend(put_fault(sim, i % 2 ? QStringLiteral("jscrash") : QStringLiteral("cppcrash"), kBundle, t + i * 1000));
        sim.set_install_time(kKey, kBundle, t - 1000);
        const RecentFaults recent = recent_fault_logs(runner(), kBundle, std::nullopt, 5, 600);
        QVERIFY2(recent.ok, qPrintable(recent.error));
        QStringList files;
        for (const FaultLog& log : recent.logs) {
            files.append(log.name.file);
            QVERIFY(log.text.toUtf8().size() <= 600);
            QVERIFY(log.cut);
            QVERIFY(!log.reason.isEmpty());
        }
        QCOMPARE(files, after.mid(0, 5));
        QCOMPARE(recent.left_out, 2);
    }
};

QTEST_GUILESS_MAIN(TestFaultList)
#include "test_fault_list.moc"
