// quillfern-cli watch against the catalogue server and the simulated devices: what it installs
// poll by poll while versions are published and devices, the catalogue or hdc come and go, its
// JSON lines, its JUnit report and its exit status.
#include "cli_support.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLockFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

#include <functional>
#include <map>

using namespace quillfern;
using nlohmann::json;

namespace {

const QString kApp = QStringLiteral("7");
const QString kBundle = QStringLiteral("com.example.watch");

// The watched app's catalogue, served while the object lives; its versions are published as
// the test goes (1.0.0, 1.0.1, ...: version codes 1000000, 1000001, ...).
class WatchedCatalogue final {
public:
    WatchedCatalogue() {
        json& app = data_.add_app(kApp.toInt(), QStringLiteral("观察 Watch"));
        app["bundle_name"] = kBundle.toStdString();
        data_.save();
        server_ = std::make_unique<test::CatalogueServer>(data_.path());
    }
    test::CatalogueServer& server() { return *server_; }
    QString url() const { return server_->base_url(); }
    // The app's requests so far: one or two a poll.
    int polls() {
        int n = 0;
        for (const json& r : server_->requests()) n += QString::fromStdString(r.value("path", "")).startsWith(QStringLiteral("/api/apps"));
        return n;
    }

private:
    test::CatalogueData data_;
    std::unique_ptr<test::CatalogueServer> server_;
};

// What a JUnit file says, read back as a CI system reads it.
struct JUnitRead {
    int suites = 0;
    int cases = 0;
    int failures = 0;
    int errors = 0;
    QStringList messages;  // of the failures and errors
    bool well_formed = false;
    QString summary() const { return QStringLiteral("suites=%1 cases=%2 failures=%3 errors=%4").arg(suites).arg(cases).arg(failures).arg(errors); }
};

JUnitRead read_junit(const QString& path) {
    JUnitRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return read;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"testsuite") ++read.suites;
        else if (xml.name() == u"testcase") ++read.cases;
        else if (xml.name() == u"failure" || xml.name() == u"error") {
            (xml.name() == u"failure" ? read.failures : read.errors)++;
            read.messages.append(xml.attributes().value(QStringLiteral("message")).toString());
        }
    }
    read.well_formed = !xml.hasError();
    return read;
}

// A running watch: its output as it comes.
class WatchRun final {
public:
    QProcess process;
    QString out;
    QString err;

    // Reads what came until `done`, or for at most a minute; false when it did not come.
    bool wait(const std::function<bool()>& done, int limit_ms = 60000) {
        QDeadlineTimer deadline(limit_ms);
        for (;;) {
            out += QString::fromUtf8(process.readAllStandardOutput());
            err += QString::fromUtf8(process.readAllStandardError());
            if (done()) return true;
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return false;
            QTest::qWait(25);
        }
    }
    // The JSON lines so far, as "KEY VERSION OUTCOME", sorted: the devices of one job end in
    // any order.
    QStringList installs() const {
        QStringList said;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const json j = json::parse(line.toStdString(), nullptr, false);
            said.append(QStringLiteral("%1 %2 %3").arg(QString::fromStdString(j.value("key", "?")), QString::fromStdString(j["version"].value("version", "?")),
                                                        QString::fromStdString(j.value("outcome", "?"))));
        }
        said.sort();
        return said;
    }
    int finish() {
        if (!process.waitForFinished(60000)) return -1;
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

// How often bm installed on a device, as the simulator's log has it.
int bm_installs(const QString& state_dir, const QString& key) {
    QFile log(QDir(state_dir).filePath(QStringLiteral("log.jsonl")));
    int n = 0;
    if (!log.open(QIODevice::ReadOnly)) return n;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const json record = json::parse(line.toStdString(), nullptr, false);
        if (!record.is_object() || record.value("target", "") != key.toStdString()) continue;
        n += QString::fromStdString(record.value("args", json::array()).dump()).contains(QStringLiteral("bm install"));
    }
    return n;
}

int occurrences(const QString& text, const QString& part) { return static_cast<int>(text.count(part)); }

// A simulator configuration as a test row holds it: its text (QtTest's columns take no JSON
// value, whose conversions Qt's Windows headers make ambiguous).
QByteArray config_text(const json& config) { return QByteArray::fromStdString(config.dump()); }

// Two simulated USB devices; `switches` are each device's own.
QByteArray two_devices(const json& a = json::object(), const json& b = json::object()) {
    json first = a;
    first["key"] = "LABA";
    json second = b;
    second["key"] = "LABB";
    return config_text(json{{"connect_fail_ms", 100}, {"devices", {first, second}}});
}

void write_config(const test::SimDevices& sim, const QByteArray& config) {
    QSaveFile file(QDir(sim.state_dir()).filePath(QStringLiteral("config.json")));
    file.open(QIODevice::WriteOnly);
    file.write(config);
    file.commit();
}

}  // namespace

class TestCliWatch final : public QObject {
    Q_OBJECT
private:
    test::CliRunner cli_{QStringLiteral(QUILLFERN_CLI)};

    // Polls 200 ms apart, or (`slow`) far enough apart for a look between two of them.
    void start(WatchRun& run, const test::SimDevices& sim, const WatchedCatalogue& catalogue, QStringList options, bool slow = false,
               const QString& downloads = QStringLiteral("{downloads}")) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUILLFERN_TEST_WATCH_INTERVAL_MS"), slow ? QStringLiteral("30000") : QStringLiteral("200"));
        if (!options.contains(QStringLiteral("--launch-check"))) options << QStringLiteral("--launch-check") << QStringLiteral("0");
        cli_.start(run.process,
                   QStringList{QStringLiteral("--server"), catalogue.url(), QStringLiteral("--download-dir"), downloads, QStringLiteral("watch"), kApp} + options,
                   sim, env);
        QVERIFY(run.process.waitForStarted(10000));
    }

private Q_SLOTS:
    void initTestCase() { cli_.start_catalogue(); }

    // A running watch, step by step: what it installs where, what it says once, how it ends.
    // Steps: "start" (or "start slow": polls far apart); "lines N" (N JSON lines so far; "lines N within S": in S seconds); "said TEXT"; "polls N" (N more polls);
    // "publish"; "lock|unlock" (another job holds the download folder); "catalogue down|up"; "wrong sha256" (for the HAP);
    // "downloads down|slow" (the packages answer 503, or 1 KiB a second); "lose|back KEY"; "hdc down|up"; "connect KEY" (`tconn`);
    // "hdc restart" (the server forgets what `tconn` connected); "no clients" (no hdc client
    // runs); "interrupt" (Ctrl+C) or "terminate" (SIGTERM), which end the run.
    void a_running_watch_data() {
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<QStringList>("held");  // devices that hold the first version before the watch
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("installs");
        QTest::addColumn<QStringList>("said_once");
        QTest::addColumn<QString>("junit");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("tried_once");  // a device bm installed on once, and never again
        const QStringList all{"--all-devices"};
        QTest::newRow("nothing new: every device holds the newest")
            << two_devices() << QStringList{"LABA", "LABB"} << all
            << QStringList{"start slow", "said 💤 没有新版本: 1.0.0 已在 2 台设备上", "no clients", "interrupt"} << QStringList()
            << QStringList{"💤 没有新版本"} << "suites=0 cases=0 failures=0 errors=0" << 0 << QString();
        QTest::newRow("a version published while it runs reaches every device")
            << two_devices() << QStringList() << all << QStringList{"start", "lines 2", "publish", "lines 4", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABA 1.0.1 installed", "LABB 1.0.0 installed", "LABB 1.0.1 installed"}
            << QStringList{"⏹️ 监视结束: 本次安装 4 次，失败 0 次"} << "suites=2 cases=4 failures=0 errors=0" << 0 << QString();
        QTest::newRow("a device that holds it is left alone")
            << two_devices() << QStringList{"LABA"} << all << QStringList{"start", "lines 1", "polls 3", "terminate"}
            << QStringList{"LABB 1.0.0 installed"} << QStringList() << "suites=1 cases=1 failures=0 errors=0" << 0 << QString();
        QTest::newRow("a failed install is not tried again")
            << two_devices({}, {{"fail", {{"install", "error: failed to install bundle.\ncode:9568288\nerror: insufficient disk memory."}}}})
            << QStringList() << all << QStringList{"start", "lines 2", "polls 4", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABB 1.0.0 failed"}
            << QStringList{"⏸️ 设备 LABB: 版本 1.0.0 安装失败，30 分钟内（或有更新的版本之前）不再重试"} << "suites=1 cases=2 failures=1 errors=0" << 1 << "LABB";
        QTest::newRow("a crash after the start fails the install once")
            << two_devices({}, {{"crash_on_start", {{kBundle.toStdString(), {{"seconds", 0.3}, {"kind", "jscrash"}}}}}}) << QStringList()
            << QStringList{"--all-devices", "--launch-check", "2"} << QStringList{"start", "lines 2", "polls 3", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABB 1.0.0 crashed"}
            << QStringList{"⏸️ 设备 LABB: 版本 1.0.0 安装失败，30 分钟内（或有更新的版本之前）不再重试"} << "suites=1 cases=2 failures=1 errors=0" << 1 << "LABB";
        QTest::newRow("the catalogue down, then back")
            << two_devices() << QStringList() << all
            << QStringList{"catalogue down", "start", "polls 4", "catalogue up", "lines 2", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABB 1.0.0 installed"} << QStringList{"⚠️ 目录服务出错，下次查看时重试: ", "✅ 目录服务已恢复"}
            << "suites=1 cases=2 failures=0 errors=0" << 0 << QString();
        QTest::newRow("the packages cannot be had, then can: said once, installed then")
            << two_devices() << QStringList() << all
            << QStringList{"downloads down", "start", "polls 4", "catalogue up", "lines 2", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABB 1.0.0 installed"} << QStringList{"⚠️ 目录服务出错，下次查看时重试: ", "✅ 目录服务已恢复"}
            << "suites=1 cases=2 failures=0 errors=0" << 0 << QString();
        QTest::newRow("packages that are not the published ones fail on every device, held back")
            << two_devices() << QStringList() << all << QStringList{"wrong sha256", "start", "lines 2", "polls 3", "interrupt"}
            << QStringList{"LABA 1.0.0 failed", "LABB 1.0.0 failed"}
            << QStringList{"⏸️ 设备 LABA: 版本 1.0.0 安装失败，30 分钟内（或有更新的版本之前）不再重试", "💤 没有可安装的设备: 版本 1.0.0 在 2 台设备上安装失败，暂不重试"}
            << "suites=1 cases=2 failures=2 errors=0" << 1 << QString();
        QTest::newRow("another job holds the download folder: said once, installed once it is free")
            << two_devices() << QStringList() << all << QStringList{"lock", "start", "said ⏳ 另一个安装任务", "polls 3", "unlock", "lines 2", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABB 1.0.0 installed"}
            << QStringList{"⏳ 另一个安装任务", "📲 版本 1.0.0（版本ID 1）安装到 2 台设备"} << "suites=1 cases=2 failures=0 errors=0" << 0 << QString();
        QTest::newRow("a device that goes away gets the new version once it is back")
            << two_devices() << QStringList() << all
            << QStringList{"start", "lines 2", "lose LABB", "said 📴 设备 LABB 已断开", "publish", "lines 3", "polls 2", "back LABB", "lines 4", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABA 1.0.1 installed", "LABB 1.0.0 installed", "LABB 1.0.1 installed"}
            << QStringList{"📴 设备 LABB 已断开，回来后继续", "📱 设备 LABB 已连接"} << "suites=2 cases=4 failures=0 errors=0" << 0 << QString();
        QTest::newRow("every device held back: the idle line says so")
            << config_text(json{{"devices", {{{"key", "LABB"}, {"fail", {{"install", "error: failed to install bundle.\ncode:9568288\nerror: insufficient disk memory."}}}}}}})
            << QStringList() << all << QStringList{"start", "lines 1", "said 💤", "interrupt"} << QStringList{"LABB 1.0.0 failed"}
            << QStringList{"💤 没有可安装的设备: 版本 1.0.0 在 1 台设备上安装失败，暂不重试"} << "suites=1 cases=1 failures=1 errors=0" << 1 << "LABB";
        QTest::newRow("the one device, gone while another is there: the wait names it")
            << config_text(json{{"devices", {"LABA"}}}) << QStringList() << QStringList() << QStringList{"start", "lines 1", "lose LABA", "add LABB", "said ⏳", "interrupt"}
            << QStringList{"LABA 1.0.0 installed"} << QStringList{"⏳ 设备 LABA 不可用，等待它连接"} << "suites=1 cases=1 failures=0 errors=0" << 0 << QString();
        QTest::newRow("a device that comes later is included")
            << config_text(json{{"devices", {"LABA"}}}) << QStringList() << all
            << QStringList{"start", "lines 1", "add LABB", "lines 2", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABB 1.0.0 installed"} << QStringList{"📱 设备 LABB 已连接"} << "suites=1 cases=2 failures=0 errors=0" << 0 << QString();
        QTest::newRow("an hdc server that stops answering, then answers again")
            << two_devices() << QStringList() << all
            << QStringList{"start", "lines 2", "hdc down", "said Connect server failed", "publish", "polls 3", "hdc up", "lines 4", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABA 1.0.1 installed", "LABB 1.0.0 installed", "LABB 1.0.1 installed"}
            << QStringList{"Connect server failed", "✅ hdc 已恢复"} << "suites=2 cases=4 failures=0 errors=0" << 0 << QString();
        QTest::newRow("an hdc server restart: the network device it saw is connected again")
            << config_text(json{{"devices", {{{"key", "192.168.1.30:5555"}, {"connection", "TCP"}, {"tconn_first", true}}}}}) << QStringList() << all
            << QStringList{"connect 192.168.1.30:5555", "start", "lines 1", "hdc restart", "publish", "lines 2", "interrupt"}
            << QStringList{"192.168.1.30:5555 1.0.0 installed", "192.168.1.30:5555 1.0.1 installed"} << QStringList()
            << "suites=2 cases=2 failures=0 errors=0" << 0 << QString();
        QTest::newRow("each device's line as its install ends: a hung device holds back no other's")
            << two_devices({}, {{"hang", {"install"}}}) << QStringList() << all << QStringList{"start", "lines 1 within 10", "interrupt"}
            << QStringList{"LABA 1.0.0 installed", "LABB 1.0.0 unknown"} << QStringList() << "suites=1 cases=2 failures=0 errors=1" << 1 << QString();
        QTest::newRow("Ctrl+C during an install")
            << config_text(json{{"devices", {{{"key", "LABB"}, {"hang", {"install"}}}}}}) << QStringList() << QStringList()
            << QStringList{"start", "said 📋 安装应用...", "interrupt"} << QStringList{"LABB 1.0.0 unknown"}
            << QStringList{"⏹️ 监视结束: 本次安装 1 次，失败 1 次"} << "suites=1 cases=1 failures=0 errors=1" << 1 << QString();
        QTest::newRow("--once, stopped during its download")
            << two_devices() << QStringList() << QStringList{"--all-devices", "--once"}
            << QStringList{"downloads slow", "start", "said 📥 下载", "terminate"} << QStringList() << QStringList{"quillfern-cli: 已中断"}
            << "suites=0 cases=0 failures=0 errors=0" << 1 << QString();
    }
    void a_running_watch() {
        QFETCH(QByteArray, devices);
        QFETCH(QStringList, held);
        QFETCH(QStringList, options);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, installs);
        QFETCH(QStringList, said_once);
        QFETCH(QString, junit);
        QFETCH(int, exit);
        QFETCH(QString, tried_once);
        if (!test::can_interrupt()) QSKIP("no Ctrl+C for a child without a console (Windows)");
        WatchedCatalogue catalogue;
        catalogue.server().publish(kApp);
        test::SimDevices sim(json::parse(devices.toStdString()));
        for (const QString& key : held) sim.put_bundle(key, kBundle, 1000000, QStringLiteral("1.0.0"));
        const QString report = QDir(sim.state_dir()).filePath(QStringLiteral("r.xml"));
        WatchRun run;
        json config = json::parse(devices.toStdString());
        int ended = -1;
        QString downloads = QStringLiteral("{downloads}");
        std::unique_ptr<QLockFile> lock;  // another job's on the download folder
        for (const QString& step : steps) {
            const QString verb = step.section(u' ', 0, 0);
            const QString rest = step.section(u' ', 1);
            auto device = [&](const QString& key) -> json& {
                for (json& d : config["devices"]) {
                    if (d.is_object() && d.value("key", "") == key.toStdString()) return d;
                }
                return config["devices"].emplace_back(json{{"key", key.toStdString()}});
            };
            if (verb == u"start") {
                start(run, sim, catalogue, options + QStringList{QStringLiteral("--junit"), report}, rest == u"slow", downloads);
            } else if (step == u"lock") {
                downloads = QDir(sim.state_dir()).filePath(QStringLiteral("downloads"));
                QVERIFY(QDir().mkpath(downloads));
                lock = std::make_unique<QLockFile>(QDir(downloads).filePath(QStringLiteral(".quillfern-job.lock")));
                QVERIFY(lock->tryLock(0));
            } else if (step == u"unlock") {
                lock.reset();
            } else if (verb == u"lines") {
                const int seconds = rest.section(u' ', 2, 2).toInt();
                QVERIFY2(run.wait([&] { return run.installs().size() >= rest.section(u' ', 0, 0).toInt(); }, seconds > 0 ? seconds * 1000 : 60000), qPrintable(run.err));
            } else if (verb == u"said") {
                QVERIFY2(run.wait([&] { return run.err.contains(rest); }), qPrintable(run.err));
            } else if (verb == u"polls") {
                const int until = catalogue.polls() + rest.toInt();
                QVERIFY2(run.wait([&] { return catalogue.polls() >= until; }), qPrintable(run.err));
            } else if (verb == u"publish") {
                catalogue.server().publish(kApp);
            } else if (step == u"catalogue down") {
                catalogue.server().fault(QStringLiteral("path=/api/apps&status=503&body=%7B%22error%22%3A%22maintenance%22%7D"));
            } else if (step == u"downloads down") {
                catalogue.server().fault(QStringLiteral("path=/api/versions/1/files&status=503&body=%7B%22error%22%3A%22maintenance%22%7D"));
            } else if (step == u"wrong sha256") {
                catalogue.server().publish_wrong_checksum(QStringLiteral("1"), QStringLiteral("hap"));
            } else if (step == u"downloads slow") {
                catalogue.server().fault(QStringLiteral("path=/api/versions/1/files&slow_ms=1000"));
            } else if (step == u"catalogue up") {
                catalogue.server().reset();
            } else if (verb == u"lose" || verb == u"back" || verb == u"add") {
                json& d = device(rest);
                if (verb == u"lose") d["state"] = "Offline";
                else d.erase("state");
                write_config(sim, config_text(config));
            } else if (step == u"hdc down" || step == u"hdc up") {
                if (step == u"hdc down") config["server"] = "127.0.0.1:9";
                else config.erase("server");
                write_config(sim, config_text(config));
            } else if (verb == u"connect") {
                sim.run({}, {QStringLiteral("tconn"), rest});
            } else if (step == u"hdc restart") {
                for (const json& d : config["devices"]) {
                    const QString key = QString::fromStdString(d.is_object() ? d.value("key", "") : d.get<std::string>());
                    json state = sim.state(key);
                    state.erase("tconned");
                    sim.set_state(key, state);
                }
            } else if (step == u"no clients") {
                // The watch itself names hdc-sim on its command line.
                QCOMPARE(test::sim_processes(sim.state_dir()), QList<qint64>{run.process.processId()});
            } else if (verb == u"interrupt" || verb == u"terminate") {
                QVERIFY(verb == u"interrupt" ? test::interrupt(run.process.processId()) : (test::end_process(run.process.processId()), true));
                ended = run.finish();
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        QVERIFY2(ended == exit, qPrintable(QStringLiteral("exit %1\n%2").arg(ended).arg(run.err)));
        QCOMPARE(run.installs(), installs);
        for (const QString& line : said_once) QVERIFY2(occurrences(run.err, line) == 1, qPrintable(line + u'\n' + run.err));
        // Every line is one whole JSON object with the install's facts.
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
            const json j = json::parse(line.toStdString());
            QVERIFY(j.contains("time") && j["app"]["id"] == 7 && j["version"].contains("id") && j.contains("seconds") && j.contains("server"));
            if (j["outcome"] == "crashed") QCOMPARE(j["fault"].value("kind", ""), std::string("jscrash"));
            if (j["outcome"] == "failed") QVERIFY(!j.value("error", "").empty());
        }
        const JUnitRead read = read_junit(report);
        QVERIFY(read.well_formed);
        QCOMPARE(read.summary(), junit);
        for (const QString& message : read.messages) QVERIFY(!message.isEmpty());
        // Ended as it went: no hdc client left behind, no failed version tried twice.
        QVERIFY(test::sim_processes(sim.state_dir()).isEmpty());
        if (!tried_once.isEmpty()) QCOMPARE(bm_installs(sim.state_dir(), tried_once), 1);
        if (!held.isEmpty()) QCOMPARE(bm_installs(sim.state_dir(), held.constFirst()), 0);
    }

    // --once, for cron and CI: one poll, the installs it needs, then the exit status.
    void one_poll_data() {
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("down");  // the catalogue's paths that answer 503
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("installs");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing due") << two_devices() << QStringList{"LABA", "LABB"} << QStringList{"--all-devices"} << QString() << 0 << QStringList()
                                     << "💤 没有新版本: 1.0.0 已在 2 台设备上";
        QTest::newRow("the chosen device only") << two_devices() << QStringList() << QStringList{"--device", "LABB"} << QString() << 0
                                                << QStringList{"LABB 1.0.0 installed"} << "📱 监视 1 台设备: LABB";
        QTest::newRow("a failed install") << two_devices({{"fail", {{"install", "error: failed to install bundle.\ncode:9568263\nerror: install version downgrade."}}}})
                                          << QStringList() << QStringList{"--all-devices"} << QString() << 1
                                          << QStringList{"LABA 1.0.0 failed", "LABB 1.0.0 installed"} << "⏹️ 监视结束: 本次安装 2 次，失败 1 次";
        QTest::newRow("the catalogue down") << two_devices() << QStringList() << QStringList{"--all-devices"} << "/api/apps" << 4 << QStringList()
                                            << "quillfern-cli: 配置加载失败: 服务器响应错误: 503";
        QTest::newRow("the packages out of reach") << two_devices() << QStringList() << QStringList{"--all-devices"} << "/api/versions/1/files" << 4
                                                   << QStringList() << "⚠️ 目录服务出错，下次查看时重试: ";
        QTest::newRow("no usable device") << config_text(json{{"devices", {{{"key", "LABA"}, {"state", "Unauthorized"}}}}}) << QStringList()
                                          << QStringList{"--all-devices"} << QString() << 3 << QStringList() << "⏳ 没有可用的设备，等待设备连接";
        QTest::newRow("several devices, none chosen") << two_devices() << QStringList() << QStringList() << QString() << 2 << QStringList()
                                                      << "quillfern-cli: 已连接 2 台设备（LABA, LABB）：请用 --device KEY 选择，或用 --all-devices 选择全部";
    }
    void one_poll() {
        QFETCH(QByteArray, devices);
        QFETCH(QStringList, held);
        QFETCH(QStringList, options);
        QFETCH(QString, down);
        QFETCH(int, exit);
        QFETCH(QStringList, installs);
        QFETCH(QString, said);
        WatchedCatalogue catalogue;
        catalogue.server().publish(kApp);
        if (!down.isEmpty()) catalogue.server().fault(QStringLiteral("path=%1&status=503&body=%7B%22error%22%3A%22maintenance%22%7D").arg(down));
        test::SimDevices sim(json::parse(devices.toStdString()));
        for (const QString& key : held) sim.put_bundle(key, kBundle, 1000000, QStringLiteral("1.0.0"));
        WatchRun run;
        start(run, sim, catalogue, options + QStringList{QStringLiteral("--once")});
        QCOMPARE(run.finish(), exit);
        QCOMPARE(run.installs(), installs);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
    }

    // The download folder keeps the newest version and the ones the devices hold, nothing older.
    void older_downloads_are_removed() {
        WatchedCatalogue catalogue;
        test::SimDevices sim(json::parse(two_devices().toStdString()));
        QTemporaryDir downloads;
        const auto poll = [&](const QByteArray& config) {
            write_config(sim, config);
            catalogue.server().publish(kApp);
            WatchRun run;
            cli_.start(run.process, {QStringLiteral("--server"), catalogue.url(), QStringLiteral("--download-dir"), downloads.path(), QStringLiteral("watch"), kApp,
                                     QStringLiteral("--all-devices"), QStringLiteral("--once"), QStringLiteral("--launch-check"), QStringLiteral("0")},
                       sim);
            run.finish();
            return QDir(downloads.filePath(kApp)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        };
        QCOMPARE(poll(two_devices()), QStringList{"1"});
        // 1.0.1 fails on LABB, which keeps 1.0.0: both are kept.
        QCOMPARE(poll(two_devices({}, {{"fail", {{"install", "error: failed to install bundle.\ncode:9568288\nerror: insufficient disk memory."}}}})),
                 (QStringList{"1", "2"}));
        // 1.0.2 on both: the rest goes.
        QCOMPARE(poll(two_devices()), QStringList{"3"});
    }
};

QTEST_GUILESS_MAIN(TestCliWatch)
#include "test_cli_watch.moc"
