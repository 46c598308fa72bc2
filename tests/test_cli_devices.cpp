// quillfern-cli and the hdc servers it is given: servers out of reach, and network devices
// connected, listed, remembered and disconnected by address.
#include "cli_support.h"
#include "common/language.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;
using test::Run;

class TestCliDevices final : public QObject {
    Q_OBJECT
private:
    test::CliRunner cli_{QStringLiteral(QUILLFERN_CLI)};

private Q_SLOTS:
    void initTestCase() { cli_.start_catalogue(); }

    // hdc says "Connect server failed" only after trying a while (12 s as measured): the listing
    // is not asked for a second time in the plain form. An hdc that fails is no missing device:
    // status 1, and the line names the server and what to check.
    void an_unreachable_hdc_server_is_asked_once_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("devices") << "devices";
        QTest::newRow("install") << "install";
    }
    void an_unreachable_hdc_server_is_asked_once() {
        QFETCH(QString, command);
        QStringList args{QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
                         QStringLiteral("--hdc-server"), QStringLiteral("127.0.0.1:9999"), command};
        if (command == u"install") args << QStringLiteral("2");
        const Run result = cli_.run(args, R"({"connect_fail_ms": 200})");
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.trimmed().section(u'\n', -1).contains(QStringLiteral("无法连接到 HDC 服务器 127.0.0.1:9999（hdc：Connect server failed）")),
                 qPrintable(result.err));
        QCOMPARE(result.err.count(QStringLiteral("⚡ 执行: ")), 1);
    }

    // One of two lab machines' servers is out of reach: the command's own listing waits for it
    // once, and the install that follows does not ask it again (each time costs 12 s).
    void a_server_that_did_not_answer_is_not_asked_again_by_the_job() {
        const Run result = cli_.run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
                                QStringLiteral("--hdc-server"), QStringLiteral("127.0.0.1:8710"), QStringLiteral("--hdc-server"),
                                QStringLiteral("127.0.0.1:8799"), QStringLiteral("--json"), QStringLiteral("install"), QStringLiteral("2"),
                                QStringLiteral("--all-devices")},
                               R"({"connect_fail_ms": 300, "servers": {"127.0.0.1:8710": {"devices": ["A1", "A2"]}}})");
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        QCOMPARE(result.document["devices"].size(), size_t(2));
        QCOMPARE(result.err.count(QStringLiteral("⚡ 执行: -s 127.0.0.1:8799 list targets")), 1);
        QVERIFY(result.err.contains(QStringLiteral("⚠️ HDC 服务器 127.0.0.1:8799 没有响应，它的设备未列出（hdc：Connect server failed）")));
    }

    // A connect that reached nothing leaves hdc an "Offline … unknown..." entry until its server
    // restarts: no device anyone has. `devices` keeps it apart from the devices.
    void a_failed_connect_leaves_no_device_behind() {
        QCOMPARE(cli_.run({QStringLiteral("connect"), QStringLiteral("192.168.1.99:5555")}, "{}").exit, 1);
        const Run listed = cli_.run_again({QStringLiteral("--json"), QStringLiteral("devices")}, "{}");
        QCOMPARE(listed.exit, 0);
        QCOMPARE(listed.document["devices"].size(), size_t(1));
        QCOMPARE(QString::fromStdString(listed.document["devices"][0].value("key", "")), QStringLiteral("FMR0223C13000649"));
        QCOMPARE(QString::fromStdString(listed.document["never_connected"][0].value("key", "")), QStringLiteral("192.168.1.99:5555"));
        const Run table = cli_.run_again({QStringLiteral("devices")}, "{}");
        QVERIFY2(!table.out.contains(QStringLiteral("192.168.1.99")), qPrintable(table.out));
    }

    // `connect` and `disconnect` as the real client answers `tconn`: what is connected is remembered
    // in the settings file, what is disconnected forgotten.
    void network_devices_by_address_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("remembered");
        const QByteArray tablet = R"({"devices": [{"key": "192.168.1.30:5555", "connection": "TCP", "tconn_first": true}]})";
        const QByteArray listed = R"({"devices": [{"key": "192.168.1.30:5555", "connection": "TCP"}]})";
        QTest::newRow("connect") << QStringList{"--json", "connect", "192.168.1.30:5555"} << tablet << 0 << "connected"
                                 << QStringList{"192.168.1.30:5555"};
        QTest::newRow("connected already") << QStringList{"--json", "connect", "192.168.1.30:5555"} << listed << 0 << "already_connected"
                                           << QStringList{"192.168.1.30:5555"};
        QTest::newRow("nothing answers there") << QStringList{"--json", "connect", "192.168.1.99:5555"} << tablet << 1 << "no_answer"
                                               << QStringList();
        QTest::newRow("no port") << QStringList{"--json", "connect", "192.168.1.30"} << tablet << 2 << "" << QStringList();
        QTest::newRow("through another machine's server")
            << QStringList{"--hdc-server", "127.0.0.1:8711", "--json", "connect", "192.168.1.30:5555"}
            << QByteArray(R"({"servers": {"127.0.0.1:8711": {"devices": [{"key": "192.168.1.30:5555", "connection": "TCP", "tconn_first": true}]}}})")
            << 0 << "connected" << QStringList{"192.168.1.30:5555@127.0.0.1:8711"};
        QTest::newRow("disconnect") << QStringList{"--json", "disconnect", "192.168.1.30:5555"} << listed << 0 << "disconnected" << QStringList();
    }
    void network_devices_by_address() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, devices);
        QFETCH(int, exit);
        QFETCH(QString, outcome);
        QFETCH(QStringList, remembered);
        const Run result = cli_.run(args, devices);
        QVERIFY2(result.exit == exit, qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exit).arg(result.out, result.err)));
        if (!outcome.isEmpty()) QCOMPARE(QString::fromStdString(result.document.value("outcome", "")), outcome);
        if (outcome == u"no_answer") {
            QVERIFY2(result.err.contains(QStringLiteral("192.168.1.99:5555 没有响应（hdc：[Fail]Connect failed）")), qPrintable(result.err));
        }
        QFile settings(cli_.last_home() + QStringLiteral("/config/Quillfern/settings.json"));
        QStringList kept;
        if (settings.open(QIODevice::ReadOnly)) {
            for (const json& id : json::parse(settings.readAll().toStdString(), nullptr, false).value("network_devices", json::array())) {
                kept.append(QString::fromStdString(id.get<std::string>()));
            }
        }
        QCOMPARE(kept, remembered);
        // A device connected is listed from then on; one disconnected Offline.
        if (outcome == u"connected" || outcome == u"disconnected") {
            QFile state(test::sim_device_folder(cli_.last_home_devices(), remembered.value(0, QStringLiteral("192.168.1.30:5555"))) +
                        QStringLiteral("/state.json"));
            QVERIFY(state.open(QIODevice::ReadOnly));
            const json device = json::parse(state.readAll().toStdString(), nullptr, false);
            QCOMPARE(device.value("offline_until_tconn", false), outcome == u"disconnected");
        }
    }

    // A settings file this build cannot read is left as it is: the device is connected, and the
    // command says that it was not remembered, and why, instead of claiming it was.
    void a_device_that_cannot_be_remembered_is_not_claimed_to_be() {
        const QByteArray tablet = R"({"devices": [{"key": "192.168.1.30:5555", "connection": "TCP", "tconn_first": true}]})";
        QCOMPARE(cli_.run({QStringLiteral("devices")}, tablet).exit, 0);
        const QString path = cli_.last_home() + QStringLiteral("/config/Quillfern/settings.json");
        const QByteArray unreadable = "{\"server_base_url\": \"http://kept\", \"network_devices\": [\"10.0.0.7:5555\"], \"x\": " +
                                      QByteArray(100, '[') + QByteArray(100, ']') + "}";
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(unreadable);
        }
        const Run result = cli_.run_again({QStringLiteral("--json"), QStringLiteral("connect"), QStringLiteral("192.168.1.30:5555")}, tablet);
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        QCOMPARE(QString::fromStdString(result.document.value("outcome", "")), QStringLiteral("connected"));
        QCOMPARE(result.document.value("remembered", true), false);
        // The file that names the language is the one it cannot read: on Windows the system's
        // language speaks (elsewhere the runner's locale, the program's own texts).
#ifdef Q_OS_WIN
        const bool english = choose_language(LanguageChoice::Automatic, system_language_environment()) == Language::English;
#else
        const bool english = false;
#endif
        const QString warning = english ? QStringLiteral("⚠️ Network device 192.168.1.30:5555 is connected but not remembered: %1: member \"x\" nests deeper than 64 levels")
                                        : QStringLiteral("⚠️ 网络设备 192.168.1.30:5555 已连接，但没有记住: %1: 成员“x”嵌套超过 64 层");
        QVERIFY2(result.err.contains(warning.arg(QDir::toNativeSeparators(path))), qPrintable(result.err));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), unreadable);
        const Run plain = cli_.run_again({QStringLiteral("connect"), QStringLiteral("192.168.1.30:5555")}, tablet);
        QCOMPARE(plain.out, QStringLiteral("192.168.1.30:5555 already connected, not remembered\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliDevices)
#include "test_cli_devices.moc"
