// The bug report zip, gathered from the simulated device: its members, the parts that could
// not be had named in it, the API key nowhere in it, the UDID only when asked for.
#include "core_support.h"
#include "device/bug_report.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <map>

using namespace quillfern;
using nlohmann::json;

namespace {

const QString kDevice = QStringLiteral("dev-a");
const QString kBundle = QStringLiteral("com.example.lab");
// Planted in the console text and in the app's own hilog line, and listed in `request.secrets`.
// Its absence from the zip therefore shows that it was removed, not that it was never there to
// begin with.
const QString kKey = QStringLiteral("s3cret-api-key-42");
const QString kUdid = QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789");

// Keeps the archive's order, so comparing against a list also pins the order in which the members
// were written.
QStringList names(const std::vector<std::pair<QString, QByteArray>>& members) {
    QStringList list;
    for (const auto& [name, bytes] : members) list.append(name);
    return list;
}

// A name that is not in the zip gives empty bytes: a `contains` check on them then fails, and
// `json::parse` throws, so an absent member cannot pass as a good one.
QByteArray member(const std::vector<std::pair<QString, QByteArray>>& members, const QString& name) {
    for (const auto& [n, bytes] : members) {
        if (n == name) return bytes;
    }
    return {};
}

// An empty `device` stands for "no device chosen". `include_udid` is left at its default for the
// caller to change, and the fixed time makes the zip's name predictable: 2025-03-04 05:06:07 ends
// it with `20250304-050607`.
ReportRequest request_for(const QString& device, const QString& folder) {
    ReportRequest request;
    request.app_name = QStringLiteral("实验室 Lab");
    request.bundle = kBundle;
    request.catalogue_version = QStringLiteral("3.1.0");
    request.device = device;
    request.console_log = QStringLiteral("[10:00:00] 🔑 key %1 used\n[10:00:01] 🆔 设备UDID: %2\n").arg(kKey, kUdid);
    request.last_job = QStringLiteral("✅ 3.1.0 安装成功");
    request.secrets = {kKey};
    request.quillfern_version = QStringLiteral("0.1.0");
    request.output_folder = folder;
    request.time = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7));
    return request;
}

HdcRunner sim_runner() {
    HdcRunner runner;
    runner.hdc_path = test::SimDevices::hdc();
    return runner;
}

}  // namespace

// Each report test sets up a simulated device, fills a request with `request_for`, lets
// `write_bug_report` gather the parts through `sim_runner`, then opens the finished zip and checks
// its members against `ReportResult`. The last test leaves the device out and drives
// `write_zip_atomically` directly.
class TestBugReport final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_report_holds_everything_but_the_secrets_data() {
        QTest::addColumn<bool>("with_udid");
        QTest::newRow("UDID not asked for") << false;
        QTest::newRow("UDID asked for") << true;
    }
    void the_report_holds_everything_but_the_secrets() {
        QFETCH(bool, with_udid);
        test::SimDevices sim(json{{"devices", {{{"key", kDevice.toStdString()}, {"udid", kUdid.toStdString()}}}}});
        sim.put_bundle(kDevice, kBundle, 1000100, QStringLiteral("3.1.0"));
        sim.start_app(kDevice, kBundle);
        // The app itself logged the key: it still never reaches the report.
        const qint32 pid = sim.state(kDevice)["running"][kBundle.toStdString()].get<qint32>();
        // One `.arg(pid)` fills both `%1` columns, so the line carries the running app's PID and
        // is gathered with the app's own lines. Without that, the check for the hidden key in
        // hilog.txt below would have nothing to find.
        sim.append_log_line(kDevice, QStringLiteral("08-05 17:16:12.346 %1 %1 I A00000/com.example.lab/testTag: key=%2").arg(pid).arg(kKey));
        QTemporaryDir folder;
        ReportRequest request = request_for(kDevice, folder.path());
        request.include_udid = with_udid;

        const ReportResult result = write_bug_report(sim_runner(), request);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(QFileInfo(result.file).fileName(), QStringLiteral("quillfern-report-com.example.lab-3.1.0-20250304-050607.zip"));
        // A part that could not be had would leave `ok` true and show up only here, so both are
        // checked.
        QVERIFY(result.missing.empty());
        // Just the zip may remain: a temporary file left beside it would make this list longer, as
        // long as it is not a hidden one, which `QDir::Files` alone does not list.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(result.file).fileName()});

        const auto members = test::zip_members(result.file);
        QCOMPARE(names(members), (QStringList{QStringLiteral("report.md"), QStringLiteral("report.json"), QStringLiteral("console.log"),
                                              QStringLiteral("hilog.txt"), QStringLiteral("screenshot.jpeg")}));
        // The key may be in no member. The UDID must be in report.md, report.json and console.log
        // when asked for and in none of them otherwise; hilog.txt and the screenshot must lack it
        // in both rows, because the right-hand side is false for them.
        for (const auto& [name, bytes] : members) {
            QVERIFY2(!bytes.contains(kKey.toUtf8()), qPrintable(name));
            QVERIFY2(bytes.contains(kUdid.toUtf8()) == (with_udid && (name == u"report.md" || name == u"report.json" || name == u"console.log")),
                     qPrintable(name));
        }
        const json report = json::parse(member(members, QStringLiteral("report.json")).toStdString());
        QVERIFY(report["app"]["bundle"] == "com.example.lab");
        QVERIFY(report["app"]["catalogue_version"] == "3.1.0");
        QVERIFY(report["device"]["key"] == "dev-a");
        QVERIFY(report["device"]["model"] == "QLF-LAB0");
        QVERIFY(report["device"]["system_version"] == "QLF-LAB0 5.0.0.100(SP1C00E100R4P1)");
        QVERIFY(report["device"]["api_level"] == "12");
        QVERIFY(report["device"]["installed"] == json({{"state", "installed"}, {"version_name", "3.1.0"}, {"version_code", 1000100}}));
        // Without consent the member is left out altogether, not written as an empty or masked
        // value.
        QCOMPARE(report["device"].contains("udid"), with_udid);
        QVERIFY(report["last_job"] == "✅ 3.1.0 安装成功");
        QVERIFY(member(members, QStringLiteral("hilog.txt")).contains("Ability onCreate: entry/EntryAbility"));
        // Only the key's characters give way to the marker; the rest of the log line stays
        // readable.
        QVERIFY(member(members, QStringLiteral("hilog.txt")).contains("key=[已隐去]"));
        // FF D8 is the marker that opens a JPEG file, so an error text saved under the picture's
        // name would fail here.
        QVERIFY(member(members, QStringLiteral("screenshot.jpeg")).startsWith("\xFF\xD8"));
        QVERIFY(QString::fromUtf8(member(members, QStringLiteral("report.md"))).contains(QStringLiteral("- 设备上的版本: 3.1.0 (1000100)")));
    }

    // Whatever cannot be had is named, and the rest is written all the same.
    void missing_parts_are_named_and_the_rest_written_data() {
        // `members` lists the files expected in the zip, `missing` the "name: reason" lines. They
        // do not mirror each other: without a device three parts are missing but only two files
        // are, since `device` is a section of the report and has no file of its own.
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("no device") << false << false
                                   << QStringList{QStringLiteral("report.md"), QStringLiteral("report.json"), QStringLiteral("console.log")}
                                   << QStringList{QStringLiteral("device: 没有设备"), QStringLiteral("hilog.txt: 没有设备"),
                                                  QStringLiteral("screenshot.jpeg: 没有设备")};
        QTest::newRow("app not running") << true << false
                                         << QStringList{QStringLiteral("report.md"), QStringLiteral("report.json"), QStringLiteral("console.log"),
                                                        QStringLiteral("screenshot.jpeg")}
                                         << QStringList{QStringLiteral("hilog.txt: 应用未运行")};
    }
    void missing_parts_are_named_and_the_rest_written() {
        QFETCH(bool, device);
        QFETCH(bool, running);
        QFETCH(QStringList, missing);
        test::SimDevices sim(json{{"devices", {kDevice.toStdString()}}});
        sim.put_bundle(kDevice, kBundle, 1000100, QStringLiteral("3.1.0"));
        if (running) sim.start_app(kDevice, kBundle);
        QTemporaryDir folder;
        // The simulated device is attached in both rows. An empty device in the request must still
        // give "没有设备", so the report goes by what was asked and does not pick a device by itself.
        const ReportResult result = write_bug_report(sim_runner(), request_for(device ? kDevice : QString(), folder.path()));
        QVERIFY2(result.ok, qPrintable(result.error));
        QStringList said;
        for (const ReportPart& part : result.missing) said.append(part.name + QStringLiteral(": ") + part.missing);
        QCOMPARE(said, missing);
        const auto members = test::zip_members(result.file);
        // `QTEST` compares with the current row's `members` column directly, which is why that
        // column is not fetched above.
        QTEST(names(members), "members");
        const json report = json::parse(member(members, QStringLiteral("report.json")).toStdString());
        // report.json must agree with `result.missing` part by part. A part that was had has no
        // reason, so its line becomes "console.log: ", which is not in the list, and `included`
        // must be true; "hilog.txt: 应用未运行" is in the list, and `included` must be false.
        for (const json& part : report["parts"]) {
            const QString line = QString::fromStdString(part["name"].get<std::string>()) + QStringLiteral(": ") +
                                 QString::fromStdString(part.value("missing", ""));
            QCOMPARE(part["included"].get<bool>(), !missing.contains(line));
        }
        // Takes what follows the first ": ", so "device: 没有设备" is looked for as "缺失（没有设备）".
        QVERIFY(QString::fromUtf8(member(members, QStringLiteral("report.md"))).contains(QStringLiteral("缺失（%1）").arg(missing.constFirst().section(QStringLiteral(": "), 1))));
    }

    // The zip appears whole under its name or not at all: an older one is replaced in one step.
    void the_zip_is_replaced_whole() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("r.zip"));
        QString error;
        // The first zip holds 100000 bytes and the second a single one. Finding b.txt alone
        // afterwards shows that the new archive took the old one's place, with no members added to
        // it and no old bytes left behind.
        QVERIFY(write_zip_atomically(path, {{QStringLiteral("a.txt"), QByteArray(100000, 'a')}}, &error));
        QVERIFY(write_zip_atomically(path, {{QStringLiteral("b.txt"), QByteArray("b")}}, &error));
        QCOMPARE(names(test::zip_members(path)), QStringList{QStringLiteral("b.txt")});
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.zip")});
        // A folder that cannot be made: an error, and nothing written.
        QFile blocker(folder.filePath(QStringLiteral("file")));
        // An empty plain file stands where the folder would have to be, so "file/r.zip" cannot be
        // created on any system, whatever rights the test runs with.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!write_zip_atomically(folder.filePath(QStringLiteral("file/r.zip")), {{QStringLiteral("a"), "a"}}, &error));
        QVERIFY(!error.isEmpty());
    }
};

// No window is needed, so the tests run on a `QCoreApplication` and need no display.
QTEST_GUILESS_MAIN(TestBugReport)
#include "test_bug_report.moc"
