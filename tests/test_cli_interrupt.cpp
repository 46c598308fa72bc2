// Ctrl+C on quillfern-cli wherever it is: how the command ends, what it says of a device step cut
// short, and no hdc client left behind.
#include "cli_support.h"
#include "sim_support.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <optional>

using namespace quillfern;
using test::Run;

class TestCliInterrupt final : public QObject {
    Q_OBJECT
private:
    test::CliRunner cli_{QStringLiteral(QUILLFERN_CLI)};

private Q_SLOTS:
    void initTestCase() { cli_.start_catalogue(); }

    // Ctrl+C wherever the command is: exit status 1 and "interrupted", never a catalogue or device
    // failure.
    void an_interruption_ends_with_status_1_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<QString>("fault");    // on the catalogue server
        QTest::addColumn<QString>("reached");  // a log line of the step Ctrl+C comes in
        const QStringList install{"--server", "{server}", "--download-dir", "{downloads}", "install", "2"};
        QTest::newRow("the app list") << QStringList{"--server", "{server}", "apps"} << QByteArray("{}")
                                      << "path=/api/apps&stall=head" << "🌐 获取应用列表: ";
        QTest::newRow("a versions page") << QStringList{"--server", "{server}", "versions", "1"} << QByteArray("{}")
                                         << "path=/api/apps/1/versions&stall=head" << "🌐 正在加载第 1 页版本列表";
        QTest::newRow("a version's info") << QStringList{"--server", "{server}", "info", "201"} << QByteArray("{}")
                                          << "path=/api/versions/201/info&stall=head" << "🌐 获取版本信息: ";
        QTest::newRow("the device listing") << QStringList{"devices"} << QByteArray(R"({"hang": ["list"]})") << "" << "list targets";
        QTest::newRow("the device listing of an install") << install << QByteArray(R"({"hang": ["list"]})") << "" << "list targets";
        QTest::newRow("a download") << install << QByteArray("{}") << "path=/api/versions/201/files/hap&method=GET&stall=body"
                                    << "📥 下载HAP文件: ";
        QTest::newRow("a device step") << install << QByteArray(R"({"hang": ["install"]})") << "" << "📋 安装应用...";
    }
    void an_interruption_ends_with_status_1() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, devices);
        QFETCH(QString, fault);
        QFETCH(QString, reached);
        if (!test::can_interrupt()) QSKIP("no Ctrl+C for a child without a console (Windows)");
        const auto restore = qScopeGuard([this] { cli_.server().reset(); });
        if (!fault.isEmpty()) cli_.server().fault(fault);
        QProcess process;
        cli_.start(process, args, devices);
        const std::optional<Run> result = cli_.interrupt(process, reached);
        QVERIFY(result);
        QVERIFY2(result->err.contains(reached), qPrintable(result->err));
        QVERIFY2(result->exit == 1, qPrintable(QStringLiteral("exit %1\n%2").arg(result->exit).arg(result->err)));
        // bm cut short in the device step: the line goes on to say that its result is unknown.
        QVERIFY2(result->err.trimmed().section(u'\n', -1).startsWith(QStringLiteral("quillfern-cli: 已中断")), qPrintable(result->err));
    }

    // Ctrl+C while bm installs or uninstalls: bm goes on on the device, so its result is unknown.
    // The device is asked once what it holds, and both are said, in the line and the document.
    void an_interruption_while_bm_works_leaves_the_result_unknown_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reached");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("holds");
        QTest::newRow("install") << "install" << "📋 安装应用..."
                                 << "安装结果未知：已取消，但 bm install 已在设备上开始，设备可能仍会完成安装。 设备上现在没有安装 com.example.lab。"
                                 << R"({"state":"absent"})";
        QTest::newRow("uninstall") << "uninstall" << "🗑️ 卸载应用: 实验室 Lab"
                                   << "卸载结果未知：已取消，但 bm uninstall 已在设备上开始，设备可能仍会完成卸载。 设备上现在装有 com.example.lab 1.0.0 (1000000)。"
                                   << R"({"state":"installed","version":"1.0.0","version_code":1000000})";
    }
    void an_interruption_while_bm_works_leaves_the_result_unknown() {
        QFETCH(QString, command);
        QFETCH(QString, reached);
        QFETCH(QString, said);
        QFETCH(QString, holds);
        if (!test::can_interrupt()) QSKIP("no Ctrl+C for a child without a console (Windows)");
        const QStringList args{QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"),
                               QStringLiteral("{downloads}"), QStringLiteral("--json"), command, QStringLiteral("2")};
        // Something to uninstall first.
        if (command == u"uninstall") QCOMPARE(cli_.run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"), QStringLiteral("install"), QStringLiteral("2")}, "{}").exit, 0);
        QProcess process;
        cli_.start(process, args, R"({"slow_ms": {"install": 4000, "uninstall": 4000}})", {}, command == u"uninstall");
        const std::optional<Run> result = cli_.interrupt(process, reached);
        QVERIFY(result);
        QVERIFY2(result->exit == 1, qPrintable(QStringLiteral("exit %1\n%2").arg(result->exit).arg(result->err)));
        QCOMPARE(result->err.trimmed().section(u'\n', -1), QStringLiteral("quillfern-cli: 已中断；FMR0223C13000649: ") + said);
        QVERIFY2(result->err.contains(QStringLiteral("⚡ 执行: -t FMR0223C13000649 shell bm dump -n com.example.lab")), qPrintable(result->err));
        QCOMPARE(QString::fromStdString(result->document["devices"][0].value("outcome", "")), QStringLiteral("unknown"));
        QCOMPARE(QString::fromStdString(result->document["devices"][0]["device_holds"].dump()), holds);
    }

    // Ctrl+C while the app is watched after its start: the install stands (its own outcome and
    // status), the line says the check did not finish, and no hdc client is left running.
    void an_interruption_during_the_launch_check_keeps_the_install() {
        if (!test::can_interrupt()) QSKIP("no Ctrl+C for a child without a console (Windows)");
        QProcess process;
        cli_.start(process, {QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
                             QStringLiteral("--json"), QStringLiteral("install"), QStringLiteral("2"), QStringLiteral("--launch-check"), QStringLiteral("30")},
                   "{}");
        // Cut short: the 30 s check says it did not finish.
        const std::optional<Run> result = cli_.interrupt(process, QStringLiteral("🔎 启动检查"));
        QVERIFY(result);
        QVERIFY2(result->exit == 0, qPrintable(QStringLiteral("exit %1\n%2").arg(result->exit).arg(result->err)));
        QCOMPARE(QString::fromStdString(result->document["devices"][0].value("outcome", "")), QStringLiteral("installed"));
        QCOMPARE(QString::fromStdString(result->document["devices"][0].value("launch_check", "")), QStringLiteral("not_finished"));
        QVERIFY2(result->err.contains(QStringLiteral("⏹️ 启动检查未完成：已取消，应用已安装，但没有检查完它启动后是否保持运行")), qPrintable(result->err));
        QCOMPARE(cli_.starts_on(QStringLiteral("FMR0223C13000649"), "com.example.lab"), 2);
        // Every simulated hdc call of the run has ended with it.
        QVERIFY(test::sim_processes(cli_.last_home_devices()).isEmpty());
    }

    // A second Ctrl+C ends the program at once, and the hdc client it waited for with it: the
    // clients run in process groups of their own, out of the terminal's reach.
    void a_second_ctrl_c_leaves_no_hdc_client_running() {
        if (!test::can_interrupt()) QSKIP("no Ctrl+C for a child without a console (Windows)");
        QProcess cli;
        cli_.start(cli, {QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
                    QStringLiteral("install"), QStringLiteral("2")},
              R"({"hang": ["install"]})");
        QFile hung(cli_.last_home_devices() + QStringLiteral("/hung.pid"));
        QTRY_VERIFY_WITH_TIMEOUT(hung.exists() && hung.size() > 0, 60000);
        QVERIFY(hung.open(QIODevice::ReadOnly));
        const qint64 client = hung.readAll().trimmed().toLongLong();
        QVERIFY(client > 0 && !test::process_gone(client));
        QVERIFY(test::interrupt(cli.processId()));
        QThread::msleep(5);
        test::interrupt(cli.processId());
        QVERIFY(cli.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(test::process_gone(client), 2000);
    }

    // Killed, the program takes its hdc client with it (the system ends it, Linux and Windows
    // alike), but not the hdc server that client started: it serves other programs' sessions too.
    void a_killed_program_takes_its_hdc_client_but_not_the_server() {
        QProcess cli;
        cli_.start(cli, {QStringLiteral("devices")}, R"({"server_process": true, "server_lifetime_ms": 30000, "hang": ["list"]})");
        auto pid_in = [this](const char* name) {
            QFile file(cli_.last_home_devices() + u'/' + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pid_in("hung.pid") > 0, 60000);
        const qint64 client = pid_in("hung.pid");
        const qint64 server = pid_in("server.pid");
        QVERIFY(server > 0 && !test::process_gone(client));
        const auto end_server = qScopeGuard([server] { test::end_process(server); });
        cli.kill();
        QVERIFY(cli.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(test::process_gone(client), 5000);
        QVERIFY(!test::process_gone(server));
    }
};

QTEST_GUILESS_MAIN(TestCliInterrupt)
#include "test_cli_interrupt.moc"
