// quillfern-cli as a pipeline runs it: the real program against the catalogue server and the
// simulated devices, judged by its exit status and its --json document.
#include "core_support.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QSysInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtTest/QTest>


using namespace quillfern;
using nlohmann::json;

namespace {

const QString kCli = QStringLiteral(QUILLFERN_CLI);
const QString kSignature = QStringLiteral("lab-cert");

struct Run {
    int exit = -1;
    json document;
    QString out;
    QString err;
};

}  // namespace

class TestCli final : public QObject {
    Q_OBJECT
private:
    test::CatalogueData data_;
    std::unique_ptr<test::CatalogueServer> server_;
    std::unique_ptr<test::CatalogueServer> keyed_server_;

    // Starts the program with a private home, the simulated devices of `devices` and --hdc. With
    // `again`, in the home of the run before, whose settings and devices' state it finds as left.
    void start(QProcess& process, QStringList args, const QByteArray& devices, const QProcessEnvironment& extra = {}, bool again = false) {
        QTemporaryDir fresh;
        fresh.setAutoRemove(false);
        const QDir home(again ? homes_.back() : fresh.path());
        if (again) fresh.remove();
        QDir().mkpath(home.filePath(QStringLiteral("devices")));
        QFile config(home.filePath(QStringLiteral("devices/config.json")));
        config.open(QIODevice::WriteOnly);
        config.write(devices);
        config.close();
        args.replaceInStrings(QStringLiteral("{server}"), server_->base_url());
        args.replaceInStrings(QStringLiteral("{keyed}"), keyed_server_->base_url());
        args.replaceInStrings(QStringLiteral("{downloads}"), home.filePath(QStringLiteral("downloads")));
        args.replaceInStrings(QStringLiteral("{packages}"), data_.path() + QStringLiteral("/packages"));
        args.prepend(test::tool_path(QStringLiteral("hdc-sim")));
        args.prepend(QStringLiteral("--hdc"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        for (const auto& [name, value] : test::PrivateFolders::variables(home.path())) env.insert(QString::fromLatin1(name), value);
        env.insert(QStringLiteral("HDC_SIM_STATE"), home.filePath(QStringLiteral("devices")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        env.remove(QStringLiteral("QUILLFERN_API_KEY"));
        // The program's own texts, whatever the machine's language; a test that wants another says so.
        // (Windows reads no variable for it: scripts/test-windows gives Wine a Chinese interface.)
#ifndef Q_OS_WIN
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
#endif
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.start(program_, args);
        last_home_devices_ = home.filePath(QStringLiteral("devices"));
        if (!again) homes_.push_back(home.path());
    }
    static Run finish(QProcess& process) {
        Run result;
        if (!process.waitForFinished(120000)) return result;
        result.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err += QString::fromUtf8(process.readAllStandardError());
        result.document = json::parse(result.out.toStdString(), nullptr, false);
        return result;
    }
    Run run(const QStringList& args, const QByteArray& devices, const QProcessEnvironment& extra = {}) {
        QProcess process;
        start(process, args, devices, extra);
        return finish(process);
    }
    // The next command in the home of the one before.
    Run run_again(const QStringList& args, const QByteArray& devices) {
        QProcess process;
        start(process, args, devices, {}, true);
        return finish(process);
    }
    // Starts a command, sends Ctrl+C once its log says `reached` (and a moment more) and returns
    // how it ended, its log included; nothing where a child cannot be sent Ctrl+C (Windows).
    std::optional<Run> interrupt(QProcess& process, const QString& reached) {
        process.waitForStarted(10000);
        QString err;
        QDeadlineTimer deadline(30000);
        while (!err.contains(reached) && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            err += QString::fromUtf8(process.readAllStandardError());
        }
        if (!err.contains(reached)) return Run{-1, {}, {}, err};
        QTest::qWait(300);  // into the step: the request sent, the child started
        if (!test::interrupt(process.processId())) return std::nullopt;
        Run result = finish(process);
        result.err = err + result.err;
        return result;
    }
    int starts_on(const QString& key, const char* bundle) const {
        QFile f(test::sim_device_folder(last_home_devices_, key) + QStringLiteral("/state.json"));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const json state = json::parse(f.readAll().toStdString(), nullptr, false);
        return state["installed"].contains(bundle) ? state["installed"][bundle].value("starts", 0) : 0;
    }
    QString last_home_devices_;
    std::vector<QString> homes_;
    QString program_ = kCli;

private Q_SLOTS:
    void initTestCase() {
        test::CatalogueData& data = data_;
        data.add_app(1, QStringLiteral("长列表 Many"), 45);
        json& app = data.add_app(2, QStringLiteral("实验室 Lab"));
        app["bundle_name"] = "com.example.lab";
        for (int v = 1; v <= 2; ++v) data.add_installable_version(app, 200 + v, QStringLiteral("3.0.%1").arg(v), {4096, kSignature});
        data.save();
#ifndef Q_OS_WIN
        // A package under a folder whose name holds double quotes, where hdc would split it (no
        // Windows file system allows such a name).
        QVERIFY(QDir().mkpath(data.path() + QStringLiteral("/packages/say \"hi\"")));
        QVERIFY(QFile::copy(data.path() + QStringLiteral("/packages/201/entry-201.hap"), data.path() + QStringLiteral("/packages/say \"hi\"/entry.hap")));
#endif
        server_ = std::make_unique<test::CatalogueServer>(data.path());
        keyed_server_ = std::make_unique<test::CatalogueServer>(data.path(), QStringLiteral("s3cret-key"));
        QVERIFY(server_->running() && keyed_server_->running());
    }
    void cleanupTestCase() {
        for (const QString& home : homes_) QDir(home).removeRecursively();
    }

    // The log lines in the language of LANG (or LANGUAGE), or of the window's setting when it
    // chose one; --help and the JSON document read the same in both.
    void the_language_follows_lang_and_the_setting_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("setting");  // the settings file's "language", if any
        QTest::addColumn<bool>("english");
#ifndef Q_OS_WIN  // Windows takes its interface language from its own settings, not from LANG
        QTest::newRow("en_US") << "en_US.UTF-8" << QByteArray() << true;
        QTest::newRow("de_DE") << "de_DE.UTF-8" << QByteArray() << true;
        QTest::newRow("zh_CN") << "zh_CN.UTF-8" << QByteArray() << false;
        QTest::newRow("C") << "C" << QByteArray() << false;
#endif
        QTest::newRow("C, chosen English") << "C" << QByteArray("en") << true;
        QTest::newRow("en_US, chosen Chinese") << "en_US.UTF-8" << QByteArray("zh") << false;
    }
    void the_language_follows_lang_and_the_setting() {
        QFETCH(QString, lang);
        QFETCH(QByteArray, setting);
        QFETCH(bool, english);
        QTemporaryDir config;
        if (!setting.isEmpty()) {
            QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Quillfern"))));
            QFile file(config.filePath(QStringLiteral("Quillfern/settings.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"server_base_url\": \"\", \"language\": \"" + setting + "\"}");
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("LANGUAGE"), QString());
        env.insert(QStringLiteral("LC_ALL"), QString());
        env.insert(QStringLiteral("LC_MESSAGES"), QString());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(config.path()));
        const Run udid = run({QStringLiteral("--json"), QStringLiteral("udid")}, "{}", env);
        QCOMPARE(udid.exit, 0);
        QVERIFY2(udid.err.contains(english ? QStringLiteral("] 📱 Getting the device UDID...\n") : QStringLiteral("] 📱 获取设备UDID...\n")),
                 qPrintable(udid.err));
        QVERIFY(udid.document.contains("udid"));
        const Run help = run({QStringLiteral("--help")}, "{}", env);
        QCOMPARE(help.exit, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("Usage: quillfern-cli [options] COMMAND [arguments]\n")));
        // The reasons a command ends, its own and those about the command line alike.
        const Run unknown = run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("install"), QStringLiteral("99")}, "{}", env);
        QCOMPARE(unknown.exit, 4);
        QCOMPARE(unknown.err.trimmed().section(u'\n', -1), english ? QStringLiteral("quillfern-cli: the catalogue has no app with id 99")
                                                                  : QStringLiteral("quillfern-cli: 目录中没有 ID 为 99 的应用"));
        const Run usage = run({QStringLiteral("apps"), QStringLiteral("--nonsense")}, "{}", env);
        QCOMPARE(usage.exit, 2);
        QCOMPARE(usage.err.trimmed(), english ? QStringLiteral("quillfern-cli: unknown option: nonsense") : QStringLiteral("quillfern-cli: 未知选项：nonsense"));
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
            << QStringList{"--server", "{server}", "--json", "uninstall", "2"} << QByteArray(R"({"drop_during": {"uninstall": 1}})")
            << QByteArray() << 1 << "请重新连接设备（quillfern-cli devices 列出 HDC 看到的设备），再卸载一次。";
        QTest::newRow("an install the device refuses")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2"}
            << QByteArray(R"({"devices": [{"key": "CONFLICT", "fail": {"install": "error: failed to install bundle.\ncode:9568332\nerror: install sign info inconsistent."}}]})")
            << QByteArray() << 1 << "1) 先卸载一次（quillfern-cli uninstall APP_ID";
        QTest::newRow("an hdc server of --hdc-server out of reach")
            << QStringList{"--hdc-server", "127.0.0.1:9999", "devices"} << QByteArray(R"({"connect_fail_ms": 200})") << QByteArray() << 1
            << "请检查 --hdc-server 给出的地址 127.0.0.1:9999 是否正确";
        QTest::newRow("the settings' hdc server out of reach")
            << QStringList{"devices"} << QByteArray(R"({"connect_fail_ms": 200})")
            << QByteArray(R"({"server_base_url": "", "hdc_server": "127.0.0.1:9999"})") << 1
            << "请检查窗口设置中的“HDC 服务器”地址 127.0.0.1:9999 是否正确（也可以用 --hdc-server 指定另一个）";
        QTest::newRow("a key the catalogue refuses") << QStringList{"--server", "{keyed}", "apps"} << QByteArray("{}") << QByteArray() << 4
                                                     << "请用环境变量 QUILLFERN_API_KEY 给出有效的 API Key";
    }
    void advice_names_the_command_line() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, devices);
        QFETCH(QByteArray, settings);
        QFETCH(int, exit);
        QFETCH(QString, said);
        QTemporaryDir config;
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUILLFERN_API_KEY"), QStringLiteral("wrong-key"));
        if (!settings.isEmpty()) {
            QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Quillfern"))));
            QFile file(config.filePath(QStringLiteral("Quillfern/settings.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
            env.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(config.path()));
        }
        const Run result = run(args, devices, env);
        QVERIFY2(result.exit == exit, qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exit).arg(result.out, result.err)));
        const QString everything = result.out + result.err;
        QVERIFY2(everything.contains(said), qPrintable(everything));
        for (const QString& window : {QStringLiteral("点击"), QStringLiteral("【"), QStringLiteral("请检查设置中的")}) {
            QVERIFY2(!everything.contains(window), qPrintable(everything));
        }
    }

    // Only a command that downloads finds (and write-tests) the default download folder beside
    // the program: the others leave it alone.
    void only_a_download_touches_the_download_folder_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("touched");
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
        program_ = copy.filePath(QFileInfo(kCli).fileName());
        const auto restore = qScopeGuard([this] { program_ = kCli; });
        QVERIFY(QFile::copy(kCli, program_));
        const Run result = run(args, "{}");
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        const QString downloads = copy.filePath(QStringLiteral("downloads"));
        QCOMPARE(QFileInfo::exists(downloads), touched);
        if (touched) QVERIFY(QFileInfo::exists(downloads + QStringLiteral("/2/201/entry-201.hap")));
    }

    void invocations_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<int>("exit");
        // "/json/pointer=literal", "/pointer#size", "stderr:text", or "no-hdc" (hdc never ran)
        QTest::addColumn<QStringList>("checks");
        QTest::addColumn<QStringList>("started_twice");
        const QByteArray one = "{}";
        const QStringList none;
        QTest::newRow("apps") << QStringList{"--server", "{server}", "--json", "apps"} << one << 0
                              << QStringList{"/apps#2", "/apps/0/name=\"长列表 Many\""} << none;
        QTest::newRow("one page") << QStringList{"--server", "{server}", "--json", "versions", "1", "--page", "3"} << one << 0
                                  << QStringList{"/versions#5", "/has_more=false", "/page=3", "/total=45"} << none;
        QTest::newRow("every page") << QStringList{"--server", "{server}", "--json", "versions", "1", "--all"} << one << 0
                                    << QStringList{"/versions#45", "/has_more=false", "/pages=3", "/versions/44/id=145"} << none;
        QTest::newRow("info") << QStringList{"--server", "{server}", "--json", "info", "201"} << one << 0
                              << QStringList{"/version=\"3.0.1\"", "/id=201"} << none;
        QTest::newRow("devices") << QStringList{"--json", "devices"}
                                 << QByteArray(R"({"devices": ["A", {"key": "B", "state": "Unauthorized"}]})") << 0
                                 << QStringList{"/devices#2", "/devices/1/state=\"Unauthorized\"", "/devices/1/usable=false"} << none;
        QTest::newRow("install on the only device")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2"} << one << 0
            << QStringList{"/version/id=201", "/devices#1", "/devices/0/outcome=\"installed\""} << QStringList{"FMR0223C13000649"};
        QTest::newRow("a chosen version on a chosen device")
            << QStringList{"--server", "{server}", "--download-dir", "{downloads}", "--json", "install", "2", "202", "--device", "B"}
            << QByteArray(R"({"devices": ["A", "B"]})") << 0 << QStringList{"/version/id=202", "/devices/0/key=\"B\""} << QStringList{"B"};
        QTest::newRow("uninstall, the device lost while bm works")
            << QStringList{"--server", "{server}", "--json", "uninstall", "2"} << QByteArray(R"({"drop_during": {"uninstall": 1}})") << 1
            << QStringList{"/devices/0/outcome=\"failed\"", "/devices/0/error^卸载未完成："} << none;
        // Two lab machines' hdc servers: every device listed with its server; a device of the second
        // reached by its id, through that server.
        const QByteArray two_servers = R"({"servers": {"127.0.0.1:8710": {"devices": ["A1", "A2"]}, "127.0.0.1:8711": {"devices": ["B1", "B2"]}}})";
        QTest::newRow("the devices of two hdc servers")
            << QStringList{"--hdc-server", "127.0.0.1:8710", "--hdc-server", "127.0.0.1:8711", "--json", "devices"} << two_servers << 0
            << QStringList{"/devices#4", "/devices/2/key=\"B1\"", "/devices/2/server=\"127.0.0.1:8711\"", "/devices/0/server=\"127.0.0.1:8710\""}
            << none;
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
        QTest::newRow("a key hdc would split, chosen")
            << QStringList{"udid", "--device", "lab device 7"} << QByteArray(R"({"devices": ["lab device 7", "B"]})") << 3
            << QStringList{"stderr:设备 lab device 7 无法使用：名称含空白"} << none;
        QTest::newRow("a device that was never attached")
            << QStringList{"--server", "{server}", "install", "2", "--device", "NOSUCH"} << QByteArray(R"({"devices": ["A", "B"]})") << 3
            << QStringList{"stderr:没有连接设备 NOSUCH（hdc 列出：A, B）"} << none;
        QTest::newRow("two devices, no choice")
            << QStringList{"--server", "{server}", "--json", "install", "2"} << QByteArray(R"({"devices": ["A", "B"]})") << 2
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
        QTest::newRow("install-local a folder on every device")
            << QStringList{"--download-dir", "{downloads}", "--json", "install-local", "{packages}/202", "--all-devices"}
            << QByteArray(R"({"devices": ["A", "B"]})") << 0
            << QStringList{"/bundle/version=\"1.0.0\"", "/bundle/files#2", "/devices#2", "/devices/1/outcome=\"installed\""}
            << QStringList{"A", "B"};
        QTest::newRow("install-local, two entry HAPs")
            << QStringList{"--json", "install-local", "{packages}/201/entry-201.hap", "{packages}/202/entry-202.hap"} << one << 2
            << QStringList{"/error^入口 HAP 不止一个：entry-201.hap 和 entry-202.hap", "no-hdc"} << none;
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
        QTest::newRow("catalogue down") << QStringList{"--server", "http://127.0.0.1:9", "--json", "apps"} << one << 4
                                        << QStringList{"/error^无法连接到服务器: "} << none;
        QTest::newRow("no device") << QStringList{"--server", "{server}", "install", "2"} << QByteArray(R"({"devices": []})") << 3
                                   << QStringList{"stderr:没有可用的设备"} << none;
        QTest::newRow("only an unauthorized device") << QStringList{"udid"} << QByteArray(R"({"unauthorized": true})") << 3
                                                     << QStringList{"stderr:设备 FMR0223C13000649 尚未授权。"} << none;
        QTest::newRow("bad option") << QStringList{"apps", "--nonsense"} << one << 2 << QStringList{"stderr:未知选项：nonsense"}
                                    << none;
        QTest::newRow("option of another command") << QStringList{"apps", "--page", "2"} << one << 2
                                                   << QStringList{"stderr:--page 不适用于 apps"} << none;
    }
    void invocations() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, devices);
        QFETCH(int, exit);
        QFETCH(QStringList, checks);
        QFETCH(QStringList, started_twice);
        const Run result = run(args, devices);
        QVERIFY2(result.exit == exit, qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exit).arg(result.out, result.err)));
        for (const QString& check : checks) {
            if (check == u"no-hdc") {
                QVERIFY(!QFile::exists(last_home_devices_ + QStringLiteral("/log.jsonl")));
                continue;
            }
            if (check.startsWith(u"stderr:")) {
                // The reason is the last line, after whatever was logged before it.
                const QString reason = result.err.trimmed().section(u'\n', -1);
                QVERIFY2(reason.startsWith(QStringLiteral("quillfern-cli: ")) && reason.contains(check.mid(7)), qPrintable(result.err));
                continue;
            }
            QVERIFY2(!result.document.is_discarded(), qPrintable(result.out));
            const qsizetype at = check.indexOf(QRegularExpression(QStringLiteral("[=#^]")));
            const json::json_pointer pointer(check.left(at).toStdString());
            QVERIFY2(result.document.contains(pointer), qPrintable(check + u'\n' + result.out));
            const json& value = result.document.at(pointer);
            const QString expected = check.mid(at + 1);
            if (check[at] == u'#') QCOMPARE(value.size(), expected.toULongLong());
            else if (check[at] == u'^') QVERIFY2(QString::fromStdString(value.get<std::string>()).startsWith(expected), value.dump().c_str());
            else QCOMPARE(QString::fromStdString(value.dump()), QString::fromStdString(json::parse(expected.toStdString()).dump()));
        }
        for (const QString& key : started_twice) QCOMPARE(starts_on(key, "com.example.lab"), 2);
        // Log lines go to standard error with their time stamps; standard output holds the result.
        if (exit == 0 && args.contains(QStringLiteral("install"))) {
            QVERIFY(result.err.contains(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] 🚀 开始"), QRegularExpression::MultilineOption)));
        }
    }

    // The key comes from QUILLFERN_API_KEY and never shows, not even when the server refuses it.
    void the_key_is_sent_and_never_shown() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUILLFERN_API_KEY"), QStringLiteral("s3cret-key"));
        const QStringList args{QStringLiteral("--server"), keyed_server_->base_url(), QStringLiteral("--json"), QStringLiteral("apps")};
        Run good = run(args, "{}", env);
        QCOMPARE(good.exit, 0);
        env.insert(QStringLiteral("QUILLFERN_API_KEY"), QStringLiteral("wrong-key-7"));
        Run bad = run(args, "{}", env);
        QCOMPARE(bad.exit, 4);
        QVERIFY2(bad.err.contains(QStringLiteral("认证失败")), qPrintable(bad.err));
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
    void a_job_already_running_on_the_folder_is_refused() {
        QFETCH(QString, holder);
        QFETCH(bool, refused);
        QTemporaryDir downloads;
        const QString path = downloads.filePath(QStringLiteral(".quillfern-job.lock"));
        QLockFile held(path);
        QProcess other;
        const auto end_holder = qScopeGuard([&] {
            if (other.state() != QProcess::NotRunning) {
                other.kill();
                other.waitForFinished(10000);
            }
            keyed_server_->reset();
        });
        if (holder == u"qt") {
            QVERIFY(held.tryLock(0));
        } else {
            if (holder == u"cli") {
                // Waits on an app list that never comes.
                keyed_server_->fault(QStringLiteral("path=/api/apps&stall=head"));
                start(other, {QStringLiteral("--server"), keyed_server_->base_url(), QStringLiteral("apps")}, "{}");
            } else {
#ifdef Q_OS_WIN
                other.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("60"), QStringLiteral("127.0.0.1")});
#else
                other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
#endif
            }
            QVERIFY(other.waitForStarted(10000));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(other.processId()) + (holder == u"cli" ? "\nQuillfern\n" : "\nquillfern-cli\n") +
                       QSysInfo::machineHostName().toUtf8() + '\n');
        }
        const Run result = run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), downloads.path(),
                                QStringLiteral("install"), QStringLiteral("2")},
                               "{}");
        if (!refused) {
            QVERIFY2(result.exit == 0, qPrintable(result.err));
            QCOMPARE(starts_on(QStringLiteral("FMR0223C13000649"), "com.example.lab"), 2);
            return;
        }
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("另一个安装任务（其他窗口或命令行）正在使用下载目录")), qPrintable(result.err));
        // The refusal names the file to delete when no job runs after all.
        QVERIFY2(result.err.trimmed().section(u'\n', -1).contains(QDir::toNativeSeparators(path)), qPrintable(result.err));
        QVERIFY(starts_on(QStringLiteral("FMR0223C13000649"), "com.example.lab") <= 0);
    }

    // Through a pipe `apps --json` writes the answer as it came, where the usual parse would
    // take it: one nested deeper than that anywhere is refused on both ways alike.
    void apps_json_refuses_on_a_pipe_what_the_usual_parse_refuses() {
        const auto restore = qScopeGuard([this] { server_->reset(); });
        const QByteArray body = "{\"apps\":[{\"id\":1}],\"x\":" + QByteArray(70, '[') + QByteArray(70, ']') + "}";
        server_->fault(QStringLiteral("path=/api/apps&method=GET&status=200&content_type=application/json&body=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(body))));
        const Run result = run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--json"), QStringLiteral("apps")}, "{}");
        QVERIFY2(result.exit == 4, qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exit).arg(result.out, result.err)));
        QVERIFY2(!result.document.contains("apps") && QString::fromStdString(result.document.value("error", "")).contains(QStringLiteral("嵌套超过 64 层")),
                 qPrintable(result.out));
    }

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
        const auto restore = qScopeGuard([this] { server_->reset(); });
        if (!fault.isEmpty()) server_->fault(fault);
        QProcess process;
        start(process, args, devices);
        const std::optional<Run> result = interrupt(process, reached);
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
        if (command == u"uninstall") QCOMPARE(run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"), QStringLiteral("install"), QStringLiteral("2")}, "{}").exit, 0);
        QProcess process;
        start(process, args, R"({"slow_ms": {"install": 4000, "uninstall": 4000}})", {}, command == u"uninstall");
        const std::optional<Run> result = interrupt(process, reached);
        QVERIFY(result);
        QVERIFY2(result->exit == 1, qPrintable(QStringLiteral("exit %1\n%2").arg(result->exit).arg(result->err)));
        QCOMPARE(result->err.trimmed().section(u'\n', -1), QStringLiteral("quillfern-cli: 已中断；FMR0223C13000649: ") + said);
        QVERIFY2(result->err.contains(QStringLiteral("⚡ 执行: -t FMR0223C13000649 shell bm dump -n com.example.lab")), qPrintable(result->err));
        QCOMPARE(QString::fromStdString(result->document["devices"][0].value("outcome", "")), QStringLiteral("unknown"));
        QCOMPARE(QString::fromStdString(result->document["devices"][0]["device_holds"].dump()), holds);
    }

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
        QStringList args{QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--hdc-server"), QStringLiteral("127.0.0.1:9999"), command};
        if (command == u"install") args << QStringLiteral("2");
        const Run result = run(args, R"({"connect_fail_ms": 200})");
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.trimmed().section(u'\n', -1).contains(QStringLiteral("无法连接到 HDC 服务器 127.0.0.1:9999（hdc：Connect server failed）")),
                 qPrintable(result.err));
        QCOMPARE(result.err.count(QStringLiteral("⚡ 执行: ")), 1);
    }

    // One of two lab machines' servers is out of reach: the command's own listing waits for it
    // once, and the install that follows does not ask it again (each time costs 12 s).
    void a_server_that_did_not_answer_is_not_asked_again_by_the_job() {
        const Run result = run({QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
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
        QCOMPARE(run({QStringLiteral("connect"), QStringLiteral("192.168.1.99:5555")}, "{}").exit, 1);
        const Run listed = run_again({QStringLiteral("--json"), QStringLiteral("devices")}, "{}");
        QCOMPARE(listed.exit, 0);
        QCOMPARE(listed.document["devices"].size(), size_t(1));
        QCOMPARE(QString::fromStdString(listed.document["devices"][0].value("key", "")), QStringLiteral("FMR0223C13000649"));
        QCOMPARE(QString::fromStdString(listed.document["never_connected"][0].value("key", "")), QStringLiteral("192.168.1.99:5555"));
        const Run table = run_again({QStringLiteral("devices")}, "{}");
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
        const Run result = run(args, devices);
        QVERIFY2(result.exit == exit, qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exit).arg(result.out, result.err)));
        if (!outcome.isEmpty()) QCOMPARE(QString::fromStdString(result.document.value("outcome", "")), outcome);
        if (outcome == u"no_answer") {
            QVERIFY2(result.err.contains(QStringLiteral("192.168.1.99:5555 没有响应（hdc：[Fail]Connect failed）")), qPrintable(result.err));
        }
        QFile settings(homes_.back() + QStringLiteral("/config/Quillfern/settings.json"));
        QStringList kept;
        if (settings.open(QIODevice::ReadOnly)) {
            for (const json& id : json::parse(settings.readAll().toStdString(), nullptr, false).value("network_devices", json::array())) {
                kept.append(QString::fromStdString(id.get<std::string>()));
            }
        }
        QCOMPARE(kept, remembered);
        // A device connected is listed from then on; one disconnected Offline.
        if (outcome == u"connected" || outcome == u"disconnected") {
            QFile state(test::sim_device_folder(last_home_devices_, remembered.value(0, QStringLiteral("192.168.1.30:5555"))) +
                        QStringLiteral("/state.json"));
            QVERIFY(state.open(QIODevice::ReadOnly));
            const json device = json::parse(state.readAll().toStdString(), nullptr, false);
            QCOMPARE(device.value("offline_until_tconn", false), outcome == u"disconnected");
        }
    }

    // A second Ctrl+C ends the program at once, and the hdc client it waited for with it: the
    // clients run in process groups of their own, out of the terminal's reach.
    void a_second_ctrl_c_leaves_no_hdc_client_running() {
        if (!test::can_interrupt()) QSKIP("no Ctrl+C for a child without a console (Windows)");
        QProcess cli;
        start(cli, {QStringLiteral("--server"), QStringLiteral("{server}"), QStringLiteral("--download-dir"), QStringLiteral("{downloads}"),
                    QStringLiteral("install"), QStringLiteral("2")},
              R"({"hang": ["install"]})");
        QFile hung(last_home_devices_ + QStringLiteral("/hung.pid"));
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

    void the_program_needs_no_gui_libraries() {
#ifdef Q_OS_WIN
        QSKIP("readelf reads Linux programs; scripts/package-windows lists the Windows program's imports");
#endif
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), kCli});
        QVERIFY(readelf.waitForFinished(10000));
        const QString needed = QString::fromUtf8(readelf.readAllStandardOutput());
        QVERIFY2(needed.contains(QStringLiteral("libQt6Core")), qPrintable(needed));
        QVERIFY(!needed.contains(QStringLiteral("libQt6Gui")));
        QVERIFY(!needed.contains(QStringLiteral("libQt6Widgets")));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
