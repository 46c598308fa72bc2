// Fault logs as the device's fault logger writes them: their names, and what their header says.
// The logs are the device lab's (a jscrash, a cppcrash and an appfreeze of one app).
#include "core_support.h"
#include "device/fault_log.h"
#include "device/launch_check.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>

using namespace quillfern;

class TestFaultLog final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_fault_log_is_read_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("first_frame");
        QTest::addColumn<QString>("timestamp");
        QTest::newRow("jscrash") << "jscrash-com.quillfern.demo.weather-20010608-1799097583528.log" << "jscrash" << "TypeError"
                                 << "TypeError" << "Cannot read property length of undefined"
                                 << "at onPageShow entry (entry/src/main/ets/pages/Index.ets:21:9)" << "2027-01-04 21:19:43.528";
        QTest::newRow("cppcrash") << "cppcrash-com.quillfern.demo.weather-20010608-1799097584822.log" << "cppcrash"
                                  << "Signal:SIGSEGV(SEGV_MAPERR)@0x0000000000000008  probably caused by NULL pointer dereference"
                                  << "SIGSEGV(SEGV_MAPERR)" << "probably caused by NULL pointer dereference"
                                  << "#00 pc 00000000000020fc /data/storage/el1/bundle/libs/arm64/libentry.so(4f2a9c0e1b7d3a55)"
                                  << "2027-01-04 21:19:44.822";
        QTest::newRow("appfreeze") << "appfreeze-com.quillfern.demo.weather-20010608-1799097586110.log" << "appfreeze" << "THREAD_BLOCK_6S"
                                   << "THREAD_BLOCK_6S" << "App main thread is not response!" << "" << "2027-01-04 21:19:46.110";
    }
    void a_fault_log_is_read() {
        QFETCH(QString, file);
        QFile f(test::source_path(QStringLiteral("tests/data/faultlogs/") + file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // As hdc brings it from a device that writes CR LF, too.
        const QString text = QString::fromUtf8(f.readAll());
        for (const QString& form : {text, QString(text).replace(u'\n', QStringLiteral("\r\n"))}) {
            const std::optional<FaultLogName> name = parse_fault_log_name(file);
            QVERIFY(name);
            QCOMPARE(name->bundle, QStringLiteral("com.quillfern.demo.weather"));
            QCOMPARE(name->uid, 20010608);
            const FaultLog log = parse_fault_log(*name, form);
            QTEST(log.name.kind, "kind");
            QTEST(log.reason, "reason");
            QTEST(log.error, "error");
            QTEST(log.message, "message");
            QTEST(log.frames.value(0), "first_frame");
            QTEST(log.time(), "timestamp");
            QVERIFY(!log.process_life_time.isEmpty());
            QCOMPARE(log.version, QStringLiteral("1.0.1"));
            // The app's own log lines after "HiLog:" are no header, whatever they hold.
            QVERIFY(!log.frames.join(u' ').contains(QStringLiteral("JSAPP")));
        }
    }

    // Only this bundle's logs, newest first: a bundle is matched whole, never as the start of
    // another; anything else in the folder is left alone.
    void the_folder_is_read_for_one_bundle_exactly() {
        const QStringList listing{
            QStringLiteral("jscrash-com.x-20010100-1700000000000.log"),
            QStringLiteral("jscrash-com.x.demo-20010100-1700000000500.log"),
            QStringLiteral("cppcrash-com.xy-20010100-1700000000600.log"),
            QStringLiteral("appfreeze-com.x-20010100-1700000000900.log"),
            QStringLiteral("jscrash-com.x-20010100-1700000000900.log.tmp"),
            QStringLiteral("JSCRASH-com.x-20010100-1700000000950.log"),
            QStringLiteral("jscrash-com.x-uid-1700000000960.log"),
            QStringLiteral("sysfreeze-com.x-20010100-1700000000970"),
            QStringLiteral("ls: cannot access '/data/log/faultlog/faultlogger': No such file or directory"),
            QStringLiteral("cppcrash-com.my-app-20010100-1700000000800.log"),
        };
        QStringList files;
        for (const FaultLogName& name : fault_logs_of(listing, QStringLiteral("com.x"))) files.append(name.file);
        QCOMPARE(files, (QStringList{QStringLiteral("appfreeze-com.x-20010100-1700000000900.log"), QStringLiteral("jscrash-com.x-20010100-1700000000000.log")}));
        QCOMPARE(fault_logs_of(listing, QStringLiteral("com.my-app")).size(), size_t(1));
        QVERIFY(fault_logs_of(listing, QStringLiteral("com")).empty());
    }

    // An answer without its end marker is no answer. Nothing at all, or the start of one (the
    // real client returns what the device had printed when it went away), means the device is
    // gone; hdc's own failure says what it says.
    void an_answer_cut_short_is_told_apart_data() {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QString>("error");  // a part of it
        QTest::newRow("nothing") << true << "" << "" << true << "设备没有回答";
        QTest::newRow("the PID, then nothing") << true << "4711\n" << "" << true << "中途中断";
        QTest::newRow("half the folder") << true << "quillfern-not-running\njscrash-com.x-20010100-1700000000000.log\n" << "" << true << "中途中断";
        QTest::newRow("hdc: device not found") << true << "[Fail][E001005] Device not found or connected\r\n" << "" << true << "未检测到设备";
        QTest::newRow("hdc: no server") << true << "" << "Connect server failed\n" << false << "Connect server failed";
        QTest::newRow("a time-out") << false << "4711\n" << "" << false << "超时";
    }
    void an_answer_cut_short_is_told_apart() {
        QFETCH(bool, finished);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, error);
        HdcOutput output;
        output.finished = finished;
        output.out = out;
        output.err = err;
        if (!finished) output.failure = QStringLiteral("命令执行超时");
        const LaunchPoll poll = read_launch_poll(output, QStringLiteral("com.x"));
        const FaultLogListing listing = read_fault_listing(output, QStringLiteral("com.x"));
        QVERIFY(!poll.answered && !listing.ok);
        QTEST(poll.device_gone, "gone");
        QTEST(listing.device_gone, "gone");
        QVERIFY2(poll.error.contains(error), qPrintable(poll.error));
        QCOMPARE(listing.error, poll.error);
    }
};

QTEST_GUILESS_MAIN(TestFaultLog)
#include "test_fault_log.moc"
