// The bug report zip, gathered from the simulated device: its members, the app's fault logs since
// its install among them, the parts that could not be had named in it, the API key nowhere in it,
// the UDID only when asked for.
#include "core_support.h"
#include "device/bug_report.h"
#include "device/seen_udids.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>

#include <algorithm>
#include <map>
#include <thread>

using namespace quillfern;
using nlohmann::json;

namespace {

// The simulator is addressed by this key in most tests below; where a test depends on what the
// process remembers of a device, it uses a key of its own instead.
const QString kDevice = QStringLiteral("dev-a");
const QString kBundle = QStringLiteral("com.example.lab");
// request_for() puts the key both into the console log and into the list of secrets, so a report
// built from it has something to take out even when the device log holds no key.
const QString kKey = QStringLiteral("s3cret-api-key-42");
// Sixty-four hex digits in upper case. Some tests log it in lower case, so that a removal which
// minds the case is caught.
const QString kUdid = QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789");
const QString kFaultFolder = QStringLiteral("/data/log/faultlog/faultlogger");
// When the app was installed, by the device's clock.
const qint64 kInstalledAgo = 10 * 60000;

// Keeps the order in which the zip lists its members, so a comparison with a fixed list checks the
// order as well as the set.
QStringList names(const std::vector<std::pair<QString, QByteArray>>& members) {
    QStringList list;
    for (const auto& [name, bytes] : members) list.append(name);
    return list;
}

// Gives empty bytes when no member has the name, so an absent member and an empty one look alike.
// A test that has to tell them apart asks names() as well.
QByteArray member(const std::vector<std::pair<QString, QByteArray>>& members, const QString& name) {
    for (const auto& [n, bytes] : members) {
        if (n == name) return bytes;
    }
    return {};
}

// A complete request whose console log holds both the key and the UDID; tests then change single
// fields. An empty device stands for "no device chosen". The time is fixed so the file name can be
// foretold: 2025-03-04 05:06:07 ends up as 20250304-050607.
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

// Points at the simulated hdc and sets no cancel flag; the test that cancels adds its own before
// the call.
HdcRunner sim_runner() {
    HdcRunner runner;
    runner.hdc_path = test::SimDevices::hdc();
    return runner;
}

// A text as the app or the console may hold a secret: the whole of it, lower-case, without blanks.
QString flattened(QString text) {
    // With blanks and line breaks gone, a UDID written in groups of eight is again one run of 64
    // characters. Both the text and the secret must pass through here, or the two would no longer
    // match.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text.toLower();
}

// Which of the forms of `secret` a member still holds: as written or in any case, percent-encoded,
// JSON-escaped, and with blanks anywhere in it.
QStringList forms_held(const QByteArray& member, const QString& secret) {
    // The member is flattened once and each form is flattened in the loop. The secret must not be
    // empty, because every text contains the empty string.
    const QString text = flattened(QString::fromUtf8(member));
    QStringList held;
    // Backslashes are doubled first. Done last, the step would also double the ones added in front
    // of quotes and slashes. For example a/b\c becomes a\/b\\c.
    const QString json_form =
        QString(secret).replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("\""), QStringLiteral("\\\"")).replace(QStringLiteral("/"), QStringLiteral("\\/"));
    // The key s3cret/Key+42= is sought as it is, as s3cret%2FKey%2B42%3D and with \/ for its
    // slash. For a UDID, which is plain hex, the three forms are the same text, so one hit is
    // listed three times; callers test for emptiness or print the list.
    for (const QString& form : {secret, QString::fromUtf8(QUrl::toPercentEncoding(secret)), json_form}) {
        if (text.contains(flattened(form))) held.append(form);
    }
    return held;
}

// Installs the bundle, dates the install ten minutes back and starts it, in that order, because
// the PID written into the log lines exists only once the app runs. The early install time lets a
// fault log dated a second ago count as newer than the install.
void add_running_app(test::SimDevices& sim, const QString& device, const QStringList& app_lines) {
    sim.put_bundle(device, kBundle, 1000100, QStringLiteral("3.1.0"));
    sim.set_install_time(device, kBundle, test::sim_clock_ms() - kInstalledAgo);
    sim.start_app(device, kBundle);
    const qint32 pid = sim.state(device)["running"][kBundle.toStdString()].get<qint32>();
    for (const QString& line : app_lines) {
        // The line goes in last: a percent-encoded key in it holds text such as %2F, which a later
        // arg() would take for a place marker.
        sim.append_log_line(device, QStringLiteral("08-05 17:16:12.346 %1 %1 I A00000/com.example.lab/testTag: %2").arg(pid).arg(line));
    }
}

}  // namespace

// Qt Test calls each private slot in turn, and a slot ending in _data fills the rows for the test
// of the same name. Devices and output folders are made afresh for each row, but UDIDs given to
// remember_udid() outlast a test, so tests that rely on a UDID being unknown need values of their
// own.
class TestBugReport final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_report_holds_everything_but_the_secrets_data() {
        QTest::addColumn<bool>("with_udid");
        QTest::newRow("UDID not asked for") << false;
        QTest::newRow("UDID asked for") << true;
    }
    // Plants the key in the console log and in the app's own device log, and the UDID in the
    // console log and in the device's answer, then opens the zip and looks through every member.
    void the_report_holds_everything_but_the_secrets() {
        QFETCH(bool, with_udid);
        // The extra pair of braces makes a list holding one object. Without it nlohmann::json
        // would read the two pairs as the object itself, and "devices" would not be a list.
        test::SimDevices sim(json{{"devices", {{{"key", kDevice.toStdString()}, {"udid", kUdid.toStdString()}}}}});
        sim.put_bundle(kDevice, kBundle, 1000100, QStringLiteral("3.1.0"));
        sim.set_install_time(kDevice, kBundle, test::sim_clock_ms() - kInstalledAgo);
        sim.start_app(kDevice, kBundle);
        // The app itself logged the key: it still never reaches the report.
        const qint32 pid = sim.state(kDevice)["running"][kBundle.toStdString()].get<qint32>();
        sim.append_log_line(kDevice, QStringLiteral("08-05 17:16:12.346 %1 %1 I A00000/com.example.lab/testTag: key=%2").arg(pid).arg(kKey));
        QTemporaryDir folder;
        ReportRequest request = request_for(kDevice, folder.path());
        request.include_udid = with_udid;

        const ReportResult result = write_bug_report(sim_runner(), request);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(QFileInfo(result.file).fileName(), QStringLiteral("quillfern-report-com.example.lab-3.1.0-20250304-050607.zip"));
        QVERIFY(result.missing.empty());
        // The zip is the sole file in the folder, so no temporary file was left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(result.file).fileName()});

        const auto members = test::zip_members(result.file);
        // No fault log was put on the device, so no faults/ member appears, yet result.missing is
        // empty: having no faults is not the same as failing to get them.
        QCOMPARE(names(members), (QStringList{QStringLiteral("report.md"), QStringLiteral("report.json"), QStringLiteral("console.log"),
                                              QStringLiteral("hilog.txt"), QStringLiteral("screenshot.jpeg")}));
        for (const auto& [name, bytes] : members) {
            QVERIFY2(!bytes.contains(kKey.toUtf8()), qPrintable(name));
            // Compares two truths, so it fails both ways: when asked for, the UDID must stand in
            // exactly these three members and not in hilog.txt or the picture; when not asked for,
            // in none.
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
        // Without consent the field is absent altogether, not present with an empty value.
        QCOMPARE(report["device"].contains("udid"), with_udid);
        QVERIFY(report["last_job"] == "✅ 3.1.0 安装成功");
        QVERIFY(member(members, QStringLiteral("hilog.txt")).contains("Ability onCreate: entry/EntryAbility"));
        QVERIFY(member(members, QStringLiteral("hilog.txt")).contains("key=[已隐去]"));
        // FF D8 is how a JPEG begins, so the member is a picture and not an error text saved under
        // its name.
        QVERIFY(member(members, QStringLiteral("screenshot.jpeg")).startsWith("\xFF\xD8"));
        QVERIFY(QString::fromUtf8(member(members, QStringLiteral("report.md"))).contains(QStringLiteral("- 设备上的版本: 3.1.0 (1000100)")));
        // No fault since the install: the part is there, and says so.
        QVERIFY(report["faults"]["logs"] == json::array());
        QVERIFY(QString::fromUtf8(member(members, QStringLiteral("report.md"))).contains(QStringLiteral("最后一次安装之后没有故障日志。")));
    }

    // The app's fault logs since its install go under faults/, the newest five, each named in
    // report.md and report.json with its kind, time, reason, size and whether it was cut; a log
    // over 2 MB is cut at a line's end; an older log and other apps' logs stay out; the key and
    // (unless asked for) the UDID the app wrote into one are taken out.
    void the_report_carries_the_apps_newest_fault_logs_data() {
        QTest::addColumn<bool>("with_udid");
        QTest::newRow("UDID not asked for") << false;
        QTest::newRow("UDID asked for") << true;
    }
    void the_report_carries_the_apps_newest_fault_logs() {
        QFETCH(bool, with_udid);
        test::SimDevices sim(json{{"devices", {{{"key", kDevice.toStdString()}, {"udid", kUdid.toStdString()}}}}});
        add_running_app(sim, kDevice, {});
        // The host folder that stands for the device's fault log folder; the test writes its logs
        // straight into it.
        const QString folder = sim.device_file(kDevice, kFaultFolder);
        const qint64 installed = test::sim_clock_ms() - kInstalledAgo;
        const QStringList kinds{QStringLiteral("jscrash"), QStringLiteral("cppcrash"), QStringLiteral("appfreeze")};
        // Five seconds older than the install. It must be left out and must not be counted among
        // the earlier logs either, which the left_out check further down relies on.
        test::put_fault_log(folder, QStringLiteral("jscrash"), kBundle, installed - 5000);
        QStringList mine;  // newest first
        // Six logs one second apart, one more than the report takes. Prepending puts the newest
        // first: mine[0] is the one made at i = 5, an appfreeze 6 seconds after the install, and
        // mine[5], made at i = 0, is the one to be dropped.
        for (int i = 0; i < 6; ++i) mine.prepend(test::put_fault_log(folder, kinds[i % 3], kBundle, installed + 1000 + i * 1000));
        // Newer than all of the app's own logs, and its bundle name begins with the app's. A match
        // by prefix would let it in and push one of the expected five out.
        test::put_fault_log(folder, QStringLiteral("jscrash"), kBundle + QStringLiteral(".demo"), installed + 9000);
        test::put_fault_log(folder, QStringLiteral("cppcrash"), QStringLiteral("com.other"), installed + 9500);
        // Adds text to the end of a log already on the device. It returns nothing because QVERIFY
        // leaves its function with a bare return.
        auto append = [&](const QString& file, const QByteArray& text) {
            QFile log(QDir(folder).filePath(file));
            QVERIFY(log.open(QIODevice::Append));
            log.write(text);
        };
        // The UDID is written in lower case here, unlike the form the device gives, so the removal
        // has to ignore case.
        append(mine[1], QStringLiteral("key=%1 device %2\n").arg(kKey, kUdid.toLower()).toUtf8());
        // Grown by whole lines of 61 bytes until it is about 100000 bytes over the limit, so the
        // limit is reached inside this block and the cut has to fall at the end of one of these
        // lines.
        QByteArray frames;
        while (frames.size() < kFaultLogMaxBytes + 100000) frames += "    #42 pc 000000000004f1c3 /system/lib64/libace.z.so(frame)\n";
        append(mine[2], frames);

        QTemporaryDir out;
        ReportRequest request = request_for(kDevice, out.path());
        request.include_udid = with_udid;
        const ReportResult result = write_bug_report(sim_runner(), request);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.missing.empty());
        const auto members = test::zip_members(result.file);
        QStringList expected;
        for (const QString& file : mine.first(5)) expected.append(QStringLiteral("faults/") + file);
        // filter() keeps the order, so this checks that the logs come newest first as well as that
        // the older log and those of other apps are absent.
        QCOMPARE(names(members).filter(QStringLiteral("faults/")), expected);

        const json report = json::parse(member(members, QStringLiteral("report.json")).toStdString());
        const json& logs = report["faults"]["logs"];
        QCOMPARE(logs.size(), size_t(5));
        for (size_t i = 0; i < logs.size(); ++i) {
            const QString name = expected[qsizetype(i)];
            const QByteArray bytes = member(members, name);
            QVERIFY(logs[i]["name"] == name.toStdString());
            // From "faults/jscrash-…" the part after the slash and before the first dash is
            // jscrash, which must agree with the kind in the JSON.
            QVERIFY(logs[i]["kind"] == name.section(u'/', 1).section(u'-', 0, 0).toStdString());
            QVERIFY(logs[i]["reason"].is_string() && logs[i]["time"].is_string());
            // The size given is that of the member as it lies in the zip, after any cut and any
            // removal, not the size the log had on the device.
            QCOMPARE(logs[i]["bytes"].get<qint64>(), qint64(bytes.size()));
            QCOMPARE(logs[i]["cut"].get<bool>(), i == 2);
            QVERIFY2(!bytes.contains(kKey.toUtf8()), qPrintable(name));
            // Log 1 is the one the UDID was written into. It may hold it when the UDID was asked
            // for, and then must hold it; each other log must be free of it in both rows.
            QCOMPARE(forms_held(bytes, kUdid).isEmpty(), !with_udid || i != 1);
        }
        // The sixth log alone. The log from before the install and those of other bundles are not
        // counted.
        QVERIFY(report["faults"]["left_out"] == 1);
        const QByteArray cut = member(members, expected[2]);
        // Ending at a line's end costs less than one 61-byte line, so the size must lie within 100
        // bytes below the limit. A smaller size would mean that more was thrown away than needed.
        QVERIFY2(cut.size() <= kFaultLogMaxBytes && cut.size() > kFaultLogMaxBytes - 100, qPrintable(QString::number(cut.size())));
        QVERIFY(cut.endsWith("(frame)\n"));
        QVERIFY(member(members, expected[1]).contains("key=[已隐去]"));

        const QString md = QString::fromUtf8(member(members, QStringLiteral("report.md")));
        for (const QString& name : expected) QVERIFY2(md.contains(QStringLiteral("| %1 | ").arg(name)), qPrintable(md));
        QVERIFY2(md.contains(QStringLiteral("| 是（只含前 2 MiB） |")), qPrintable(md));
        QVERIFY(md.contains(QStringLiteral("另有 1 个更早的故障日志")));
        QVERIFY(md.contains(QStringLiteral("- faults/: 已包含")));
    }

    // A device that gives no fault log to look at: the report says why under faults/, like any
    // other missing part, and is written all the same; a listed log that cannot be fetched is
    // named under its own name.
    void no_fault_logs_to_be_had_are_named_data() {
        QTest::addColumn<QByteArray>("device");  // the device's switches
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("part");  // the missing part, by the start of its name
        QTest::addColumn<QString>("reason");
        // Each row stops the fetch at a different step: the listing is cut off, the listing is
        // refused, there is no install, or the listing works and reading a log fails. In the last
        // case the part bears the log's own name, so just its beginning is given here.
        QTest::newRow("lost while listing") << QByteArray(R"({"drop_during": {"ls": 1}})") << true << "faults/" << QStringLiteral("无法列出故障日志：");
        QTest::newRow("folder unreadable")
            << QByteArray(R"({"fail": {"ls": "ls: cannot open directory '/data/log/faultlog/faultlogger': Permission denied"}})") << true << "faults/"
            << QStringLiteral("设备的故障日志目录无法读取（Permission denied）");
        QTest::newRow("not installed") << QByteArray("{}") << false << "faults/" << QStringLiteral("应用未安装在此设备上");
        QTest::newRow("a log not fetched") << QByteArray(R"({"fail": {"head": "head: error reading: Input/output error"}})") << true
                                           << "faults/jscrash-" << QStringLiteral("head: error reading");
    }
    void no_fault_logs_to_be_had_are_named() {
        QFETCH(QByteArray, device);
        QFETCH(bool, installed);
        QFETCH(QString, part);
        QFETCH(QString, reason);
        json config = json::parse(device.toStdString());
        config["key"] = kDevice.toStdString();
        test::SimDevices sim(json{{"devices", json::array({config})}});
        if (installed) add_running_app(sim, kDevice, {});
        // The log is there in every row, "not installed" included, so its absence from the zip
        // comes from the failure and not from an empty folder.
        test::put_fault_log(sim.device_file(kDevice, kFaultFolder), QStringLiteral("jscrash"), kBundle, test::sim_clock_ms() - 1000);
        QTemporaryDir out;
        const ReportResult result = write_bug_report(sim_runner(), request_for(kDevice, out.path()));
        QVERIFY2(result.ok, qPrintable(result.error));
        // Matched by the start of the name, because a log's file name goes on after its kind with
        // text the row cannot give in advance.
        const auto it = std::find_if(result.missing.begin(), result.missing.end(), [&](const ReportPart& p) { return p.name.startsWith(part); });
        QVERIFY(it != result.missing.end());
        QVERIFY2(it->missing.startsWith(reason), qPrintable(it->missing));
        const auto members = test::zip_members(result.file);
        QVERIFY(names(members).filter(QStringLiteral("faults/")).isEmpty());
        // The closing bracket is left off on purpose, since the row gives just the beginning of
        // the reason.
        QVERIFY(QString::fromUtf8(member(members, QStringLiteral("report.md"))).contains(QStringLiteral("- %1: 缺失（%2").arg(it->name, reason)));
        const json report = json::parse(member(members, QStringLiteral("report.json")).toStdString());
        // Listed, the logs are named there, though none could be had.
        QCOMPARE(report["faults"].is_null(), part == u"faults/");
    }

    // The key and every UDID this process has seen, in whatever form the app or the console wrote
    // them, appear in no member; the device's own UDID only where it was asked for.
    void no_member_holds_a_secret_in_any_form_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("app_lines");
        QTest::addColumn<bool>("with_udid");
        // The slash, plus and equals signs are there because percent-encoding changes them, and
        // the slash may also be escaped in JSON. A key of letters and digits would look the same
        // in those forms and test nothing.
        const QString key = QStringLiteral("s3cret/Key+42=");
        const QString udid = QStringLiteral("5C0FFEE0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012345678");
        const QString other = QStringLiteral("0DDBA11223344556677889900AABBCCDDEEFF00112233445566778899AABBCC0");
        QString spaced;
        // Eight groups of eight digits with a blank after each, the last one included.
        for (qsizetype i = 0; i < udid.size(); i += 8) spaced += udid.mid(i, 8) + u' ';
        // One line for each way of writing a secret: lower case, in groups, another device's UDID,
        // upper case, percent-encoded, and JSON with an escaped slash.
        const QStringList lines{QStringLiteral("udid=%1").arg(udid.toLower()), QStringLiteral("grouped %1").arg(spaced),
                                QStringLiteral("other device %1").arg(other.toLower()), QStringLiteral("KEY %1").arg(key.toUpper()),
                                QStringLiteral("GET /x?key=%1").arg(QString::fromUtf8(QUrl::toPercentEncoding(key))),
                                QStringLiteral("{\"key\":\"%1\"}").arg(QString(key).replace(u'/', QStringLiteral("\\/")))};
        QTest::newRow("UDID not asked for") << key << lines << false;
        QTest::newRow("UDID asked for") << key << lines << true;
        // Every backslash may be the key's own or half of a JSON escape: a search that tries each
        // way in turn gives up long before the end, and must not leave the key behind.
        const QString slashes = QStringLiteral("x") + QString(30, u'\\') + QStringLiteral("`\\x\\n");
        // The key holds 32 backslashes, 30 in the run and two near the end, so its JSON form holds
        // 64.
        const QString json_slashes = QString(slashes).replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        QTest::newRow("a key of backslashes")
            << slashes
            << QStringList{QStringLiteral("{\"key\":\"%1\"}").arg(json_slashes), QStringLiteral("GET /x?key=%1").arg(QString::fromUtf8(QUrl::toPercentEncoding(slashes))),
                           QStringLiteral("key %1").arg(slashes), QStringLiteral("udid=%1").arg(udid.toLower())}
            << false;
    }
    void no_member_holds_a_secret_in_any_form() {
        QFETCH(QString, key);
        QFETCH(QStringList, app_lines);
        QFETCH(bool, with_udid);
        // Both UDIDs must be the same as in the data function, which builds the log lines from
        // them. If they differed, the test would search for something that was not written.
        const QString udid = QStringLiteral("5C0FFEE0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012345678");
        const QString other = QStringLiteral("0DDBA11223344556677889900AABBCCDDEEFF00112233445566778899AABBCC0");
        test::SimDevices sim(json{{"devices", {{{"key", kDevice.toStdString()}, {"udid", udid.toStdString()}}}}});
        add_running_app(sim, kDevice, app_lines);
        // Another device's UDID, shown earlier in this session (its "设备ID").
        remember_udid(QStringLiteral("dev-b"), other);
        QTemporaryDir folder;
        ReportRequest request = request_for(kDevice, folder.path());
        request.secrets = {key};
        // One arg() call fills both places and does not look for markers in what it puts in, which
        // matters because the lines hold text such as %2F.
        request.console_log = QStringLiteral("[10:00:00] 🆔 设备UDID: %1\n[10:00:01] %2\n").arg(other, app_lines.join(u'\n'));
        request.include_udid = with_udid;
        const ReportResult result = write_bug_report(sim_runner(), request);
        QVERIFY2(result.ok, qPrintable(result.error));
        const auto members = test::zip_members(result.file);
        // The device log has to be in the zip, or the search below would find nothing in it simply
        // because it was missing.
        QVERIFY(names(members).contains(QStringLiteral("hilog.txt")));
        for (const auto& [name, bytes] : members) {
            // The picture is not text written by the app or the console, so a search for written
            // forms has no meaning there.
            if (name == u"screenshot.jpeg") continue;
            QVERIFY2(forms_held(bytes, key).isEmpty(), qPrintable(name + u' ' + forms_held(bytes, key).join(u',')));
            QVERIFY2(forms_held(bytes, other).isEmpty(), qPrintable(name));
            if (!with_udid) QVERIFY2(forms_held(bytes, udid).isEmpty(), qPrintable(name));
        }
        // Checked in both directions: when the UDID was asked for, it must still be readable in
        // the report and in the device log, so removing everything alike would fail too.
        QCOMPARE(!forms_held(member(members, QStringLiteral("report.md")), udid).isEmpty(), with_udid);
        QCOMPARE(!forms_held(member(members, QStringLiteral("hilog.txt")), udid).isEmpty(), with_udid);
        QVERIFY(member(members, QStringLiteral("hilog.txt")).contains("udid=[UDID 已隐去]") || with_udid);
    }

    // The device does not give its UDID: the app's log, which may hold it, stays out and the report
    // says why; a UDID this process read from the device before is taken out instead.
    void an_unread_udid_keeps_the_app_log_out_data() {
        QTest::addColumn<bool>("seen_before");
        QTest::newRow("never seen") << false;
        QTest::newRow("shown earlier by 设备ID") << true;
    }
    void an_unread_udid_keeps_the_app_log_out() {
        QFETCH(bool, seen_before);
        // Each row has its own device and UDID. The device used elsewhere would not do for "never
        // seen", since other tests let it answer with its UDID and what was seen is kept for the
        // whole process.
        const QString key = seen_before ? QStringLiteral("dev-seen") : QStringLiteral("dev-unseen");
        const QString udid = seen_before ? QStringLiteral("AB12CD34EF56AB12CD34EF56AB12CD34EF56AB12CD34EF56AB12CD34EF56AB12")
                                         : QStringLiteral("9F8E7D6C5B4A9F8E7D6C5B4A9F8E7D6C5B4A9F8E7D6C5B4A9F8E7D6C5B4A9F8E");
        // The simulator knows the UDID but fails the step that asks for it, so the report has to
        // do without the device's answer.
        json device{{"key", key.toStdString()}, {"udid", udid.toStdString()}, {"fail", {{"udid", "error: failed to get udid"}}}};
        test::SimDevices sim(json{{"devices", json::array({device})}});
        add_running_app(sim, key, {QStringLiteral("my udid is %1").arg(udid.toLower())});
        if (seen_before) remember_udid(key, udid);
        QTemporaryDir folder;
        ReportRequest request = request_for(key, folder.path());
        // In the "never seen" row the console line carries no UDID, as the console cannot have
        // shown one that was never read.
        request.console_log = QStringLiteral("[10:00:00] 🆔 设备UDID: %1\n").arg(seen_before ? udid : QString());
        const ReportResult result = write_bug_report(sim_runner(), request);
        QVERIFY2(result.ok, qPrintable(result.error));
        const auto members = test::zip_members(result.file);
        for (const auto& [name, bytes] : members) QVERIFY2(forms_held(bytes, udid).isEmpty(), qPrintable(name));
        QCOMPARE(names(members).contains(QStringLiteral("hilog.txt")), seen_before);
        QStringList missing;
        for (const ReportPart& part : result.missing) missing.append(part.name);
        // The fault logs are held back together with the device log, since the app may have
        // written the UDID into them as well. With a UDID known from before, both can be searched
        // and nothing is missing.
        QCOMPARE(missing, seen_before ? QStringList() : (QStringList{QStringLiteral("hilog.txt"), QStringLiteral("faults/")}));
        if (!seen_before) {
            QVERIFY2(result.missing[0].missing.contains(QStringLiteral("UDID")), qPrintable(result.missing[0].missing));
            const json report = json::parse(member(members, QStringLiteral("report.json")).toStdString());
            // A part that was left out keeps its place in the list, so hilog.txt is still the
            // third entry and is marked as not included.
            QVERIFY(report["parts"][2]["name"] == "hilog.txt" && report["parts"][2]["included"] == false);
            QVERIFY(QString::fromUtf8(member(members, QStringLiteral("report.md"))).contains(QStringLiteral("- hilog.txt: 缺失（")));
        }
    }

    // A device that answers nothing: the whole report takes its one bound, every part the device
    // did not give is named a time-out (those left when the bound was reached, by the bound), and a
    // cancel ends it long before its bound with nothing written. (The elapsed times are far from
    // the bounds: 45 s by default, six 30 s time-outs before there was one.)
    void a_hung_device_costs_one_bound_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("hang");
        QTest::addColumn<QStringList>("unanswered");
        const QStringList all{"dump", "param", "udid", "pidof", "hilog", "snapshot", "recv", "rm", "ls", "head"};
        // With every step hanging, each part that needs the device is named, in the order the
        // report lists them.
        QTest::newRow("bound reached") << false << all << QStringList{"device", "hilog.txt", "faults/", "screenshot.jpeg"};
        QTest::newRow("cancelled") << true << all << QStringList();
        // The fault logs' headers never come: the bound ends that fetch too.
        QTest::newRow("the fault logs hang") << false << QStringList{"head"} << QStringList{"faults/", "screenshot.jpeg"};
    }
    void a_hung_device_costs_one_bound() {
        QFETCH(bool, cancel);
        QFETCH(QStringList, hang);
        QFETCH(QStringList, unanswered);
        json device{{"key", kDevice.toStdString()}, {"hang", json::array()}};
        for (const QString& step : hang) device["hang"].push_back(step.toStdString());
        test::SimDevices sim(json{{"devices", json::array({device})}});
        add_running_app(sim, kDevice, {});
        test::put_fault_log(sim.device_file(kDevice, kFaultFolder), QStringLiteral("jscrash"), kBundle, test::sim_clock_ms() - 1000);
        QTemporaryDir folder;
        ReportRequest request = request_for(kDevice, folder.path());
        // The cancel comes after 0.8 s and the test allows 20 s, so with a limit of 60 s an early
        // end can come from the cancel alone. The 3 s of the other rows come back in the message
        // compared at the end.
        request.time_limit_ms = cancel ? 60000 : 3000;
        HdcRunner runner = sim_runner();
        runner.cancel = std::make_shared<CancelFlag>();
        std::thread canceller;
        if (cancel) {
            // The thread holds its own share of the flag, so the flag stays alive for as long as
            // the thread may use it.
            canceller = std::thread([flag = runner.cancel] {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                flag->cancel();
            });
        }
        QElapsedTimer took;
        took.start();
        const ReportResult result = write_bug_report(runner, request);
        // Joined before the first check, because a failing check returns at once, and destroying a
        // std::thread that is still joinable ends the whole process.
        if (canceller.joinable()) canceller.join();
        QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(result.cancelled, cancel);
        QCOMPARE(result.ok, !cancel);
        if (cancel) {
            // Hidden files are listed too, so a temporary file with a leading dot would also be
            // noticed.
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QStringList parts;
        for (const ReportPart& part : result.missing) {
            parts.append(part.name + u' ' + part.missing);
            // A device that stays silent must be reported as a time-out and not as one that
            // refused.
            QVERIFY2(!part.missing.contains(QStringLiteral("拒绝")), qPrintable(part.missing));
        }
        const QString bound = QStringLiteral("超时：问题报告的时限（3 秒）已到，设备没有及时回答");
        QStringList expected;
        for (const QString& part : unanswered) expected.append(part + u' ' + bound);
        // Order, names and full text must agree, so a part that was missing for another reason, or
        // one too many, fails here.
        QCOMPARE(parts, expected);
    }

    // Whatever cannot be had is named, and the rest is written all the same.
    void missing_parts_are_named_and_the_rest_written_data() {
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("missing");
        // Even without a device the two report files and the console log are written; each of the
        // four parts that need one gives the same reason.
        QTest::newRow("no device") << false << false
                                   << QStringList{QStringLiteral("report.md"), QStringLiteral("report.json"), QStringLiteral("console.log")}
                                   << QStringList{QStringLiteral("device: 没有设备"), QStringLiteral("hilog.txt: 没有设备"),
                                                  QStringLiteral("faults/: 没有设备"), QStringLiteral("screenshot.jpeg: 没有设备")};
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
        sim.set_install_time(kDevice, kBundle, test::sim_clock_ms() - kInstalledAgo);
        if (running) sim.start_app(kDevice, kBundle);
        remember_udid(QStringLiteral("dev-shown-earlier"), kUdid);  // the console's line holds it
        QTemporaryDir folder;
        const ReportResult result = write_bug_report(sim_runner(), request_for(device ? kDevice : QString(), folder.path()));
        QVERIFY2(result.ok, qPrintable(result.error));
        QStringList said;
        for (const ReportPart& part : result.missing) said.append(part.name + QStringLiteral(": ") + part.missing);
        // The exact list, so a part reported missing without cause fails the test just as a
        // forgotten one does.
        QCOMPARE(said, missing);
        const auto members = test::zip_members(result.file);
        // QTEST compares with the column of that name in the current row, which is why "members"
        // is not fetched above.
        QTEST(names(members), "members");
        for (const auto& [name, bytes] : members) QVERIFY2(forms_held(bytes, kUdid).isEmpty(), qPrintable(name));
        const json report = json::parse(member(members, QStringLiteral("report.json")).toStdString());
        // The JSON must agree with result.missing for each part. An included part has no reason,
        // so its line is for example "console.log: ", which is not in the list, and included must
        // then be true.
        for (const json& part : report["parts"]) {
            const QString line = QString::fromStdString(part["name"].get<std::string>()) + QStringLiteral(": ") +
                                 QString::fromStdString(part.value("missing", ""));
            QCOMPARE(part["included"].get<bool>(), !missing.contains(line));
        }
        // Takes the reason after the first ": ", so "device: 没有设备" gives "没有设备".
        QVERIFY(QString::fromUtf8(member(members, QStringLiteral("report.md"))).contains(QStringLiteral("缺失（%1）").arg(missing.constFirst().section(QStringLiteral(": "), 1))));
    }

    // The zip appears whole under its name or not at all: an older one is replaced in one step.
    void the_zip_is_replaced_whole() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("r.zip"));
        QString error;
        QVERIFY(write_zip_atomically(path, {{QStringLiteral("a.txt"), QByteArray(100000, 'a')}}, &error));
        // The second zip is far smaller and has another member. Neither the old member nor
        // left-over bytes of the old file may show in the result.
        QVERIFY(write_zip_atomically(path, {{QStringLiteral("b.txt"), QByteArray("b")}}, &error));
        QCOMPARE(names(test::zip_members(path)), QStringList{QStringLiteral("b.txt")});
        // The file written on the way to the final name must be gone, leaving r.zip alone.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("r.zip")});
        // A folder that cannot be made: an error, and nothing written.
        QFile blocker(folder.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // "file" is an ordinary file, so no folder can be made under that name and the zip has
        // nowhere to go.
        QVERIFY(!write_zip_atomically(folder.filePath(QStringLiteral("file/r.zip")), {{QStringLiteral("a"), "a"}}, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Runs with a QCoreApplication and no windows, so these tests need no display.
QTEST_GUILESS_MAIN(TestBugReport)
#include "test_bug_report.moc"
