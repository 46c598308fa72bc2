// What a tester needs after an install, in the program against the catalogue server and
// simulated devices: the version each device holds (and its row marked), a stale answer dropped,
// the screenshot shown and kept or refused in the device tool's words, and the bug report.
#include "app_support.h"
#include "device/widgets/report_dialog.h"
#include "device/widgets/screenshot_viewer.h"
#include "sim_support.h"
#include "ui/list_views.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>


using namespace quillfern;
using nlohmann::json;
using test::AppHarness;
using test::CatalogueServer;
using test::DialogAnswerer;

namespace {

const QString kBundle = QStringLiteral("com.example.lab");
const QString kOtherBundle = QStringLiteral("com.example.other");
const QString kKey = QStringLiteral("secret-key-123");

// Lists full paths of the files directly in the folder, not of those in subfolders. A folder that
// does not exist gives an empty list, so isEmpty() also covers the case where the program never
// made it.
QStringList files_in(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();) files.append(it.next());
    return files;
}

}  // namespace

// The tests share one catalogue server, started by initTestCase(), but build their own simulated
// devices and program window, so an install or a log line of one test does not reach the next.
// Most go through start(), which returns once app 1's first version is selected; the password test
// builds its harness by hand. They click the real widgets and then compare the window, the log,
// the written files and the simulator's own records.
class TestAfterInstallUi final : public QObject {
    Q_OBJECT
private:
    test::CatalogueData data_;
    std::unique_ptr<CatalogueServer> server_;

    // Simulated devices for one test, and the program pointed at them and at the catalogue.
    struct Run {
        // The order of the members below matters. They are destroyed from the last to the first,
        // so the program goes before the variable that names its device tool, and both go before
        // the devices' folder.
        explicit Run(const json& devices) : sim(devices) {}
        test::SimDevices sim;
        test::ScopedEnv hdc{"QUILLFERN_HDC", test::SimDevices::hdc().toUtf8()};
        std::unique_ptr<AppHarness> harness;
        ModernDesignInstaller* app() const { return harness->app(); }
    };

    std::unique_ptr<Run> start(const json& devices, const std::function<void(test::SimDevices&)>& prepare = {}) {
        auto run = std::make_unique<Run>(devices);
        // Runs before the program exists, so its first question to a device already meets the
        // prepared state.
        if (prepare) prepare(run->sim);
        AppHarness::Options options;
        options.server_base_url = server_->base_url();
        options.api_key = kKey;
        run->harness = std::make_unique<AppHarness>(options);
        run->app()->install_verify_delay_ms = 0;
        // 1.0.0 with id 101 is the first version initTestCase() gives app 1. After this line the
        // window has an app and a version selected, which the tests take for granted.
        run->harness->wait_for_log(QStringLiteral("📝 Selected version: 1.0.0 (version_id=101)"));
        return run;
    }

    static QString installed_text(const Run& run) { return run.app()->installed_label->shown_text(); }

private Q_SLOTS:
    void initTestCase() {
        json& app = data_.add_app(1, QStringLiteral("天气"));
        app["bundle_name"] = kBundle.toStdString();
        // Numbered with the version code, as the catalogue of the packages' builder does.
        data_.add_installable_version(app, 101, QStringLiteral("1.0.0"), {})["version_no"] = "1000000";
        data_.add_installable_version(app, 102, QStringLiteral("0.9.0"), {})["version_no"] = "900000";
        // An entry with an id the table shows already: it gets no row, and marks none.
        app["versions"].push_back({{"id", 101}, {"version", "0.9.0"}, {"version_no", "900000"}});
        // No test puts this app on a device, so its line ends as 未安装. a_stale_answer_is_dropped()
        // relies on that.
        json& other = data_.add_app(2, QStringLiteral("日历"));
        other["bundle_name"] = kOtherBundle.toStdString();
        data_.add_installable_version(other, 201, QStringLiteral("2.0.0"), {});
        // The server is given the saved file's path, so the catalogue has to be complete here.
        data_.save();
        server_ = std::make_unique<CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }

    // One device: one line; several: a line for each. The rows of the versions they hold are marked.
    void the_installed_line_reads_each_device_data() {
        // "holds" runs parallel to "devices", one entry for each key. "marked" lists the rows that
        // should carry a mark, in any order.
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("holds");  // a version name per device; empty: nothing
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("one device") << QStringList{"dev-a"} << QStringList{"1.0.0"} << QStringLiteral("📱 设备上的版本: 1.0.0 (1000000)")
                                    << QStringList{"ver_101"};
        // The code 900000 belongs to two catalogue entries, id 102 and the second one with id 101.
        // Marking by id alone would also mark ver_101, which is the row of 1.0.0.
        QTest::newRow("a version also under another row's id") << QStringList{"dev-a"} << QStringList{"0.9.0"}
                                                              << QStringLiteral("📱 设备上的版本: 0.9.0 (900000)") << QStringList{"ver_102"};
        QTest::newRow("one device without the app") << QStringList{"dev-a"} << QStringList{""} << QStringLiteral("📱 设备上的版本: 未安装")
                                                    << QStringList{};
        // The marks are the union over the devices: 102 from dev-a and 101 from dev-c. dev-b holds
        // nothing, adds no mark and still gets its line.
        QTest::newRow("several devices") << QStringList{"dev-a", "dev-b", "dev-c"} << QStringList{"0.9.0", "", "1.0.0"}
                                         << QStringLiteral("📱 设备上的版本: dev-a: 0.9.0 (900000)\ndev-b: 未安装\ndev-c: 1.0.0 (1000000)")
                                         << QStringList{"ver_102", "ver_101"};
    }
    void the_installed_line_reads_each_device() {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, holds);
        QFETCH(QString, text);
        QFETCH(QStringList, marked);
        json keys = json::array();
        for (const QString& d : devices) keys.push_back(d.toStdString());
        auto run = start({{"devices", keys}}, [&](test::SimDevices& sim) {
            for (qsizetype i = 0; i < devices.size(); ++i) {
                // The codes equal the catalogue's version_no for the same names, and the expected
                // marks rest on that match. An empty name puts nothing on the device.
                if (holds[i] == u"1.0.0") sim.put_bundle(devices[i], kBundle, 1000000, holds[i]);
                if (holds[i] == u"0.9.0") sim.put_bundle(devices[i], kBundle, 900000, holds[i]);
            }
        });
        // Waits for the complete text, not for a first change, since the devices may answer one
        // after another. The marks are read right after it without a further wait, so they have to
        // be in place by the time the last answer shows.
        QTRY_COMPARE_WITH_TIMEOUT(installed_text(*run), text, 10000);
        ui::VersionTableView* table = run->app()->version_tree;
        QStringList got = table->marked_rows();
        // Both lists are sorted because the order of the marks is not part of the check: the last
        // data row names ver_102 before ver_101.
        got.sort();
        marked.sort();
        QCOMPARE(got, marked);
        for (const QString& id : marked) {
            // A mark has two parts, a prefix in column 0 and the theme's success colour in column
            // 1, and both are checked.
            QVERIFY(table->row(id)->text(0).startsWith(QStringLiteral("📱 ")));
            QCOMPARE(table->row(id)->foreground(1).color(), run->app()->theme().color(QStringLiteral("bg_success")));
        }
        // An unmarked row shows the bare version number, so a prefix put on the wrong row fails
        // here even if the list of marked rows were right.
        if (!marked.contains(QStringLiteral("ver_101"))) QCOMPARE(table->row(QStringLiteral("ver_101"))->text(0), QStringLiteral("1000000"));
        // Each device was asked once.
        int dumps = 0;
        QFile log(QDir(run->sim.state_dir()).filePath(QStringLiteral("log.jsonl")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds one JSON record a line. The empty piece after the last newline parses to a
        // discarded value, which is_object() filters out.
        for (const QByteArray& line : log.readAll().split('\n')) {
            const json r = json::parse(line.toStdString(), nullptr, false);
            if (r.is_object() && r.value("device_command", std::string()) == "bm dump -n " + kBundle.toStdString()) ++dumps;
        }
        // Checked for equality, so asking again fails as well: three devices have to give 3 dumps,
        // not 4.
        QCOMPARE(dumps, devices.size());
    }

    // The answer for an app the user has moved away from never shows: only the newest question's.
    void a_stale_answer_is_dropped() {
        // An answer takes 1200 ms here, so the click some 300 ms after the question comes well
        // before it. Without the delay, 1.0.0 could rightly show before the switch and the test
        // would prove nothing.
        auto run = start({{"devices", {"dev-a"}}, {"latency_ms", 1200}},
                         [](test::SimDevices& sim) { sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000000, QStringLiteral("1.0.0")); });
        ModernDesignInstaller* app = run->app();
        QTRY_COMPARE(installed_text(*run), QStringLiteral("📱 设备上的版本: 查询中…"));
        QTest::qWait(300);  // the first app's question is on its way
        QTest::mouseClick(app->app_tree->viewport(), Qt::LeftButton, {}, app->app_tree->visualItemRect(app->app_tree->topLevelItem(1)).center());
        // Makes sure the switch has taken place before texts are collected, because from here on a
        // version of the first app counts as stale.
        QCOMPARE(member_text(*app->current_app, "name"), QStringLiteral("日历"));
        QSet<QString> seen;
        QDeadlineTimer deadline(10000);
        // Reads the line about every 5 ms and keeps each different text, so a stale version that
        // showed for a moment and was then overwritten still ends up in the set.
        while (!deadline.hasExpired() && installed_text(*run) != QStringLiteral("📱 设备上的版本: 未安装")) {
            seen.insert(installed_text(*run));
            QTest::qWait(5);
        }
        QCOMPARE(installed_text(*run), QStringLiteral("📱 设备上的版本: 未安装"));
        QTest::qWait(1500);  // long enough for a late answer
        seen.insert(installed_text(*run));
        // The set has to match exactly. The waiting text must have shown for the second app too,
        // and a third text, such as 1.0.0 (1000000), would be the answer for the app left behind.
        QCOMPARE(seen, (QSet<QString>{QStringLiteral("📱 设备上的版本: 查询中…"), QStringLiteral("📱 设备上的版本: 未安装")}));
        QVERIFY(app->version_tree->marked_rows().isEmpty());
    }

    // Installed from the window: the line and the marks follow the job; the report then holds
    // the job, the app, the versions, the device and its parts, the UDID only when ticked, and
    // never the API key.
    void an_install_shows_and_a_report_tells_data() {
        QTest::addColumn<bool>("udid");
        QTest::newRow("without the UDID") << false;
        QTest::newRow("with the UDID") << true;
    }
    void an_install_shows_and_a_report_tells() {
        QFETCH(bool, udid);
        const QString device_udid = QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789");
        // dev-a is an object because it needs a UDID, while dev-b is a plain key; one list can
        // hold both forms. dev-b starts with the older version, so the window has a mark before
        // the install.
        auto run = start({{"devices", {{{"key", "dev-a"}, {"udid", device_udid.toStdString()}}, "dev-b"}}},
                         [](test::SimDevices& sim) { sim.put_bundle(QStringLiteral("dev-b"), kBundle, 900000, QStringLiteral("0.9.0")); });
        ModernDesignInstaller* app = run->app();
        // The state before the job is pinned down first, so the change seen later has to come from
        // the install.
        QTRY_COMPARE_WITH_TIMEOUT(installed_text(*run), QStringLiteral("📱 设备上的版本: dev-a: 未安装\ndev-b: 0.9.0 (900000)"), 10000);
        QCOMPARE(app->version_tree->marked_rows(), QStringList{QStringLiteral("ver_102")});

        // The job goes to the selected device. dev-b has to keep its 0.9.0, so just dev-a's part
        // of the line may change.
        QCOMPARE(app->selected_device(), QStringLiteral("dev-a"));
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(installed_text(*run), QStringLiteral("📱 设备上的版本: dev-a: 1.0.0 (1000000)\ndev-b: 0.9.0 (900000)"), 10000);
        // Two rows are marked now: ver_101 through dev-a and ver_102 still through dev-b.
        QTRY_COMPARE(app->version_tree->marked_rows().size(), 2);
        // The tooltip names the device that holds this version and leaves out dev-b, which holds
        // the other one.
        QCOMPARE(app->version_tree->row(QStringLiteral("ver_101"))->toolTip(0), QStringLiteral("📱 设备上的版本: dev-a"));

        // Puts the key into the log on purpose. Further down the report's console.log has to hold
        // this line, but without the key.
        app->log(QStringLiteral("a line that holds the key %1").arg(kKey));
        QString opened;
        // Stands in for opening a file manager and catches the path. A path that is no longer
        // empty also tells the test that the report is finished.
        app->open_folder = [&](const QString& folder) { opened = folder; };
        // Answers are used in the order they are queued: this one for the report dialog, the next
        // for the message that follows it. Both are queued before the click, because the dialogs
        // run event loops of their own and have to be answered from inside them.
        run->harness->dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::ReportDialog*>(d);
            QVERIFY(dialog);
            QVERIFY(!dialog->udid_box()->isChecked());  // unticked unless the user ticks it
            // A click without a position goes to the widget's centre, which in a wide check box
            // can lie beyond its text and change nothing.
            if (udid) QTest::mouseClick(dialog->udid_box(), Qt::LeftButton, {}, QPoint(8, dialog->udid_box()->height() / 2));  // on the box
            QTest::mouseClick(dialog->write_button(), Qt::LeftButton);
        });
        run->harness->dialogs().click(QStringLiteral("打开所在文件夹"));
        QTest::mouseClick(app->report_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), 30000);
        const QString folder = QDir(run->harness->home()).filePath(QStringLiteral("downloads/reports"));
        QCOMPARE(QFileInfo(opened).absoluteFilePath(), QFileInfo(folder).absoluteFilePath());
        const QStringList zips = files_in(folder);
        QCOMPARE(zips.size(), 1);
        QVERIFY(QFileInfo(zips[0]).fileName().startsWith(QStringLiteral("quillfern-report-com.example.lab-1.0.0-")));
        QVERIFY(run->harness->dialogs().seen().constLast().message.contains(QDir::toNativeSeparators(zips[0])));

        // Turned into a map so that members can be fetched by name; at() throws for one that is
        // not in the zip.
        const auto listed = test::zip_members(zips[0]);
        const std::map<QString, QByteArray> members(listed.begin(), listed.end());
        QStringList names;
        for (const auto& [name, bytes] : members) {
            names.append(name);
            // Both searches go through the whole zip, since the key or the UDID could also turn up
            // in the logs and not just in the report's own text. On a failure the member's name is
            // printed.
            QVERIFY2(!bytes.contains(kKey.toUtf8()), qPrintable(name));
            if (!udid) QVERIFY2(!bytes.contains(device_udid.toUtf8()), qPrintable(name));
        }
        if (udid) QVERIFY2(members.at(QStringLiteral("report.md")).contains(device_udid.toUtf8()), members.at(QStringLiteral("report.md")).constData());
        names.sort();
        QCOMPARE(names, (QStringList{"console.log", "hilog.txt", "report.json", "report.md", "screenshot.jpeg"}));
        // The line itself is still there, so the key was taken out of it and the line was not
        // simply dropped.
        QVERIFY(members.at(QStringLiteral("console.log")).contains("a line that holds the key"));
        QVERIFY(members.at(QStringLiteral("console.log")).contains("🧾 生成问题报告: 天气"));
        QVERIFY(members.at(QStringLiteral("hilog.txt")).contains("Ability onCreate"));
        // The last job's several lines stay inside its item of report.md's list.
        const QStringList md = QString::fromUtf8(members.at(QStringLiteral("report.md"))).split(u'\n');
        // indexOf() with a pattern needs the whole line to match, hence the .* at the end.
        const qsizetype job_at = md.indexOf(QRegularExpression(QStringLiteral("- 上次安装: .*")));
        QVERIFY(job_at >= 0);
        // The job counts the one device it was run on, so it reads 1 of 1 although two are
        // connected.
        QVERIFY2(md.value(job_at + 1).startsWith(QStringLiteral("  ")) && md.value(job_at + 1).contains(QStringLiteral("1 台设备中 1 台安装成功")),
                 qPrintable(md.mid(job_at, 4).join(u'|')));
        // Walks on to the next list item. The lines between need the two-space indent that keeps
        // them in this item; an empty line would fail as well.
        for (qsizetype i = job_at + 1; i < md.size() && !md[i].startsWith(QStringLiteral("- ")); ++i) {
            QVERIFY2(md[i].startsWith(QStringLiteral("  ")), qPrintable(md[i]));
        }
        const json report = json::parse(members.at(QStringLiteral("report.json")).toStdString());
        // A value that is not a string becomes an empty text, so a wrong type fails as a readable
        // comparison instead of an exception.
        auto text = [](const json& value) { return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString(); };
        QCOMPARE(text(report["app"]["catalogue_version"]), QStringLiteral("1.0.0"));
        QCOMPARE(text(report["app"]["bundle"]), kBundle);
        QCOMPARE(text(report["device"]["key"]), QStringLiteral("dev-a"));
        QCOMPARE(text(report["device"]["installed"]["version_name"]), QStringLiteral("1.0.0"));
        // Without the tick the member is not there at all (operator[] of a const json must not be
        // asked for it).
        if (udid) QCOMPARE(text(report.at("device").at("udid")), device_udid);
        else QVERIFY(!report.at("device").contains("udid"));
        const QString last_job = text(report["last_job"]);
        QVERIFY2(last_job.contains(QStringLiteral("天气 1.0.0")) && last_job.contains(QStringLiteral("1 台设备中 1 台安装成功")), qPrintable(last_job));
        QVERIFY(!text(report["quillfern_version"]).isEmpty());
    }

    // A password in the catalogue's address is never logged: not on a request's line, so not in a
    // report's console.log either.
    void a_password_in_the_address_is_never_logged() {
        // Set up by hand, as start() has no way to pass a changed server address.
        test::SimDevices sim(json{{"devices", {"dev-a"}}});
        test::ScopedEnv hdc("QUILLFERN_HDC", test::SimDevices::hdc().toUtf8());
        AppHarness::Options options;
        const QString password = QStringLiteral("pa55-w0rd");
        // Puts a user name and the password between :// and the host. The plain
        // server_->base_url() is then the form the log line below is expected to show.
        options.server_base_url = server_->base_url().replace(QStringLiteral("://"), QStringLiteral("://tester:%1@").arg(password));
        options.api_key = kKey;
        AppHarness harness(options);
        // A selected version means the catalogue did answer at the address with the password, so
        // the requests were really made.
        harness.wait_for_log(QStringLiteral("📝 Selected version: 1.0.0 (version_id=101)"));
        QVERIFY2(harness.log_text().contains(QStringLiteral("🌐 获取应用列表: %1/api/apps").arg(server_->base_url())), qPrintable(harness.log_text()));
        QString opened;
        harness.app()->open_folder = [&](const QString& folder) { opened = folder; };
        // The first label belongs to the report dialog and the second to the message after it, so
        // they are queued in that order.
        harness.dialogs().click(QStringLiteral("生成报告"));
        harness.dialogs().click(QStringLiteral("打开所在文件夹"));
        QTest::mouseClick(harness.app()->report_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), 30000);
        const QStringList zips = files_in(opened);
        QCOMPARE(zips.size(), 1);
        const auto listed = test::zip_members(zips[0]);
        const std::map<QString, QByteArray> members(listed.begin(), listed.end());
        // Shows that the request's line did reach the report. Without it, finding no password in
        // the zip would say little.
        QVERIFY(members.at(QStringLiteral("console.log")).contains("🌐 获取应用列表"));
        for (const auto& [name, bytes] : members) QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(name));
        QVERIFY(!harness.log_text().contains(password));
    }

    // The UDIDs "设备ID" showed stay out of a later report: another device's, and this device's
    // when it then does not give its UDID again; in any case and with blanks, in the console and
    // in the app's log.
    void the_udids_the_window_showed_stay_out_of_a_report() {
        const QString a = QStringLiteral("A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90");
        const QString b = QStringLiteral("B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF00112233445566778899AABBCCDDEEFF");
        json devices{{"devices", {{{"key", "dev-a"}, {"udid", a.toStdString()}}, {{"key", "dev-b"}, {"udid", b.toStdString()}}}}};
        auto run = start(devices, [](test::SimDevices& sim) {
            sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000000, QStringLiteral("1.0.0"));
            // sim_clock_ms() includes the simulator's clock offset, so the install lies one minute
            // in the device's past even when its clock is moved.
            sim.set_install_time(QStringLiteral("dev-a"), kBundle, test::sim_clock_ms() - 60000);
        });
        ModernDesignInstaller* app = run->app();
        // dev-b comes first so that dev-a is the selected device at the end. The report is then
        // about dev-a, while the window has shown both UDIDs.
        for (const QString& key : {QStringLiteral("dev-b"), QStringLiteral("dev-a")}) {
            app->select_device(key);
            QCOMPARE(app->selected_device(), key);
            app->get_device_udid();
        }
        // The window's own log does show the UDIDs in full; the report is where they must not
        // appear.
        QVERIFY(run->harness->log_text().contains(QStringLiteral("🆔 设备UDID: %1").arg(a)));
        QVERIFY(run->harness->log_text().contains(QStringLiteral("🆔 设备UDID: %1").arg(b)));
        // From now on dev-a does not give its UDID; its app logs both, as it likes.
        devices["devices"][0]["fail"] = {{"udid", "error: failed to get udid"}};
        // SimDevices writes config.json once, in its constructor, so the changed settings have to
        // be written over it here.
        QFile config(QDir(run->sim.state_dir()).filePath(QStringLiteral("config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QByteArray::fromStdString(devices.dump()));
        // Closed before the next simulator call, so that the buffered bytes are in the file when
        // it is read.
        config.close();
        run->sim.start_app(QStringLiteral("dev-a"), kBundle);
        // The line added below carries the running app's real PID, taken from the state after
        // start_app(), so it reads as a line of that app's process.
        const qint32 pid = run->sim.state(QStringLiteral("dev-a"))["running"][kBundle.toStdString()].get<qint32>();
        QString spaced;
        // Puts a blank after every four characters, so B0B1B2B3 becomes "B0B1 B2B3 ".
        for (qsizetype i = 0; i < b.size(); i += 4) spaced += b.mid(i, 4) + u' ';
        // One UDID is in lower case and the other is spaced out, so a search for the exact text
        // shown in the window would miss both. %1 stands twice and fills the process and the
        // thread column with the same number.
        run->sim.append_log_line(QStringLiteral("dev-a"), QStringLiteral("08-05 17:16:12.346 %1 %1 I A00000/com.example.lab/testTag: device %2 peer %3")
                                                              .arg(pid).arg(a.toLower(), spaced));

        QString opened;
        app->open_folder = [&](const QString& folder) { opened = folder; };
        // Leaves the UDID box as it is, since this report has to stay free of UDIDs.
        run->harness->dialogs().handle([](QDialog* d) {
            auto* dialog = qobject_cast<ui::ReportDialog*>(d);
            QVERIFY(dialog);
            QTest::mouseClick(dialog->write_button(), Qt::LeftButton);
        });
        run->harness->dialogs().click(QStringLiteral("打开所在文件夹"));
        QTest::mouseClick(app->report_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), 30000);
        const QStringList zips = files_in(QDir(run->harness->home()).filePath(QStringLiteral("downloads/reports")));
        QCOMPARE(zips.size(), 1);
        const auto listed = test::zip_members(zips[0]);
        QStringList names;
        for (const auto& [name, bytes] : listed) {
            names.append(name);
            // White space is removed and the case lowered before the search, so the two altered
            // forms are found too if they are still there.
            const QString flat = QString::fromUtf8(bytes).remove(QRegularExpression(QStringLiteral("\\s"))).toLower();
            QVERIFY2(!flat.contains(a.toLower()) && !flat.contains(b.toLower()), qPrintable(name));
        }
        QVERIFY(names.contains(QStringLiteral("hilog.txt")));  // dev-a's UDID is known from "设备ID"
        // The closing message must not speak of a missing part (缺少): the report is complete even
        // though dev-a refused to give its UDID this time.
        QVERIFY2(run->harness->dialogs().seen().constLast().message.indexOf(QStringLiteral("缺少")) < 0,
                 qPrintable(run->harness->dialogs().seen().constLast().message));
    }

    // A device that answers nothing: "🧾 问题报告" turns into its own cancel while it waits, and a
    // cancel ends it with nothing written and no dialog.
    void a_report_on_a_hung_device_can_be_cancelled() {
        // These are the calls that get no answer. Listing the devices is not among them, so the
        // window still comes up with dev-a to choose.
        json device{{"key", "dev-a"}, {"hang", {"dump", "param", "udid", "pidof", "hilog", "snapshot", "recv", "rm"}}};
        auto run = start({{"devices", json::array({device})}});
        ModernDesignInstaller* app = run->app();
        // The button's first text is kept, since getting it back is the sign that the cancelled
        // report has ended.
        const QString label = app->report_button->text();
        run->harness->dialogs().handle([](QDialog* d) {
            auto* dialog = qobject_cast<ui::ReportDialog*>(d);
            QVERIFY(dialog);
            QTest::mouseClick(dialog->write_button(), Qt::LeftButton);
        });
        // The number of dialogs so far, so that one shown earlier does not count in the comparison
        // below.
        const int before = run->harness->dialogs().seen().size();
        QTest::mouseClick(app->report_button, Qt::LeftButton);
        QTRY_COMPARE(app->report_button->text(), QStringLiteral("⏹ 取消报告"));
        QVERIFY(app->report_button->isEnabled());
        // Leaves the report time to get stuck in a device call, so the cancel has to break off a
        // wait that is under way.
        QTest::qWait(500);
        QTest::mouseClick(app->report_button, Qt::LeftButton);
        // Three seconds is a short limit on purpose: the cancel may not wait for the device's own
        // time-out.
        QTRY_COMPARE_WITH_TIMEOUT(app->report_button->text(), label, 3000);
        QTRY_VERIFY(run->harness->log_text().contains(QStringLiteral("问题报告已取消")));
        // Gives an unwanted result or error dialog time to come up before the dialogs are counted.
        QTest::qWait(300);
        QCOMPARE(run->harness->dialogs().seen().size(), before + 1);  // the report dialog only
        QVERIFY(files_in(QDir(run->harness->home()).filePath(QStringLiteral("downloads/reports"))).isEmpty());
    }

    // The picture is kept in the screenshots folder and shown scaled to fit; "复制" and "保存…".
    void a_screenshot_is_shown_and_kept() {
        auto run = start({{"devices", {"dev-a"}}});
        ModernDesignInstaller* app = run->app();
        // The button is enabled some time after the window is up, and a click on a disabled button
        // does nothing.
        QTRY_VERIFY(app->screenshot_button->isEnabled());
        QTest::mouseClick(app->screenshot_button, Qt::LeftButton);
        // The pointer is null until there is a picture to show, so it serves as the signal that
        // the screenshot has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(app->screenshot_viewer, 20000);
        ui::ScreenshotViewer* viewer = app->screenshot_viewer;
        // The viewer has to be on screen before its layout is measured and its pixels are read.
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        const QStringList kept = files_in(QDir(run->harness->home()).filePath(QStringLiteral("downloads/screenshots")));
        QCOMPARE(kept.size(), 1);
        // The viewer shows the kept file itself, not a second copy somewhere else.
        QCOMPARE(QFileInfo(viewer->file()).absoluteFilePath(), QFileInfo(kept[0]).absoluteFilePath());
        QVERIFY(QFileInfo(kept[0]).fileName().startsWith(QStringLiteral("screenshot-dev-a-")));
        QCOMPARE(viewer->image().size(), QSize(1260, 2720));
        // Scaled to fit, its proportions kept: the first blue tile of the screen where it belongs.
        const QRect picture = viewer->picture_rect();
        QVERIFY(viewer->rect().contains(picture));
        // Scales the shown width back up to the full height: 126 by 272 gives 126 * 2720 / 272 =
        // 1260. The margin of 20 allows for rounding to whole pixels, as a width of 125 would
        // still give 1250.
        QVERIFY(std::abs(picture.width() * 2720.0 / picture.height() - 1260) < 20);
        const QImage shown = viewer->grab().toImage();
        const double scale = picture.height() / 2720.0;
        // The point (210, 420) of the full picture is moved to where it is shown. At a height of
        // 680 the scale is 0.25, so it lies 52 right of and 105 below the picture's corner.
        const QColor tile = shown.pixelColor(picture.x() + int(210 * scale), picture.y() + int(420 * scale));
        // The differences of the three colour channels are added up and may come to just under 60,
        // as JPEG and scaling both shift colours a little.
        QVERIFY2(std::abs(tile.red() - 0x4C) + std::abs(tile.green() - 0x8B) + std::abs(tile.blue() - 0xF5) < 60, qPrintable(tile.name()));
        // No file left on the device.
        QVERIFY(files_in(run->sim.device_file(QStringLiteral("dev-a"), QStringLiteral("data/local/tmp"))).isEmpty());

        QTest::mouseClick(viewer->copy_button(), Qt::LeftButton);
        // The clipboard gets the picture in full size, not as scaled for the window.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(1260, 2720));
        // The name has a blank and characters outside ASCII, so the save also has to cope with
        // such a path.
        const QString copy = QDir(run->harness->home()).filePath(QStringLiteral("屏幕 副本.jpeg"));
        // Takes the place of the file dialog and answers with the path at once.
        app->save_file_chooser = [&](const QString&) { return copy; };
        QTest::mouseClick(viewer->save_button(), Qt::LeftButton);
        QFile a(kept[0]), b(copy);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The bytes are the same, so saving copies the kept file; encoding the picture a second
        // time would not give that.
        QCOMPARE(b.readAll(), a.readAll());
        QVERIFY(viewer->caption()->text().contains(QStringLiteral("已另存为")));
        viewer->close();
    }

    // A file that holds the parts of a JPEG but no picture (no tables to decode it with): the
    // viewer and "复制" say the picture cannot be shown, not that the clipboard failed.
    void a_picture_that_does_not_decode_says_so() {
        auto run = start({{"devices", {"dev-a"}}});
        const QString file = QDir(run->harness->home()).filePath(QStringLiteral("broken.jpeg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromHex("FFD8"  "FFC0000B08001000100101 1100" "FFDA0008010100003F00" "1234567890ABCDEF" "FFD9").replace(' ', ""));
        // Closed first, so the viewer finds the whole content on disk.
        out.close();
        // The viewer is built directly on the prepared file, because the simulator's own
        // screenshot is a picture that does decode.
        ui::ScreenshotViewer viewer(run->app()->root, run->app()->theme(), file, QStringLiteral("dev-a"), {});
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(viewer.image().isNull());
        QVERIFY2(viewer.caption()->text().contains(QStringLiteral("无法显示截图")), qPrintable(viewer.caption()->text()));
        const int before = run->harness->dialogs().seen().size();
        QTest::mouseClick(viewer.copy_button(), Qt::LeftButton);
        // The copy button has to answer with exactly one message.
        QTRY_COMPARE(run->harness->dialogs().seen().size(), before + 1);
        const QString said = run->harness->dialogs().seen().constLast().message;
        // The reason given is the decoding (图片无法解码), and the word for the clipboard (剪贴板) must not
        // occur, so the user is not sent looking in the wrong place.
        QVERIFY2(said.contains(QStringLiteral("无法复制截图：图片无法解码")) && !said.contains(QStringLiteral("剪贴板")), qPrintable(said));
    }

    void a_refused_screenshot_shows_the_tools_line() {
        const QString refusal = QStringLiteral("error: fileName /data/local/tmp/x.jpeg invalid, realpath nullptr!");
        // The simulator answers the snapshot command with this line, so the same text can be
        // looked for in the dialog.
        auto run = start({{"devices", {"dev-a"}}, {"fail", {{"snapshot", refusal.toStdString()}}}});
        ModernDesignInstaller* app = run->app();
        const int before = run->harness->dialogs().seen().size();
        QTRY_VERIFY(app->screenshot_button->isEnabled());
        QTest::mouseClick(app->screenshot_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(run->harness->dialogs().seen().size(), before + 1, 20000);
        const DialogAnswerer::Seen said = run->harness->dialogs().seen().constLast();
        QCOMPARE(said.title, QStringLiteral("截屏失败"));
        // The tool's line has to arrive unchanged inside the program's message, so the user sees
        // the device's own reason.
        QVERIFY2(said.message.contains(refusal), qPrintable(said.message));
        // A refusal opens no viewer and, as the next check shows, leaves no file in the
        // screenshots folder.
        QVERIFY(!app->screenshot_viewer);
        QVERIFY(files_in(QDir(run->harness->home()).filePath(QStringLiteral("downloads/screenshots"))).isEmpty());
        // The button comes back after a failure, so the user can try again.
        QTRY_VERIFY(app->screenshot_button->isEnabled());
    }
};

// Makes the application object and runs the slots above. The .moc file is included below because a
// class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestAfterInstallUi)
#include "test_after_install_ui.moc"
