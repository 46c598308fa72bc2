// quillfern-cli as a pipeline runs it: the real program against the catalogue server and the
// simulated devices, judged by its exit status and its --json document.
#include "cli_support.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>

#include <map>

using namespace quillfern;
using nlohmann::json;
using test::Run;

namespace {

// Each test starts the program as a child process and compares what comes back: exit status,
// standard output, standard error and the JSON document parsed from it. A test hands the runner an
// argument list, a JSON text describing the simulated devices and at times an environment;
// arguments such as {server} or {downloads} are placeholders in that list. Most behaviour is
// covered by tables, whose rows carry the input beside the expected result, and the remaining
// tests handle cases that need several runs or a second process. All of them share one runner and
// the catalogue servers behind it, so a test that changes the program path or a server's answers
// has to put them back.
const QString kCli = QStringLiteral(QUILLFERN_CLI);

}  // namespace

// Qt Test runs the private slots in the order they are declared, on one object, and takes a slot
// ending in _data as the table for the slot of the same name. A failed QVERIFY or QCOMPARE returns
// from the slot at once, which is why clean-up here sits in scope guards and destructors, not in
// last lines.
class TestCli final : public QObject {
    Q_OBJECT
private:
    // One runner for the whole class. Its program path, its servers' faults and the device folder
    // of its last run outlive a test, so later tests see whatever an earlier one left there.
    test::CliRunner cli_{QStringLiteral(QUILLFERN_CLI)};

private Q_SLOTS:
    // Qt Test calls this before the first test, so every {server} argument below has a catalogue
    // to reach.
    void initTestCase() { cli_.start_catalogue(); }

    // The log lines in the language of LANG (or LANGUAGE), or of the window's setting when it
    // chose one; --help and the JSON document read the same in both.
    void the_language_follows_lang_and_the_setting_data() {
        // Columns must be declared before the first row, and QFETCH in the test must use the same
        // names and types. A row fills them in this order.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("setting");  // the settings file's "language", if any
        QTest::addColumn<bool>("english");
#ifndef Q_OS_WIN  // Windows takes its interface language from its own settings, not from LANG
        QTest::newRow("en_US") << "en_US.UTF-8" << QByteArray() << true;
        // German has no text of its own in this test: the row expects English, whereas "C", which
        // names no language, expects Chinese.
        QTest::newRow("de_DE") << "de_DE.UTF-8" << QByteArray() << true;
        QTest::newRow("zh_CN") << "zh_CN.UTF-8" << QByteArray() << false;
        QTest::newRow("C") << "C" << QByteArray() << false;
#endif
        // Both of these rows set the file against LANG. "C" alone gives Chinese and "en_US.UTF-8"
        // alone gives English, as the rows above expect, so each result here can only come from
        // the setting. They do not depend on LANG being read and therefore run on Windows too.
        QTest::newRow("C, chosen English") << "C" << QByteArray("en") << true;
        QTest::newRow("en_US, chosen Chinese") << "en_US.UTF-8" << QByteArray("zh") << false;
    }
    // Four runs share one environment: a command that logs, --help, a command that fails on its
    // own account and a command line that is refused. The row's flag picks the expected text on
    // standard error; the help text and the JSON key are compared with the same values for every
    // row.
    void the_language_follows_lang_and_the_setting() {
        QFETCH(QString, lang);
        QFETCH(QByteArray, setting);
        QFETCH(bool, english);
        // The folder is used even when the row has no setting. It is then empty, and the settings
        // of whoever runs the tests cannot decide the language.
        QTemporaryDir config;
        if (!setting.isEmpty()) {
            // Opening a file for writing creates the file but not its folder.
            QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Quillfern"))));
            QFile file(config.filePath(QStringLiteral("Quillfern/settings.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file object ends with this block, which flushes and closes it before the program
            // is started to read it.
            file.write("{\"server_base_url\": \"\", \"language\": \"" + setting + "\"}");
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("LANG"), lang);
        // LC_ALL and LC_MESSAGES outrank LANG, and LANGUAGE can override it for messages. An empty
        // value counts as unset, so LANG alone speaks for the environment.
        env.insert(QStringLiteral("LANGUAGE"), QString());
        env.insert(QStringLiteral("LC_ALL"), QString());
        env.insert(QStringLiteral("LC_MESSAGES"), QString());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(config.path()));
        const Run udid = cli_.run({QStringLiteral("--json"), QStringLiteral("udid")}, "{}", env);
        QCOMPARE(udid.exit, 0);
        // The leading "] " is the end of the line's time stamp and the "\n" its end, so the whole
        // message is compared, not just a word of it.
        QVERIFY2(udid.err.contains(english ? QStringLiteral("] 📱 Getting the device UDID...\n") : QStringLiteral("] 📱 获取设备UDID...\n")),
                 qPrintable(udid.err));
        QVERIFY(udid.document.contains("udid"));
        const Run help = cli_.run({QStringLiteral("--help")}, "{}", env);
        QCOMPARE(help.exit, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("Usage: quillfern-cli [options] COMMAND [arguments]\n")));
        // The reasons a command ends, its own and those about the command line alike.
        const Run unknown = cli_.run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("install"), QStringLiteral("99")}, "{}", env);
        QCOMPARE(unknown.exit, 4);
        // Log lines may come before the reason, so only the last line is compared.
        QCOMPARE(unknown.err.trimmed().section(u'\n', -1), english ? QStringLiteral("quillfern-cli: the catalogue has no app with id 99")
                                                                  : QStringLiteral("quillfern-cli: 目录中没有 ID 为 99 的应用"));
        const Run usage = cli_.run({QStringLiteral("apps"), QStringLiteral("--nonsense")}, "{}", env);
        QCOMPARE(usage.exit, 2);
        // Here the whole of standard error is compared: a refused command line must leave its one
        // reason and nothing logged before it.
        QCOMPARE(usage.err.trimmed(), english ? QStringLiteral("quillfern-cli: unknown option: nonsense") : QStringLiteral("quillfern-cli: 未知选项：nonsense"));
    }

    // A command's help says --device may be repeated only where it may.
    void device_repeats_where_the_command_takes_several_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("several");
        QTest::newRow("install") << "install" << true;
        QTest::newRow("watch") << "watch" << true;
        QTest::newRow("udid") << "udid" << false;
        QTest::newRow("logs") << "logs" << false;
        QTest::newRow("faults") << "faults" << false;
        QTest::newRow("report") << "report" << false;
    }
    // Cuts the entry of --device out of the help text and looks for the phrase in that entry
    // alone, since another option's entry may hold the same words.
    void device_repeats_where_the_command_takes_several() {
        QFETCH(QString, command);
        QFETCH(bool, several);
        const Run help = cli_.run({command, QStringLiteral("--help")}, "{}");
        QCOMPARE(help.exit, 0);
        // The first section() takes what follows "  --device KEY", the second cuts at the next
        // line that starts an option. From "  --device KEY  text\n      more\n  --json" this
        // leaves "  text\n      more", so a description wrapped over several lines stays whole.
        const QString line = help.out.section(QStringLiteral("  --device KEY"), 1, 1).section(QStringLiteral("\n  --"), 0, 0);
        // An option missing from the help would leave an empty line, which does not contain the
        // phrase and would pass for every row expecting false.
        QVERIFY2(!line.isEmpty(), qPrintable(help.out));
        QCOMPARE(line.contains(QStringLiteral("may be repeated")), several);
    }

    // What a message tells the user to do is done on the command line: no window's buttons
    // ("点击“刷新”", "【卸载】"), and the hdc server's address checked where it was given.
    void advice_names_the_command_line_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<QByteArray>("settings");  // the settings file, if any
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("said");  // on standard error or in the JSON
        QTest::newRow("an uninstall the device went away from")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "uninstall", "2"} << QByteArray(R"({"drop_during": {"uninstall": 1}})")
            << QByteArray() << 1 << "请重新连接设备（quillfern-cli devices 列出 HDC 看到的设备），再卸载一次。";
        QTest::newRow("an install the device refuses")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2"}
            << QByteArray(R"({"devices": [{"key": "CONFLICT", "fail": {"install": "error: failed to install bundle.\ncode:9568332\nerror: install sign info inconsistent."}}]})")
            << QByteArray() << 1 << "1) 先卸载一次（quillfern-cli uninstall APP_ID";
        // This row and the next fail on the same address and differ in where it came from. The
        // advice must send the user to that place: the option here, the window's settings in the
        // next row.
        QTest::newRow("an hdc server of --hdc-server out of reach")
            << QStringList{"--hdc-server", "127.0.0.1:9999", "devices"} << QByteArray(R"({"connect_fail_ms": 200})") << QByteArray() << 1
            << "请检查 --hdc-server 给出的地址 127.0.0.1:9999 是否正确";
        QTest::newRow("the settings' hdc server out of reach")
            << QStringList{"devices"} << QByteArray(R"({"connect_fail_ms": 200})")
            << QByteArray(R"({"server_base_url": "", "hdc_server": "127.0.0.1:9999", "language": "zh"})") << 1
            << "请检查窗口设置中的“HDC 服务器”地址 127.0.0.1:9999 是否正确（也可以用 --hdc-server 指定另一个）";
        // The environment holds a wrong key for every row, but only this one asks the server that
        // demands a key. Exit status 4 is the one expected for catalogue trouble throughout these
        // tests.
        QTest::newRow("a key the catalogue refuses") << QStringList{"--server", "{keyed}", "apps"} << QByteArray("{}") << QByteArray() << 4
                                                     << "请用环境变量 QUILLFERN_API_KEY 给出有效的 API Key";
    }
    // Looks for the advice in both streams together, since some rows ask for JSON and others do
    // not, and then makes sure that no wording meant for the window appears in either.
    void advice_names_the_command_line() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, devices);
        QFETCH(QByteArray, settings);
        QFETCH(int, exit);
        QFETCH(QString, said);
        QTemporaryDir config;
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUILLFERN_API_KEY"), QStringLiteral("wrong-key"));
        // Only a row with settings points the program at a configuration folder made here.
        if (!settings.isEmpty()) {
            QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Quillfern"))));
            QFile file(config.filePath(QStringLiteral("Quillfern/settings.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
            env.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(config.path()));
        }
        const Run result = cli_.run(args, devices, env);
        // Both streams go into one arg() call. Chained calls would take a "%3" inside the
        // program's own output for a place to fill.
        QVERIFY2(result.exit == exit, qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exit).arg(result.out, result.err)));
        const QString everything = result.out + result.err;
        QVERIFY2(everything.contains(said), qPrintable(everything));
        // The third phrase is the settings advice as the window words it. The row about the
        // settings' hdc server expects "请检查窗口设置中的", which does not contain it because "窗口" stands
        // in between.
        for (const QString& window : {QStringLiteral("点击"), QStringLiteral("【"), QStringLiteral("请检查设置中的")}) {
            QVERIFY2(!everything.contains(window), qPrintable(everything));
        }
    }

    // Only a command that downloads finds (and write-tests) the default download folder beside
    // the program: the others leave it alone.
    void only_a_download_touches_the_download_folder_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("touched");
        // No row passes --download-dir, so the default folder is in play for each of them. The
        // install row shows that the test would notice the folder if it were made.
        QTest::newRow("apps") << QStringList{"--server", "{server}", "apps"} << false;
        QTest::newRow("versions") << QStringList{"--server", "{server}", "versions", "2"} << false;
        QTest::newRow("devices") << QStringList{"devices"} << false;
        QTest::newRow("udid") << QStringList{"udid"} << false;
        QTest::newRow("install") << QStringList{"--server", "{server}", "install", "2"} << true;
    }
    void only_a_download_touches_the_download_folder() {
        QFETCH(QStringList, args);
        QFETCH(bool, touched);
        // A copy of the program, so that the folder beside it is this test's own.
        QTemporaryDir copy;
        // The runner is shared, so the guard on the next line must exist before the first check
        // that can return early. Otherwise later tests would start a copy whose temporary folder
        // is gone.
        cli_.use_program(copy.filePath(QFileInfo(kCli).fileName()));
        const auto restore = qScopeGuard([this] { cli_.use_program(kCli); });
        QVERIFY(QFile::copy(kCli, cli_.program()));
        const Run result = cli_.run(args, "{}");
        // A program that failed early would leave the folder alone as well, so the rows expecting
        // no folder mean something only after a success.
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        const QString downloads = copy.filePath(QStringLiteral("downloads"));
        QCOMPARE(QFileInfo::exists(downloads), touched);
        // The path is made of app id, version id and file name. The row names app 2 without a
        // version, and 201 is the version chosen for it.
        if (touched) QVERIFY(QFileInfo::exists(downloads + QStringLiteral("/2/201/entry-201.hap")));
    }

    // One table for many commands. A check names a place in the JSON document by pointer and then
    // what to expect there: "=" an equal JSON value, "#" a number of elements, "^" a string that
    // starts with the text. "/apps#2" asks for two apps, and "/devices/0/fault/time^20" for a time
    // beginning with 20, which leaves the varying rest open.
    void invocations_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<int>("exit");
        // "/json/pointer=literal", "/pointer#size", "stderr:text", or "no-hdc" (hdc never ran)
        QTest::addColumn<QStringList>("checks");
        // Keys of the devices on which the app must have been started exactly twice, the count a
        // completed install leaves. An empty list checks nothing; it does not claim that no start
        // took place.
        QTest::addColumn<QStringList>("started_twice");
        // An empty description stands for one usable device, whose key is FMR0223C13000649, as the
        // install rows below expect.
        const QByteArray one = "{}";
        const QStringList none;
        QTest::newRow("apps") << QStringList{"--server", "{server}", "--json", "apps"} << one << 0
                              << QStringList{"/apps#2", "/apps/0/name=\"长列表 Many\""} << none;
        // The 45 versions come twenty to a page: two full pages and five on the third, after which
        // there are no more.
        QTest::newRow("one page") << QStringList{"--server", "{server}", "--json", "versions", "1", "--page", "3"} << one << 0
                                  << QStringList{"/versions#5", "/has_more=false", "/page=3", "/total=45"} << none;
        // All three pages joined into one list. The entry at index 44 is the last of the 45, so
        // its id shows that the final page was added and that it came last.
        QTest::newRow("every page") << QStringList{"--server", "{server}", "--json", "versions", "1", "--all"} << one << 0
                                    << QStringList{"/versions#45", "/has_more=false", "/pages=3", "/versions/44/id=145"} << none;
        QTest::newRow("info") << QStringList{"--server", "{server}", "--json", "info", "201"} << one << 0
                              << QStringList{"/version=\"3.0.1\"", "/id=201"} << none;
        // A device in the description is either a bare key or an object with a key and more. One
        // that is not authorized is still listed, marked unusable, and the listing itself
        // succeeds.
        QTest::newRow("devices") << QStringList{"--json", "devices"}
                                 << QByteArray(R"({"devices": ["A", {"key": "B", "state": "Unauthorized"}]})") << 0
                                 << QStringList{"/devices#2", "/devices/1/state=\"Unauthorized\"", "/devices/1/usable=false"} << none;
        QTest::newRow("install on the only device")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2"} << one << 0
            << QStringList{"/version/id=201", "/devices#1", "/devices/0/outcome=\"installed\""} << QStringList{"FMR0223C13000649"};
        // The version and the device both differ from what would come first, 201 and A, so
        // ignoring either argument would show.
        QTest::newRow("a chosen version on a chosen device")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2", "202", "--device", "B"}
            << QByteArray(R"({"devices": ["A", "B"]})") << 0 << QStringList{"/version/id=202", "/devices/0/key=\"B\""} << QStringList{"B"};
        // The app is watched after its start: a crash fails the install, with the fault read from
        // the device's fault log; the watch can be switched off.
        const QByteArray crashing = R"({"crash_on_start": {"com.example.lab": {"seconds": 0.3, "kind": "jscrash"}}})";
        QTest::newRow("install, the app crashes after its start")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2", "--launch-check", "2"} << crashing << 1
            << QStringList{"/devices/0/outcome=\"crashed\"", "/devices/0/launch_check=\"crashed\"", "/devices/0/fault/kind=\"jscrash\"",
                           "/devices/0/fault/reason=\"TypeError\"", "/devices/0/fault/error=\"TypeError\"",
                           "/devices/0/fault/message=\"Cannot read property length of undefined\"",
                           "/devices/0/fault/file^jscrash-com.example.lab-", "/devices/0/fault/time^20", "/devices/0/fault/frames#1"}
            << QStringList{"FMR0223C13000649"};
        // The same watch over an app that stays alive. The outcome is "installed", and
        // launch_check records that the watch took place.
        QTest::newRow("install, the app stays up")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2", "--launch-check", "1"} << one << 0
            << QStringList{"/devices/0/outcome=\"installed\"", "/devices/0/launch_check=\"passed\""} << QStringList{"FMR0223C13000649"};
        // The process ends at once and leaves no fault to read, so the outcome is "not_running"
        // and not "crashed". The command still fails.
        QTest::newRow("install-local, the app is not running")
            << QStringList{"--download-dir", "{downloads}", "--json", "install-local", "{packages}/201", "--launch-check", "1"}
            << QByteArray(R"({"crash_on_start": {"com.example.lab": {"seconds": 0, "kind": "exit"}}})") << 1
            << QStringList{"/devices/0/outcome=\"not_running\"", "/devices/0/error^启动后没有找到应用的进程"} << none;
        // The app crashes here too, but with a watch of 0 seconds nobody looks, and the install
        // counts as a success.
        QTest::newRow("install, no launch check") << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2", "--launch-check", "0"}
                                                  << crashing << 0 << QStringList{"/devices/0/outcome=\"installed\""} << none;
        // 61 is the first whole number past the range. The value is refused while the command line
        // is read, before hdc is run at all.
        QTest::newRow("a launch check too long") << QStringList{"--server", "{server}", "install", "2", "--launch-check", "61"} << one << 2
                                                 << QStringList{"stderr:--launch-check 需要 0 到 60 之间的秒数，而不是“61”", "no-hdc"} << none;
        QTest::newRow("uninstall, the device lost while bm works")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "uninstall", "2"} << QByteArray(R"({"drop_during": {"uninstall": 1}})") << 1
            << QStringList{"/devices/0/outcome=\"failed\"", "/devices/0/error^卸载未完成："} << none;
        // Two lab machines' hdc servers: every device listed with its server; a device of the second
        // reached by its id, through that server.
        const QByteArray two_servers = R"({"servers": {"127.0.0.1:8710": {"devices": ["A1", "A2"]}, "127.0.0.1:8711": {"devices": ["B1", "B2"]}}})";
        // The devices follow the order of the servers on the command line: A1 and A2 take indexes
        // 0 and 1, so B1 is at 2.
        QTest::newRow("the devices of two hdc servers")
            << QStringList{"--hdc-server", "127.0.0.1:8710", "--hdc-server", "127.0.0.1:8711", "--json", "devices"} << two_servers << 0
            << QStringList{"/devices#4", "/devices/2/key=\"B1\"", "/devices/2/server=\"127.0.0.1:8711\"", "/devices/0/server=\"127.0.0.1:8710\""}
            << none;
        // A device of a given server is addressed as key@server, and the result and the count of
        // starts use that full form as well.
        QTest::newRow("a device of the second hdc server")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--hdc-server", "127.0.0.1:8710", "--hdc-server",
                           "127.0.0.1:8711", "--json", "install", "2", "--device", "B1@127.0.0.1:8711"}
            << two_servers << 0 << QStringList{"/devices#1", "/devices/0/key=\"B1@127.0.0.1:8711\"", "/devices/0/outcome=\"installed\""}
            << QStringList{"B1@127.0.0.1:8711"};
        // Keys as hdc lists them: a USB serial holding "@" is one key, not a key on a server; a key
        // hdc would split on its blanks or read as an option is listed with the reason, never used.
        QTest::newRow("a USB serial holding @")
            << QStringList{"--json", "udid", "--device", "lab@7"} << QByteArray(R"({"connect_fail_ms": 100, "devices": [{"key": "lab@7", "udid": "AT-UDID"}, "B"]})")
            << 0 << QStringList{"/device=\"lab@7\"", "/udid=\"AT-UDID\""} << none;
        QTest::newRow("keys hdc would split or take for an option")
            << QStringList{"--json", "devices"} << QByteArray(R"({"devices": ["-t", "lab device 7"]})") << 0
            << QStringList{"/devices#2", "/devices/0/usable=false", "/devices/0/problem^名称以“-”开头", "/devices/1/usable=false",
                           "/devices/1/problem^名称含空白"}
            << none;
        // Listing such a key succeeds, as in the row above, while choosing it ends with status 3,
        // the status these rows expect when no usable device can be had.
        QTest::newRow("a key hdc would split, chosen")
            << QStringList{"udid", "--device", "lab device 7"} << QByteArray(R"({"devices": ["lab device 7", "B"]})") << 3
            << QStringList{"stderr:设备 lab device 7 无法使用：名称含空白"} << none;
        QTest::newRow("a device that was never attached")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "install", "2", "--device", "NOSUCH"} << QByteArray(R"({"devices": ["A", "B"]})") << 3
            << QStringList{"stderr:没有连接设备 NOSUCH（hdc 列出：A, B）"} << none;
        // Having to choose between devices is a matter of the command line and ends with 2, unlike
        // a named device that is absent, which ends with 3. The message lists the keys to choose
        // from.
        QTest::newRow("two devices, no choice")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2"} << QByteArray(R"({"devices": ["A", "B"]})") << 2
            << QStringList{"stderr:已连接 2 台设备（A, B）"} << none;
        QTest::newRow("every device, one refuses the signature")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2", "--all-devices"}
            << QByteArray(R"({"devices": ["A", {"key": "CONFLICT", "fail": {"install": "error: failed to install bundle.\ncode:9568332\nerror: install sign info inconsistent."}}, "127.0.0.1:5555"]})")
            << 1
            << QStringList{"/devices#3", "/devices/0/outcome=\"installed\"", "/devices/1/outcome=\"installed\"", "/devices/2/outcome=\"failed\"",
                           "/devices/2/step=\"安装应用\"", "/devices/2/error^安装失败：签名不一致。"}
            << QStringList{"A", "127.0.0.1:5555"};
        // Packages from this computer: the catalogue's own files, as a developer would pass them.
        QTest::newRow("install-local a HAP and an HSP")
            << QStringList{"--download-dir", "{downloads}", "--json", "install-local", "{packages}/201/entry-201.hap", "{packages}/201/lib-201.hsp"}
            << one << 0
            << QStringList{"/bundle/name=\"com.example.lab\"", "/bundle/files#2", "/bundle/files/0/type=\"shared\"", "/devices#1",
                           "/devices/0/outcome=\"installed\""}
            << QStringList{"FMR0223C13000649"};
        // A folder stands for the packages in it: two files from 202, installed on both devices.
        QTest::newRow("install-local a folder on every device")
            << QStringList{"--download-dir", "{downloads}", "--json", "install-local", "{packages}/202", "--all-devices"}
            << QByteArray(R"({"devices": ["A", "B"]})") << 0
            << QStringList{"/bundle/version=\"1.0.0\"", "/bundle/files#2", "/devices#2", "/devices/1/outcome=\"installed\""}
            << QStringList{"A", "B"};
        // The packages are examined before any device is asked for, so a set that cannot belong
        // together costs no hdc call. With --json the reason is in the document.
        QTest::newRow("install-local, two entry HAPs")
            << QStringList{"--json", "install-local", "{packages}/201/entry-201.hap", "{packages}/202/entry-202.hap"} << one << 2
            << QStringList{"/error^入口 HAP 不止一个：entry-201.hap 和 entry-202.hap", "no-hdc"} << none;
        // One file that is no package refuses the whole set, even though the first one is a proper
        // HAP. Without --json the reason is read from standard error.
        QTest::newRow("install-local, not a package")
            << QStringList{"install-local", "{packages}/201/entry-201.hap", "{packages}/../catalogue.json"} << one << 2
            << QStringList{"stderr:catalogue.json 不是 HAP/HSP 安装包", "no-hdc"} << none;
#ifndef Q_OS_WIN
        QTest::newRow("install-local, a double quote in the path")
            << QStringList{"install-local", "{packages}/201/lib-201.hsp", "{packages}/say \"hi\"/entry.hap"} << one << 2
            << QStringList{"stderr:entry.hap 的路径中有双引号（\"），hdc 无法传送这样的文件", "no-hdc"} << none;
#endif
        QTest::newRow("unknown app") << QStringList{"--server", "{server}", "--json", "install", "99"} << one << 4
                                     << QStringList{"/error=\"目录中没有 ID 为 99 的应用\""} << none;
        // Nothing is expected to listen on this port. The wording after the colon depends on the
        // system, so only the beginning is compared.
        QTest::newRow("catalogue down") << QStringList{"--server", "http://127.0.0.1:9", "--json", "apps"} << one << 4
                                        << QStringList{"/error^无法连接到服务器: "} << none;
        QTest::newRow("no device") << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "install", "2"} << QByteArray(R"({"devices": []})") << 3
                                   << QStringList{"stderr:没有可用的设备"} << none;
        // The device is attached but cannot be used, so the status is the same as with no device,
        // while the message names it.
        QTest::newRow("only an unauthorized device") << QStringList{"udid"} << QByteArray(R"({"unauthorized": true})") << 3
                                                     << QStringList{"stderr:设备 FMR0223C13000649 尚未授权。"} << none;
        QTest::newRow("bad option") << QStringList{"apps", "--nonsense"} << one << 2 << QStringList{"stderr:未知选项：nonsense"}
                                    << none;
        // --page is an option the program knows, for versions. The message must say that it does
        // not belong to apps and not call it unknown.
        QTest::newRow("option of another command") << QStringList{"apps", "--page", "2"} << one << 2
                                                   << QStringList{"stderr:--page 不适用于 apps"} << none;
    }
    // Goes through a row in order: the exit status first, since a wrong one explains most later
    // failures, then each check, then the starts on the devices, and last the form of the log
    // lines.
    void invocations() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, devices);
        QFETCH(int, exit);
        QFETCH(QStringList, checks);
        QFETCH(QStringList, started_twice);
        const Run result = cli_.run(args, devices);
        QVERIFY2(result.exit == exit, qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exit).arg(result.out, result.err)));
        for (const QString& check : checks) {
            if (check == u"no-hdc") {
                // The simulated hdc records its calls in this file, so its absence shows that hdc
                // was not run.
                QVERIFY(!QFile::exists(cli_.last_home_devices() + QStringLiteral("/log.jsonl")));
                continue;
            }
            if (check.startsWith(u"stderr:")) {
                // The reason is the last line, after whatever was logged before it.
                const QString reason = result.err.trimmed().section(u'\n', -1);
                // "stderr:" has seven characters, so mid(7) is the expected text. It is searched
                // for within the line because a reason may go on after it.
                QVERIFY2(reason.startsWith(QStringLiteral("quillfern-cli: ")) && reason.contains(check.mid(7)), qPrintable(result.err));
                continue;
            }
            // Output that is not JSON leaves a discarded value, on which the lookups below would
            // make no sense.
            QVERIFY2(!result.document.is_discarded(), qPrintable(result.out));
            const qsizetype at = check.indexOf(QRegularExpression(QStringLiteral("[=#^]")));
            const json::json_pointer pointer(check.left(at).toStdString());
            // at() throws when the place does not exist. Asking first turns that into a failure
            // that shows the check and the output.
            QVERIFY2(result.document.contains(pointer), qPrintable(check + u'\n' + result.out));
            const json& value = result.document.at(pointer);
            const QString expected = check.mid(at + 1);
            // The last case parses the expected literal and writes it out again before comparing,
            // so both sides have the same spacing and escapes. Strings in the table therefore need
            // their quotes: 201 is a number and "B" a string.
            if (check[at] == u'#') QCOMPARE(value.size(), expected.toULongLong());
            else if (check[at] == u'^') QVERIFY2(QString::fromStdString(value.get<std::string>()).startsWith(expected), value.dump().c_str());
            else QCOMPARE(QString::fromStdString(value.dump()), QString::fromStdString(json::parse(expected.toStdString()).dump()));
        }
        for (const QString& key : started_twice) QCOMPARE(cli_.starts_on(key, "com.example.lab"), 2);
        // Log lines go to standard error with their time stamps; standard output holds the result.
        if (exit == 0 && args.contains(QStringLiteral("install"))) {
            QVERIFY(result.err.contains(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] 🚀 开始"), QRegularExpression::MultilineOption)));
        }
    }

#ifndef Q_OS_WIN  // no Windows path holds a double quote
    // A download folder hdc cannot send from ends the job before any device command: the
    // device keeps the version it holds, and the reason names the folder.
    void a_download_folder_hdc_cannot_take_costs_the_device_nothing() {
        // Gives the device a version to keep. Without it the last check of this test would have
        // nothing to find.
        const Run first = cli_.run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"),
                                    QStringLiteral("{downloads}"), QStringLiteral("install"), QStringLiteral("2"), QStringLiteral("--device"),
                                    QStringLiteral("FMR0223C13000649")},
                                   "{}");
        QVERIFY2(first.exit == 0, qPrintable(first.err));
        // run_again() and not run(): the later calls must meet the device as the first one left
        // it.
        const Run quoted = cli_.run_again({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"),
                                           QStringLiteral("{downloads}/dl\"q"), QStringLiteral("install"), QStringLiteral("2"),
                                           QStringLiteral("--device"), QStringLiteral("FMR0223C13000649")},
                                          "{}");
        QVERIFY2(quoted.exit == 1, qPrintable(QStringLiteral("exit %1\n%2").arg(quoted.exit).arg(quoted.err)));
        // Takes everything after the last program prefix, so a reason that runs over several lines
        // stays whole.
        const QString reason = quoted.err.trimmed().section(QStringLiteral("quillfern-cli: "), -1);
        QVERIFY2(reason.contains(QStringLiteral("路径中有双引号（\"）")) && reason.contains(QStringLiteral("dl\"q")), qPrintable(quoted.err.right(800)));
        // Each hdc command is logged behind this mark. Listing the devices is the one command
        // allowed, as it changes nothing on them.
        for (const QString& ran : quoted.err.split(u'\n').filter(QStringLiteral("⚡ 执行: "))) QVERIFY2(ran.endsWith(QStringLiteral("list targets -v")), qPrintable(ran));
        // Asks the device itself, through a command of its own, whether the app is still there.
        const Run installed = cli_.run_again({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--json"), QStringLiteral("installed"), QStringLiteral("2")}, "{}");
        QCOMPARE(installed.exit, 0);
        QVERIFY2(installed.document["devices"][0]["state"] == "installed", qPrintable(installed.out));
    }

    // hdc writes its working folder into every transfer's command line: the program's own
    // working folder, wherever it was started, never reaches it.
    void a_working_folder_holding_a_double_quote_installs() {
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("c\"wd"));
        QVERIFY(QDir().mkpath(folder));
        QProcess process;
        // The working folder must be set before the program starts, so this test builds the
        // process itself and uses the runner's two halves, start() and finish(), in place of
        // run().
        process.setWorkingDirectory(folder);
        cli_.start(process, {QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
                             QStringLiteral("install"), QStringLiteral("2")},
                   "{}");
        const Run result = test::CliRunner::finish(process);
        QVERIFY2(result.exit == 0, qPrintable(result.err.right(800)));
        QCOMPARE(cli_.starts_on(QStringLiteral("FMR0223C13000649"), "com.example.lab"), 2);
    }
#endif

    // A device lost during the check: its line says the one reason, whole (no empty part after it).
    void a_check_that_could_not_tell_says_why() {
        // Device B goes away at pidof, the command the check uses to look for the app's process.
        // The install is done by then, so the outcome is neither a crash nor a failure but
        // unknown. A stays healthy beside it.
        const Run result = cli_.run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
                                     QStringLiteral("install"), QStringLiteral("2"), QStringLiteral("--all-devices"), QStringLiteral("--launch-check"),
                                     QStringLiteral("2")},
                                    R"({"devices": ["A", {"key": "B", "drop_during": {"pidof": 1}}]})");
        // Without --json the result has a line per device that begins with its key. The blank
        // after B keeps out lines that merely start with that letter.
        const QStringList lines = result.out.split(u'\n').filter(QRegularExpression(QStringLiteral("^B\\s")));
        QVERIFY2(lines.size() == 1, qPrintable(result.out));
        // endsWith() on the trimmed line shows that nothing follows the reason, not even a stray
        // separator.
        QVERIFY2(lines[0].contains(QStringLiteral("unknown")) && lines[0].trimmed().endsWith(QStringLiteral("与设备的连接可能已中断。")), qPrintable(lines[0]));
    }

    // The key comes from QUILLFERN_API_KEY and never shows, not even when the server refuses it.
    // Three devices, one whose app crashes: the crash is counted apart from the installs, and
    // the devices are watched at the same time (three devices cost one check, not three).
    void three_devices_are_watched_at_once() {
        const Run result = cli_.run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
                                     QStringLiteral("--json"), QStringLiteral("install"), QStringLiteral("2"), QStringLiteral("--all-devices"),
                                     QStringLiteral("--launch-check"), QStringLiteral("2")},
                                    R"({"devices": ["A", "B", {"key": "C", "crash_on_start": {"com.example.lab": {"seconds": 0.3, "kind": "cppcrash"}}}]})");
        QVERIFY2(result.exit == 1, qPrintable(result.err));
        // The whole object is compared, so the zeros count too: the crash must not be added to
        // "failed" as well. The five numbers sum to the three devices.
        QVERIFY2(result.document["summary"] == json::parse(R"({"installed":2,"crashed":1,"not_running":0,"failed":0,"unknown":0})"),
                 result.out.toUtf8().constData());
        // dump() writes a string with its quotes, hence the quotes inside the expected text.
        QCOMPARE(QString::fromStdString(result.document["devices"][2]["fault"]["error"].dump()), QStringLiteral("\"SIGSEGV(SEGV_MAPERR)\""));
        QVERIFY2(result.err.contains(QStringLiteral("📊 应用版本 3.0.1：3 台设备中 2 台安装成功，1 台启动后崩溃")), qPrintable(result.err.section(QStringLiteral("📊"), -1).left(400)));
        // Each device's looks at its app (the first one rides on the second start): the healthy
        // ones' spans overlap.
        QFile log(cli_.last_home_devices() + QStringLiteral("/log.jsonl"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // For each device, the time of its first look and of its last one.
        std::map<std::string, std::pair<qint64, qint64>> looks;
        for (const QByteArray& line : log.readAll().split('\n')) {
            // Parsing without exceptions yields a discarded value for a piece that is not JSON,
            // such as the empty one after the final line break. It is no object, so the next line
            // skips it.
            const json r = json::parse(line.toStdString(), nullptr, false);
            if (!r.is_object() || !QString::fromStdString(r.value("device_command", "")).contains(QStringLiteral("pidof com.example.lab ||"))) continue;
            // try_emplace() inserts only for a device not yet seen, with both times equal, and the
            // line after it moves the second one on. Looks at 100, 700 and 1300 ms end as 100 and
            // 1300. This relies on the log being in order of time.
            auto [it, fresh] = looks.try_emplace(r["device"].get<std::string>(), r["started_ms"].get<qint64>(), r["started_ms"].get<qint64>());
            it->second.second = r["started_ms"].get<qint64>();
        }
        // The size is compared with a size_t because QCOMPARE wants the same type on both sides.
        QCOMPARE(looks.size(), size_t(3));
        // Two spans overlap when each begins before the other ends. One check after the other, say
        // A from 0 to 2000 and B from 2100 to 4100, would fail the second half. C is left out
        // because its watch ends early with the crash.
        QVERIFY(looks["A"].first < looks["B"].second && looks["B"].first < looks["A"].second);
    }

    // Runs the same arguments with the right key and with a wrong one. The success shows that the
    // key reached the server, and the refusal that the server really checks it; then both outputs
    // are searched for both keys.
    void the_key_is_sent_and_never_shown() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUILLFERN_API_KEY"), QStringLiteral("s3cret-key"));
        // The key is not among the arguments, so the environment is the only way it can reach the
        // program.
        const QStringList args{QStringLiteral("--server"), cli_.keyed_server().base_url(), QStringLiteral("--json"), QStringLiteral("apps")};
        Run good = cli_.run(args, "{}", env);
        QCOMPARE(good.exit, 0);
        env.insert(QStringLiteral("QUILLFERN_API_KEY"), QStringLiteral("wrong-key-7"));
        Run bad = cli_.run(args, "{}", env);
        QCOMPARE(bad.exit, 4);
        QVERIFY2(bad.err.contains(QStringLiteral("认证失败")), qPrintable(bad.err));
        // Two different keys are used so that the search can find either, including the wrong one
        // repeated in the message about the refusal.
        for (const Run& r : {good, bad}) {
            QVERIFY(!r.out.contains(QStringLiteral("s3cret-key")) && !r.err.contains(QStringLiteral("s3cret-key")));
            QVERIFY(!r.out.contains(QStringLiteral("wrong-key-7")) && !r.err.contains(QStringLiteral("wrong-key-7")));
        }
    }

    // One job at a time on a download folder, whichever program runs it: also when the holder's
    // name is not its program's (the window writes "Quillfern") and no system lock is taken. A
    // living process of another program (a PID used again after a reboot) holds nothing.
    void a_job_already_running_on_the_folder_is_refused_data() {
        QTest::addColumn<QString>("holder");  // "qt": this test with a QLockFile; "cli": a running quillfern-cli; "other": `sleep` (`ping` on Windows)
        QTest::addColumn<bool>("refused");
        QTest::newRow("QLockFile") << "qt" << true;
        QTest::newRow("a running quillfern-cli under the window's name, no system lock") << "cli" << true;
        QTest::newRow("a living process of another program") << "other" << false;
    }
    // Sets up a holder of the folder, then runs an ordinary install into it. The holder has to
    // stay alive until that run is over, because whether the lock counts depends on its process.
    void a_job_already_running_on_the_folder_is_refused() {
        QFETCH(QString, holder);
        QFETCH(bool, refused);
        QTemporaryDir downloads;
        const QString path = downloads.filePath(QStringLiteral(".quillfern-job.lock"));
        // Creating the object takes no lock. Only the QLockFile row does so, further down.
        QLockFile held(path);
        QProcess other;
        // Runs on each way out, failed checks included. It ends the holder, which would otherwise
        // wait on or sleep, and resets the keyed server, whose stalled app list would hold up
        // later tests.
        const auto end_holder = qScopeGuard([&] {
            if (other.state() != QProcess::NotRunning) {
                other.kill();
                other.waitForFinished(10000);
            }
            cli_.keyed_server().reset();
        });
        if (holder == u"qt") {
            // Zero means not waiting: the folder is new, so the lock must be free. It is held
            // until this function returns, and so throughout the run below.
            QVERIFY(held.tryLock(0));
        } else {
            if (holder == u"cli") {
                // Waits on an app list that never comes.
                cli_.keyed_server().fault(QStringLiteral("path=/api/apps&stall=head"));
                cli_.start(other, {QStringLiteral("--server"), cli_.keyed_server().base_url(), QStringLiteral("apps")}, "{}");
            } else {
#ifdef Q_OS_WIN
                other.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("60"), QStringLiteral("127.0.0.1")});
#else
                other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
#endif
            }
            // A process has no id until it has started, and that id goes into the file below.
            QVERIFY(other.waitForStarted(10000));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The three lines are those of a QLockFile: process id, program name, host name. In
            // both rows the name contradicts the process, "Quillfern" for a running quillfern-cli
            // and "quillfern-cli" for sleep or ping, so the name alone cannot give the right
            // answer. The host must be this one, since a process id says nothing about another
            // machine.
            file.write(QByteArray::number(other.processId()) + (holder == u"cli" ? "\nQuillfern\n" : "\nquillfern-cli\n") +
                       QSysInfo::machineHostName().toUtf8() + '\n');
        }
        const Run result = cli_.run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), downloads.path(),
                                QStringLiteral("install"), QStringLiteral("2")},
                               "{}");
        // A file left behind by a process of another kind must not only be passed over: the
        // install goes through to its end, with the usual two starts.
        if (!refused) {
            QVERIFY2(result.exit == 0, qPrintable(result.err));
            QCOMPARE(cli_.starts_on(QStringLiteral("FMR0223C13000649"), "com.example.lab"), 2);
            return;
        }
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("另一个安装任务（其他窗口或命令行）正在使用下载目录")), qPrintable(result.err));
        // The refusal names the file to delete when no job runs after all.
        QVERIFY2(result.err.trimmed().section(u'\n', -1).contains(QDir::toNativeSeparators(path)), qPrintable(result.err));
        // The refusal must come before the device is touched. Any number up to zero counts as no
        // start.
        QVERIFY(cli_.starts_on(QStringLiteral("FMR0223C13000649"), "com.example.lab") <= 0);
    }

    // Through a pipe `apps --json` writes the answer as it came, where the usual parse would
    // take it: one nested deeper than that anywhere is refused on both ways alike.
    void apps_json_refuses_on_a_pipe_what_the_usual_parse_refuses() {
        // Set before the fault, so that the shared catalogue answers as usual again even when a
        // check below fails.
        const auto restore = qScopeGuard([this] { cli_.server().reset(); });
        // Seventy arrays within the outer object make 71 levels, past the limit of 64 that the
        // message names. They sit in a field beside "apps", which is well formed itself, so a
        // reader looking only at the apps would find nothing wrong.
        const QByteArray body = "{\"apps\":[{\"id\":1}],\"x\":" + QByteArray(70, '[') + QByteArray(70, ']') + "}";
        // The body travels inside a query string. Percent-encoding keeps its quotes, braces and
        // brackets from being read as part of the query.
        cli_.server().fault(QStringLiteral("path=/api/apps&method=GET&status=200&content_type=application/json&body=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(body))));
        const Run result = cli_.run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--json"), QStringLiteral("apps")}, "{}");
        QVERIFY2(result.exit == 4, qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exit).arg(result.out, result.err)));
        // The document must hold the error and no apps: nothing of the answer may have been
        // written out before it was refused.
        QVERIFY2(!result.document.contains("apps") && QString::fromStdString(result.document.value("error", "")).contains(QStringLiteral("嵌套超过 64 层")),
                 qPrintable(result.out));
    }


    void the_program_needs_no_gui_libraries() {
#ifdef Q_OS_WIN
        QSKIP("readelf reads Linux programs; scripts/package-windows lists the Windows program's imports");
#endif
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), kCli});
        // Also false when readelf cannot be started, so a machine without it fails here and does
        // not pass unchecked.
        QVERIFY(readelf.waitForFinished(10000));
        const QString needed = QString::fromUtf8(readelf.readAllStandardOutput());
        // Shows that readelf did list the libraries. Empty output would satisfy the two checks
        // that follow.
        QVERIFY2(needed.contains(QStringLiteral("libQt6Core")), qPrintable(needed));
        // readelf -d lists the libraries the program itself asks for, not those that its libraries
        // need in turn.
        QVERIFY(!needed.contains(QStringLiteral("libQt6Gui")));
        QVERIFY(!needed.contains(QStringLiteral("libQt6Widgets")));
    }
};

// The guiless main creates a QCoreApplication, enough for processes and the network, so the tests
// run without a display. The include below it brings in the code moc generates for a Q_OBJECT
// class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
