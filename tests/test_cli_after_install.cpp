// quillfern-cli's commands for after an install (installed, logs, screenshot, report) as a
// script runs them: the real program against the catalogue server and the simulated devices,
// judged by exit status, standard output and what is left on the device.
#include "cli_support.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>

using namespace quillfern;
using nlohmann::json;
using test::CliRunner;
using test::Run;

namespace {

const QString kBundle = QStringLiteral("com.example.lab");  // app 2 of the runner's catalogue
const QString kKey = QStringLiteral("s3cret-key");          // the key its keyed server wants

}  // namespace

class TestCliAfterInstall final : public QObject {
    Q_OBJECT
private:
    CliRunner cli_{QStringLiteral(QUILLFERN_CLI)};
    QTemporaryDir out_;  // where a test has a command write its file

    // The program on the test's own simulated devices, with the catalogue that wants the key.
    static QStringList with_catalogue(const QStringList& args) {
        return QStringList{QStringLiteral("--server"), QStringLiteral("{keyed}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}")} + args;
    }
    static QProcessEnvironment with_key() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUILLFERN_API_KEY"), kKey);
        return env;
    }
    Run run(const test::SimDevices& sim, const QStringList& args) { return cli_.run(with_catalogue(args), sim, with_key()); }

private Q_SLOTS:
    void initTestCase() { cli_.start_catalogue(); }

    // Every device at once: exit 0 when each answered, 1 when one could not say.
    void installed_asks_every_device() {
        test::SimDevices sim(json{{"devices", {"dev-a", "dev-b"}}});
        sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000100, QStringLiteral("3.1.0"));
        Run r = run(sim, {QStringLiteral("--json"), QStringLiteral("installed"), QStringLiteral("2")});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.document["devices"] == json::parse(R"([{"key": "dev-a", "state": "installed", "version": "3.1.0", "version_code": 1000100},
                                                          {"key": "dev-b", "state": "not_installed"}])"),
                 qPrintable(r.out));
        r = run(sim, {QStringLiteral("installed"), QStringLiteral("2"), QStringLiteral("--device"), QStringLiteral("dev-b")});
        QCOMPARE(r.exit, 0);
        QVERIFY(r.out.contains(QStringLiteral("dev-b")) && !r.out.contains(QStringLiteral("dev-a")));

        test::SimDevices lost(json{{"devices", {"dev-a", {{"key", "dev-b"}, {"drop_during", {{"dump", 1}}}}}}});
        r = run(lost, {QStringLiteral("--json"), QStringLiteral("installed"), QStringLiteral("2")});
        QCOMPARE(r.exit, 1);
        QVERIFY(r.document["devices"][1]["state"] == "unknown");
    }

    void logs_print_the_running_apps_lines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("shown");  // lines of standard output, by their messages
        const QStringList all{QStringLiteral("Ability onCreate: entry/EntryAbility"), QStringLiteral("Ability onWindowStageCreate"),
                              QStringLiteral("versionCode 1000100 is running")};
        QTest::newRow("by app id") << QStringList{QStringLiteral("logs"), QStringLiteral("2")} << true << 0 << all;
        QTest::newRow("by bundle") << QStringList{QStringLiteral("logs"), QStringLiteral("--bundle"), kBundle} << true << 0 << all;
        QTest::newRow("--level W") << QStringList{QStringLiteral("logs"), QStringLiteral("2"), QStringLiteral("--level"), QStringLiteral("W")} << true
                                   << 0 << QStringList{all[2]};
        QTest::newRow("--grep") << QStringList{QStringLiteral("logs"), QStringLiteral("2"), QStringLiteral("--grep"), QStringLiteral("WINDOWstage")}
                                << true << 0 << QStringList{all[1]};
        QTest::newRow("not running") << QStringList{QStringLiteral("logs"), QStringLiteral("2")} << false << 1 << QStringList();
        QTest::newRow("neither app nor bundle") << QStringList{QStringLiteral("logs")} << true << 2 << QStringList();
        QTest::newRow("no such level") << QStringList{QStringLiteral("logs"), QStringLiteral("2"), QStringLiteral("--level"), QStringLiteral("W,X")}
                                       << true << 2 << QStringList();
    }
    void logs_print_the_running_apps_lines() {
        QFETCH(QStringList, args);
        QFETCH(bool, running);
        QFETCH(QStringList, shown);
        test::SimDevices sim(json{{"devices", {"dev-a"}}});
        sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000100, QStringLiteral("3.1.0"));
        if (running) sim.start_app(QStringLiteral("dev-a"), kBundle);
        const Run r = run(sim, args);
        QTEST(r.exit, "exit");
        QStringList messages;
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) messages.append(line.section(QStringLiteral(": "), 1, -1));
        QCOMPARE(messages, shown);
    }

    // However the program ends, nothing of a follow runs on: Ctrl+C, SIGTERM and SIGHUP (the
    // terminal closed) end it with status 0; when the program is killed, the system ends its hdc
    // client with it (and with the client, the device's reader).
    void a_follow_ends_with_the_program_and_leaves_nothing_on_the_device_data() {
        QTest::addColumn<int>("signal");  // 0: killed (SIGKILL; TerminateProcess on Windows)
#ifndef Q_OS_WIN
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
#endif
        QTest::newRow("killed") << 0;
    }
    void a_follow_ends_with_the_program_and_leaves_nothing_on_the_device() {
        QFETCH(int, signal);
        test::SimDevices sim(json{{"devices", {"dev-a"}}, {"hilog_interval_ms", 50}});
        sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000100, QStringLiteral("3.1.0"));
        sim.start_app(QStringLiteral("dev-a"), kBundle);
        QProcess cli;
        cli_.start(cli, with_catalogue({QStringLiteral("logs"), QStringLiteral("--bundle"), kBundle, QStringLiteral("--follow"), QStringLiteral("--grep"), QStringLiteral("heartbeat")}),
                   sim, with_key());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).count("heartbeat") >= 3, 20000);
        const QList<qint64> readers = sim.live_readers();
        QCOMPARE(readers.size(), 1);
        if (signal == 0) {
            cli.kill();
            QVERIFY(cli.waitForFinished(10000));
        } else {
#ifndef Q_OS_WIN
            QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), signal), 0);
#endif
            const Run r = CliRunner::finish(cli);
            QCOMPARE(r.exit, 0);
            QVERIFY(!(out + r.out.toUtf8()).contains("Ability onCreate"));  // --grep applied
            QVERIFY2(r.err.contains(QStringLiteral("📌 应用进程 PID: 20011")), qPrintable(r.err));
        }
        QTRY_VERIFY_WITH_TIMEOUT(test::process_gone(readers[0]), 5000);
    }

    // A follow as a script reads it, while hilog ends and starts again (every 1.5 s here): each
    // line of the app's process once, in the device's order; plain as it came (the control
    // characters a terminal acts on shown as U+FFFD), --json one object per line.
    void a_follow_prints_each_line_once_data() {
        QTest::addColumn<bool>("json_lines");
        QTest::newRow("plain") << false;
        QTest::newRow("--json") << true;
    }
    void a_follow_prints_each_line_once() {
        if (!test::can_interrupt()) QSKIP("no Ctrl+C for a child without a console (Windows)");
        QFETCH(bool, json_lines);
        test::SimDevices sim(json{{"devices", {"dev-a"}}, {"hilog_interval_ms", 50}, {"hilog_burst", 3}, {"hilog_reader_lifetime_ms", 1500}});
        sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000100, QStringLiteral("3.1.0"));
        sim.start_app(QStringLiteral("dev-a"), kBundle);
        const int pid = sim.state(QStringLiteral("dev-a"))["running"][kBundle.toStdString()].get<int>();
        sim.append_log_line(QStringLiteral("dev-a"), QStringLiteral("08-05 17:16:12.345 %1 %1 W A00000/com.example.lab/testTag: 写入\x1b[2J完成").arg(pid, 5));
        sim.append_log_line(QStringLiteral("dev-a"), QStringLiteral("08-05 17:16:12.346   612   612 I C01800/samgr/SAMGR: other"));
        QProcess cli;
        const QStringList args{QStringLiteral("logs"), QStringLiteral("--bundle"), kBundle, QStringLiteral("--follow")};
        cli_.start(cli, with_catalogue(json_lines ? QStringList{QStringLiteral("--json")} + args : args), sim, with_key());
        QByteArray out;
        for (QElapsedTimer running; !running.isValid() || running.elapsed() < 4000;) {
            if (!running.isValid()) running.start();
            cli.waitForReadyRead(100);
            out += cli.readAllStandardOutput();
        }
        QVERIFY(test::interrupt(cli.processId()));
        const Run r = CliRunner::finish(cli);
        QCOMPARE(r.exit, 0);
        QStringList shown;
        for (const QString& line : QString::fromUtf8(out + r.out.toUtf8()).split(u'\n', Qt::SkipEmptyParts)) {
            if (!json_lines) {
                shown.append(line);
                continue;
            }
            const json object = json::parse(line.toStdString());
            QCOMPARE(object["pid"].get<int>(), pid);
            shown.append(QString::fromStdString(object["message"].get<std::string>()));
        }
        QStringList buffer;
        for (const QString& line :
             QString::fromUtf8(sim.shell(QStringLiteral("dev-a"), QStringLiteral("hilog -x -P %1").arg(pid))).remove(u'\r').split(u'\n', Qt::SkipEmptyParts)) {
            buffer.append(json_lines ? line.section(QStringLiteral(": "), 1) : QString(line).replace(u'\x1b', QChar::ReplacementCharacter));
        }
        QVERIFY2(buffer.size() > 100, qPrintable(QString::number(buffer.size())));
        // All but the very last lines, which came after the follow was stopped.
        QVERIFY2(shown.size() > buffer.size() - 20, qPrintable(QStringLiteral("%1 of %2").arg(shown.size()).arg(buffer.size())));
        QCOMPARE(shown, buffer.mid(0, shown.size()));
    }

    void a_screenshot_is_saved_or_the_refusal_said_data() {
        QTest::addColumn<QByteArray>("fail");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("exit");
        QTest::newRow("taken") << QByteArray("{}") << QStringLiteral("one.jpeg") << 0;
        QTest::newRow("refused") << QByteArray(R"({"snapshot": "error: fileName x invalid, suffix must be .jpeg"})") << QStringLiteral("one.jpeg") << 1;
        // hdc would write the picture under another name: refused before the device is asked.
        QTest::newRow("a double quote in the path") << QByteArray("{}") << QStringLiteral("q\"x.jpeg") << 2;
    }
    void a_screenshot_is_saved_or_the_refusal_said() {
        QFETCH(QByteArray, fail);
        QFETCH(QString, name);
        test::SimDevices sim(json{{"devices", {{{"key", "dev-a"}, {"fail", json::parse(fail.toStdString())}}}}});
        QDir(out_.filePath(QStringLiteral("shots"))).removeRecursively();
        const QString file = out_.filePath(QStringLiteral("shots/") + name);
        const Run r = run(sim, {QStringLiteral("--json"), QStringLiteral("screenshot"), QStringLiteral("-o"), file});
        QTEST(r.exit, "exit");
        if (r.exit == 0) {
            QVERIFY(r.document["file"] == file.toStdString());
            QVERIFY(QFileInfo(file).size() > 1000);
        } else if (r.exit == 2) {
            QVERIFY2(r.err.contains(QStringLiteral("双引号")), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(out_.filePath(QStringLiteral("shots"))));
            QFile calls(QDir(sim.state_dir()).filePath(QStringLiteral("log.jsonl")));
            QVERIFY(!calls.open(QIODevice::ReadOnly) || !calls.readAll().contains("snapshot_display"));
        } else {
            QVERIFY(!QFileInfo::exists(file));
            QVERIFY(r.document["device_line"] == "error: fileName x invalid, suffix must be .jpeg");
            QVERIFY(r.err.contains(QStringLiteral("error: fileName x invalid, suffix must be .jpeg")));
        }
    }

    // The report names where it went; the key the command used is nowhere in it.
    void report_writes_the_zip_without_the_key() {
        test::SimDevices sim(json{{"devices", {"dev-a"}}});
        sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000100, QStringLiteral("3.1.0"));
        sim.set_install_time(QStringLiteral("dev-a"), kBundle, test::sim_clock_ms() - 60000);
        sim.start_app(QStringLiteral("dev-a"), kBundle);
        const Run r = run(sim, {QStringLiteral("--json"), QStringLiteral("report"), QStringLiteral("2")});
        QCOMPARE(r.exit, 0);
        const QString file = QString::fromStdString(r.document["file"].get<std::string>());
        QVERIFY2(QFileInfo(file).fileName().startsWith(QStringLiteral("quillfern-report-com.example.lab-3.1.0-")), qPrintable(file));
        QVERIFY(QFileInfo(file).absolutePath().endsWith(QStringLiteral("downloads/reports")));
        QVERIFY(r.document["missing"] == json::array());
        QFile zip(file);
        QVERIFY(zip.open(QIODevice::ReadOnly));
        const QByteArray bytes = zip.readAll();
        QVERIFY(bytes.startsWith("PK"));
        // Members are compressed; their names are not, and console.log (the command's own lines) is
        // checked in the report tests. Here: not even the stored bytes hold the key.
        QVERIFY(!bytes.contains(kKey.toUtf8()));

        // With no device the report is still written, and says so.
        test::SimDevices none(json{{"devices", json::array()}});
        const Run empty = run(none, {QStringLiteral("--json"), QStringLiteral("report"), QStringLiteral("2"), QStringLiteral("-o"), out_.filePath(QStringLiteral("r.zip"))});
        QCOMPARE(empty.exit, 0);
        QVERIFY(empty.document["missing"][0] == json({{"part", "device"}, {"reason", "没有设备"}}));
    }
};

QTEST_GUILESS_MAIN(TestCliAfterInstall)
#include "test_cli_after_install.moc"
