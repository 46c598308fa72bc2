// Which version each device holds: `bm dump -n` read as the verification reads it, asked of
// several simulated devices at once.
#include "core_support.h"
#include "device/installed_version.h"
#include "sim_support.h"

#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;

Q_DECLARE_METATYPE(InstalledVersion::State)

namespace {

const QString kDump = QStringLiteral(
    "com.example.lab:\n{\n    \"appId\": \"com.example.lab_BFakeAppId=\",\n    \"applicationInfo\": {\n        \"versionCode\": 1000100,\n"
    "        \"versionName\": \"3.1.0\"\n    },\n    \"name\": \"com.example.lab\",\n    \"versionCode\": 1000100,\n"
    "    \"versionName\": \"3.1.0\"\n}\n");

}  // namespace

class TestInstalledVersion final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_dump_is_read_data() {
        QTest::addColumn<bool>("success");  // the runner's verdict
        QTest::addColumn<QString>("output");
        QTest::addColumn<InstalledVersion::State>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gone");
        QTest::newRow("installed") << true << kDump << InstalledVersion::State::Installed << "3.1.0 (1000100)" << false;
        QTest::newRow("installed, version only in applicationInfo")
            << true << "com.x:\n{\n    \"applicationInfo\": {\"versionCode\": 7, \"versionName\": \"0.7\"}\n}\n"
            << InstalledVersion::State::Installed << "0.7 (7)" << false;
        // The device went away while bm printed: what came still says the bundle is there.
        QTest::newRow("installed, the dump cut off") << true << kDump.left(60) << InstalledVersion::State::Installed << "已安装（版本未知）" << false;
        QTest::newRow("not installed") << false << "error: failed to get information and the parameters may be wrong."
                                       << InstalledVersion::State::NotInstalled << "未安装" << false;
        QTest::newRow("device lost before bm answered") << true << "" << InstalledVersion::State::Unknown << "设备已断开" << true;
        QTest::newRow("device offline") << false << "[Fail][E001005] Device not found or connected" << InstalledVersion::State::Unknown
                                        << "设备已断开" << true;
        QTest::newRow("a second device, no -t") << false << "[Fail]ExecuteCommand need connect-key? please confirm a device by help info"
                                                << InstalledVersion::State::Unknown << "设备已断开" << true;
        QTest::newRow("hdc's server out of reach") << false << "Connect server failed" << InstalledVersion::State::Unknown << "未知" << false;
        QTest::newRow("bm missing") << true << "/bin/sh: bm: not found\n" << InstalledVersion::State::Unknown << "未知" << false;
    }
    void the_dump_is_read() {
        QFETCH(bool, success);
        QFETCH(QString, output);
        const InstalledVersion read = read_bundle_dump({success, output});
        QTEST(read.state, "state");
        QTEST(read.text(), "text");
        QTEST(read.device_gone, "gone");
    }

    void a_catalogue_version_is_matched_by_code_else_by_name() {
        InstalledVersion v = read_bundle_dump({true, kDump});
        QVERIFY(is_same_version(v, QStringLiteral("3.1.0"), 1000100));
        QVERIFY(!is_same_version(v, QStringLiteral("3.1.0"), 1000101));  // a rebuild under the same name
        QVERIFY(is_same_version(v, QStringLiteral("3.1.0")));
        QVERIFY(!is_same_version(v, QStringLiteral("3.0.9")));
        v.state = InstalledVersion::State::NotInstalled;
        QVERIFY(!is_same_version(v, QStringLiteral("3.1.0"), 1000100));
    }

    // The rows the window marks: a catalogue that numbers its versions with the version code
    // picks the rebuild the device holds; one that numbers them otherwise falls back to the name.
    void the_catalogue_rows_held_are_found_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QList<int>>("held");
        QTest::newRow("numbered by code") << QStringList{"3.1.0", "3.1.0", "3.0.9"} << QStringList{"1000101", "1000100", "1000090"} << QList<int>{1};
        QTest::newRow("numbered otherwise") << QStringList{"3.1.1", "3.1.0", "3.1.0"} << QStringList{"42", "41", "40"} << QList<int>{1, 2};
        QTest::newRow("not in the catalogue") << QStringList{"3.2.0"} << QStringList{"1000200"} << QList<int>{};
    }
    void the_catalogue_rows_held_are_found() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, numbers);
        std::vector<CatalogueVersion> versions;
        for (qsizetype i = 0; i < names.size(); ++i) versions.push_back({.name = names[i], .number = numbers[i]});
        const std::vector<int> held = versions_held(read_bundle_dump({true, kDump}), versions);
        QTEST(QList<int>(held.begin(), held.end()), "held");
        InstalledVersion absent;
        absent.state = InstalledVersion::State::NotInstalled;
        QVERIFY(versions_held(absent, versions).empty());
    }

    // Each device answers for itself: one holds the app, one does not, one is lost while bm works.
    void every_device_is_asked_at_once() {
        test::SimDevices sim(json{{"devices", {"dev-a", "dev-b", {{"key", "dev-c"}, {"drop_during", {{"dump", 1}}}}}}});
        sim.put_bundle(QStringLiteral("dev-a"), QStringLiteral("com.example.lab"), 1000100, QStringLiteral("3.1.0"));
        test::LogRecorder log;
        HdcRunner runner;
        runner.hdc_path = test::SimDevices::hdc();
        runner.log = log.sink();
        const std::vector<InstalledVersion> versions =
            query_installed_versions(runner, {{QStringLiteral("dev-a"), {}}, {QStringLiteral("dev-b"), {}}, {QStringLiteral("dev-c"), {}}}, QStringLiteral("com.example.lab"));
        QCOMPARE(versions.size(), size_t(3));
        QCOMPARE(versions[0].device, QStringLiteral("dev-a"));
        QCOMPARE(versions[0].text(), QStringLiteral("3.1.0 (1000100)"));
        QCOMPARE(versions[1].state, InstalledVersion::State::NotInstalled);
        QCOMPARE(versions[2].state, InstalledVersion::State::Unknown);
        QVERIFY(versions[2].device_gone);
        // Every request named its device: a second device never breaks one.
        for (const QString& line : log.lines()) {
            if (line.contains(QStringLiteral("bm dump"))) QVERIFY2(line.contains(QStringLiteral("-t dev-")), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestInstalledVersion)
#include "test_installed_version.moc"
