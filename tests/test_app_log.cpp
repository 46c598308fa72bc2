// The app's live log against the simulated device: its PID found (and found again after a
// restart), hilog followed with `exec` so that stopping leaves no reader on the device, the
// buffer read once, and `hilog -r`.
#include "core_support.h"
#include "device/app_log.h"
#include "sim_support.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <mutex>

using namespace quillfern;
using nlohmann::json;

Q_DECLARE_METATYPE(AppProcess::State)

namespace {

const QString kBundle = QStringLiteral("com.example.lab");
const QString kDevice = QStringLiteral("dev-a");

// What a follow delivered, as a window would collect it from the follow's threads.
struct Collected {
    std::mutex mutex;
    QStringList lines;
    QList<FollowStatus::State> states;
    QStringList snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }
    bool has(const QString& text) {
        const QStringList now = snapshot();
        return std::any_of(now.begin(), now.end(), [&](const QString& l) { return l.contains(text); });
    }
    AppLogCallbacks callbacks() {
        return {[this](std::vector<LogEntry>&& batch) {
                    std::lock_guard lock(mutex);
                    for (const LogEntry& e : batch) lines.append(e.text());
                },
                [this](const FollowStatus& status) {
                    std::lock_guard lock(mutex);
                    states.append(status.state);
                }};
    }
};

HdcRunner device_runner() {
    HdcRunner runner;
    runner.hdc_path = test::SimDevices::hdc();
    runner.target = kDevice;
    return runner;
}

// The simulated device's clock (a suite run under a fixed clock moves it).
QDateTime device_now() { return QDateTime::currentDateTime().addMSecs(qgetenv("HDC_SIM_CLOCK_OFFSET_MS").toLongLong()); }

// Heartbeats every 50 ms instead of the device's 500, so the tests wait less.
json fast_device() { return {{"devices", {kDevice.toStdString()}}, {"hilog_interval_ms", 50}}; }

}  // namespace

class TestAppLog final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pidof_is_read_data() {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("output");
        QTest::addColumn<AppProcess::State>("state");
        QTest::addColumn<int>("pid");
        QTest::addColumn<bool>("gone");
        QTest::newRow("running") << true << "20011\n" << AppProcess::State::Running << 20011 << false;
        QTest::newRow("two-digit PID") << true << "42\n" << AppProcess::State::Running << 42 << false;
        QTest::newRow("not running") << true << "quillfern-not-running\n" << AppProcess::State::NotRunning << -1 << false;
        // pidof prints nothing for an app that is not running; nothing at all is a lost device.
        QTest::newRow("device lost") << true << "" << AppProcess::State::Unknown << -1 << true;
        QTest::newRow("pidof missing") << true << "/bin/sh: pidof: not found\nquillfern-not-running\n" << AppProcess::State::Unknown << -1 << false;
        QTest::newRow("device offline") << false << "[Fail][E001005] Device not found or connected" << AppProcess::State::Unknown << -1 << true;
    }
    void pidof_is_read() {
        QFETCH(bool, success);
        QFETCH(QString, output);
        const AppProcess process = read_pidof({success, output});
        QTEST(process.state, "state");
        QTEST(int(process.pid), "pid");
        QTEST(process.device_gone, "gone");
    }

    // The follow's one command: its first line says which process it follows; what it prints
    // instead is read as pidof's answer was.
    void the_follows_start_is_read_data() {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("err");
        QTest::addColumn<AppProcess::State>("state");
        QTest::addColumn<int>("pid");
        QTest::addColumn<bool>("gone");
        QTest::newRow("running") << "quillfern-pid 20011\n" << "" << AppProcess::State::Running << 20011 << false;
        QTest::newRow("running, after a word of the shell's") << "sh: warning\nquillfern-pid 42\n" << "" << AppProcess::State::Running << 42 << false;
        QTest::newRow("not running") << "quillfern-not-running\n" << "" << AppProcess::State::NotRunning << -1 << false;
        QTest::newRow("pidof missing") << "/bin/sh: pidof: not found\nquillfern-not-running\n" << "" << AppProcess::State::Unknown << -1 << false;
        QTest::newRow("device lost") << "" << "" << AppProcess::State::Unknown << -1 << true;
        QTest::newRow("device offline") << "[Fail][E001005] Device not found or connected\n" << "" << AppProcess::State::Unknown << -1 << true;
        QTest::newRow("no server") << "" << "Connect server failed" << AppProcess::State::Unknown << -1 << false;
    }
    void the_follows_start_is_read() {
        QFETCH(QString, printed);
        QFETCH(QString, err);
        const AppProcess process = read_follow_start(printed, err);
        QTEST(process.state, "state");
        QTEST(int(process.pid), "pid");
        QTEST(process.device_gone, "gone");
        if (process.state == AppProcess::State::Unknown && !process.device_gone) QVERIFY(!process.error.isEmpty());
    }

    void the_commands_are_the_device_tools_own() {
        QCOMPARE(pidof_command(QStringLiteral("com.x")), (QStringList{QStringLiteral("shell"), QStringLiteral("pidof com.x || echo quillfern-not-running")}));
        QCOMPARE(hilog_command({20011, true, -1, std::nullopt}), (QStringList{QStringLiteral("shell"), QStringLiteral("exec hilog -P 20011")}));
        QCOMPARE(hilog_command({20011, false, 500, parse_level_list(QStringLiteral("E,W"))}),
                 (QStringList{QStringLiteral("shell"), QStringLiteral("hilog -x -P 20011 -z 500 -L W,E")}));
        // One round trip: pidof, then hilog in the shell's place (so that it ends with the client).
        QCOMPARE(follow_command(QStringLiteral("com.x"), 200, parse_level_list(QStringLiteral("E"))),
                 (QStringList{QStringLiteral("shell"),
                              QStringLiteral("for p in $(pidof com.x); do echo quillfern-pid $p; exec hilog -P $p -z 200 -L E; done; echo quillfern-not-running")}));
        // A bundle name from a catalogue reaches the device as one word, whatever it holds.
        QCOMPARE(pidof_command(QStringLiteral("x;reboot")).value(1), QStringLiteral("pidof 'x;reboot' || echo quillfern-not-running"));
        QVERIFY(follow_command(QStringLiteral("x); reboot; (")).value(1).startsWith(QStringLiteral("for p in $(pidof 'x); reboot; ('); do")));
    }

    // The follow shows the app's lines; when the app restarts, a line says so and the new
    // process's lines follow; stopping it leaves nothing running on the device.
    void the_follow_finds_the_app_again_after_a_restart() {
        test::SimDevices sim(fast_device());
        sim.put_bundle(kDevice, kBundle, 3, QStringLiteral("3.0"));
        sim.start_app(kDevice, kBundle);
        const qint32 first = sim.state(kDevice)["running"][kBundle.toStdString()].get<qint32>();

        Collected got;
        AppLogFollow follow(device_runner(), {kBundle, std::nullopt, 200, -1}, got.callbacks());
        follow.start();
        QTRY_VERIFY_WITH_TIMEOUT(got.has(QStringLiteral("📌 应用进程 PID: %1").arg(first)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(got.has(QStringLiteral("%1 D A00000/com.example.lab/testTag: heartbeat").arg(first)), 10000);
        QVERIFY(got.has(QStringLiteral("Ability onCreate: entry/EntryAbility")));  // the buffer first

        sim.stop_app(kDevice, kBundle);
        sim.start_app(kDevice, kBundle);
        const qint32 second = sim.state(kDevice)["running"][kBundle.toStdString()].get<qint32>();
        QVERIFY(second != first);
        QTRY_VERIFY_WITH_TIMEOUT(got.has(QStringLiteral("🔄 应用已重新启动，新的 PID: %1").arg(second)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(got.has(QStringLiteral("%1 D A00000/com.example.lab/testTag: heartbeat").arg(second)), 10000);
        QCOMPARE(sim.live_readers().size(), 1);

        follow.stop();
        QVERIFY(!follow.running());
        QCOMPARE(got.states.constLast(), FollowStatus::State::Stopped);
        const QStringList after = got.snapshot();
        QThread::msleep(300);
        QCOMPARE(got.snapshot(), after);  // no line after stop() returned
        QTRY_COMPARE_WITH_TIMEOUT(sim.live_readers().size(), 0, 5000);
    }

    // hilog ends by itself now and then (here every 2.1 s) and the follow starts it again for the
    // same process; the new one prints the process's whole buffer first. What the follow shows is
    // the device's buffer for the process, each line once, in order: nothing repeated, and the
    // lines logged while no hilog ran are not lost. Three heartbeats share each time stamp.
    void a_restarted_hilog_repeats_no_line_and_loses_none() {
        json config = fast_device();
        config["hilog_reader_lifetime_ms"] = 2100;
        config["hilog_burst"] = 3;
        test::SimDevices sim(config);
        sim.put_bundle(kDevice, kBundle, 3, QStringLiteral("3.0"));
        sim.start_app(kDevice, kBundle);
        const qint32 pid = sim.state(kDevice)["running"][kBundle.toStdString()].get<qint32>();

        Collected got;
        AppLogFollow follow(device_runner(), {kBundle, std::nullopt, 200, -1}, got.callbacks());
        follow.start();
        QElapsedTimer running;
        running.start();
        // Lines of the app's own beside the heartbeats, also while no hilog runs.
        for (int n = 0; running.elapsed() < 5000; ++n) {
            sim.append_log_line(kDevice, QStringLiteral("%1 %2 %2 I A00000/com.example.lab/testTag: own line %3")
                                             .arg(device_now().toString(QStringLiteral("MM-dd HH:mm:ss.zzz")))
                                             .arg(pid, 5)
                                             .arg(n));
            QThread::msleep(40);
        }
        follow.stop();
        QStringList shown;
        for (const QString& line : got.snapshot()) {
            if (!line.contains(QStringLiteral("A00000/"))) continue;  // the follow's own notices
            shown.append(line);
        }
        // As the client printed it: its lines end in CR LF on Windows.
        const QStringList buffer = QString::fromUtf8(sim.shell(kDevice, QStringLiteral("hilog -x -P %1").arg(pid)))
                                       .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        QVERIFY2(buffer.size() > 200, qPrintable(QString::number(buffer.size())));
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
        // All but the very last lines, which came after the follow was stopped.
        QVERIFY2(shown.size() > buffer.size() - 20, qPrintable(QStringLiteral("%1 of %2").arg(shown.size()).arg(buffer.size())));
        QCOMPARE(shown, buffer.mid(0, shown.size()));
    }

    // What the follow avoids: hilog started without exec outlives its client on the device. The
    // simulator records it, which is what makes the test above mean something.
    void a_follow_without_exec_leaves_a_reader_behind() {
        test::SimDevices sim(fast_device());
        sim.put_bundle(kDevice, kBundle, 3, QStringLiteral("3.0"));
        sim.start_app(kDevice, kBundle);
        QProcess client;
        client.start(test::SimDevices::hdc(), {QStringLiteral("-t"), kDevice, QStringLiteral("shell"), QStringLiteral("hilog -z 0")});
        QVERIFY(client.waitForReadyRead(10000));
        client.kill();
        client.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(sim.live_readers().size(), 1, 5000);
        QThread::msleep(300);
        QCOMPARE(sim.live_readers().size(), 1);
    }

    void an_app_that_is_not_running_is_said_and_waited_for() {
        test::SimDevices sim(fast_device());
        sim.put_bundle(kDevice, kBundle, 3, QStringLiteral("3.0"));
        Collected got;
        AppLogFollow follow(device_runner(), {kBundle, std::nullopt, 100, -1}, got.callbacks());
        follow.start();
        QTRY_VERIFY_WITH_TIMEOUT(got.has(QStringLiteral("应用未运行")), 10000);
        QThread::msleep(400);
        QCOMPARE(got.snapshot().count(QStringLiteral("应用未运行")), 1);  // said once, not at every question
        sim.start_app(kDevice, kBundle);
        QTRY_VERIFY_WITH_TIMEOUT(got.has(QStringLiteral("heartbeat")), 10000);
        follow.stop();
        QTRY_COMPARE_WITH_TIMEOUT(sim.live_readers().size(), 0, 5000);
    }

    void a_lost_device_ends_the_follow() {
        test::SimDevices sim(json{{"devices", {{{"key", kDevice.toStdString()}, {"state", "Offline"}}}}});
        Collected got;
        const FollowStatus end = follow_app_log(device_runner(), {kBundle, std::nullopt, 100, -1}, got.callbacks(), [] { return false; });
        QCOMPARE(end.state, FollowStatus::State::DeviceLost);
        QVERIFY(got.has(QStringLiteral("⚠️ 与设备的连接已中断，日志跟踪已结束")));
    }

    void the_buffer_is_read_once_for_the_running_process() {
        test::SimDevices sim(fast_device());
        sim.put_bundle(kDevice, kBundle, 3, QStringLiteral("3.0"));
        sim.start_app(kDevice, kBundle);
        // Another process's line, and one of the app's own that says "error:" (which is no
        // failure of the command).
        const qint32 pid = sim.state(kDevice)["running"][kBundle.toStdString()].get<qint32>();
        sim.append_log_line(kDevice, QStringLiteral("08-05 17:16:12.345   612   612 I C01800/samgr/SAMGR: other"));
        sim.append_log_line(kDevice, QStringLiteral("08-05 17:16:12.346 %1 %1 E A00000/com.example.lab/testTag: error: disk full").arg(pid));
        const AppLogSnapshot snapshot = read_app_log(device_runner(), kBundle);
        QVERIFY2(snapshot.ok(), qPrintable(snapshot.error));
        QCOMPARE(snapshot.lines.size(), size_t(4));
        QCOMPARE(QString::fromUtf8(snapshot.lines.back().message()), QStringLiteral("error: disk full"));
        for (const LogEntry& e : snapshot.lines) QCOMPARE(int(e.pid), int(pid));

        const HdcResult cleared = clear_device_log(device_runner());
        QVERIFY2(cleared.success, qPrintable(cleared.output));
        QVERIFY(read_app_log(device_runner(), kBundle).lines.empty());
    }

    void the_saved_log_is_what_the_filter_shows_data() {
        QTest::addColumn<bool>("crlf");  // the rule for saved text on Windows
        QTest::newRow("LF") << false;
        QTest::newRow("CR LF") << true;
    }
    void the_saved_log_is_what_the_filter_shows() {
        QFETCH(bool, crlf);
        LogRing ring(10);
        ring.append(parse_hilog_line(QStringLiteral("08-05 17:16:12.345 23456 23456 D A00000/app/testTag: 心跳 1")));
        ring.append(parse_hilog_line(QStringLiteral("08-05 17:16:12.345 23456 23456 E A00000/app/testTag: 出错了")));
        QTemporaryDir dir;
        QString error;
        QVERIFY(save_log_text(dir.filePath(QStringLiteral("app.log")), ring, {level_bit(LogLevel::Error), {}}, &error, crlf));
        QFile saved(dir.filePath(QStringLiteral("app.log")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()),
                 QStringLiteral("08-05 17:16:12.345 23456 23456 E A00000/app/testTag: 出错了") + (crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("app.log")});
    }
};

QTEST_GUILESS_MAIN(TestAppLog)
#include "test_app_log.moc"
