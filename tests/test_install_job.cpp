// The install job without a window: the core's job against the catalogue server and the
// simulated device, as the command line runs it.
#include "core_support.h"
#include "install/install_job.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;

namespace {

// A job on the catalogue's first app, against a simulated device with `device` as its config,
// its dialogs kept as "title/message" and its log lines recorded.
struct Job {
    QTemporaryDir work;
    std::unique_ptr<test::ScopedEnv> state;
    test::LogRecorder log;
    QStringList dialogs;
    InstallContext context;

    Job(const QString& base_url, const QByteArray& device) {
        QDir().mkpath(work.filePath(QStringLiteral("device")));
        QFile config(work.filePath(QStringLiteral("device/config.json")));
        if (config.open(QIODevice::WriteOnly)) config.write(device);
        config.close();
        state = std::make_unique<test::ScopedEnv>("HDC_SIM_STATE", work.filePath(QStringLiteral("device")).toUtf8());
        context.app = {QStringLiteral("1"), QStringLiteral("Big"), QStringLiteral("com.example.big"), QStringLiteral("EntryAbility")};
        context.download_dir = work.filePath(QStringLiteral("downloads"));
        context.base_url = base_url;
        context.hdc_path = test::tool_path(QStringLiteral("hdc-sim"));
        context.hdc_timeout_ms = 2000;  // short commands take over a second to start under Wine
        context.verify_delay_ms = 0;
        context.launch_check_ms = 0;
        context.ui.log = log.sink();
        context.ui.show_error = context.ui.show_warning = context.ui.show_success = [this](const QString& title, const QString& message) {
            dialogs.append(title + u'/' + message);
        };
    }
};

// The catalogue's version 101 of app 1 (initTestCase publishes it) as the window or the command
// line reads it.
CatalogueVersion version_101() {
    CatalogueVersion v;
    v.id = QStringLiteral("101");
    v.info_id = v.id;
    v.has_id = true;
    v.name = v.number = QStringLiteral("1.0.0");
    v.files = {QStringLiteral("entry-101.hap"), QStringLiteral("lib-101.hsp")};
    return v;
}

}  // namespace

class TestInstallJob final : public QObject {
    Q_OBJECT
private:
    test::CatalogueData data_;
    std::unique_ptr<test::CatalogueServer> server_;

private Q_SLOTS:
    void initTestCase() {
        json& app = data_.add_app(1, QStringLiteral("Big"));
        app["bundle_name"] = "com.example.big";
        data_.add_installable_version(app, 101, QStringLiteral("1.0.0"), {2560 * 1024});
        json& small = data_.add_app(2, QStringLiteral("Small"));
        small["bundle_name"] = "com.example.small";
        data_.add_installable_version(small, 201, QStringLiteral("2.0.0"), {});
        data_.save();
        server_ = std::make_unique<test::CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }

    // A transfer gets time for its size on top of the limit meant for short commands: here a
    // 2.5 MiB upload at 1 MiB/s against a 2 s limit.
    void a_long_upload_is_not_cut_off_by_the_command_time_out() {
        Job job(server_->base_url(), R"({"send_rate_kib": 1024})");
        const JobReport report = install_app_version(job.context, version_101());
        QVERIFY2(report.end == JobReport::End::DeviceSteps, qPrintable(job.dialogs.join(u'|')));
        QCOMPARE(int(report.outcomes.at(0).kind), int(DeviceOutcome::Kind::Installed));
        QCOMPARE(job.dialogs, QStringList{QStringLiteral("安装成功/应用版本 1.0.0 安装成功！\n\n请在设备上验证")});
        QVERIFY(!job.log.contains(QStringLiteral("⏰ 命令超时")));
    }

    // A device that hangs in the app's stop: the stop is given up on after the usual time-out, as
    // when it ran alone, and the steps that shared its round trip run after it.
    void a_hung_step_holds_up_only_itself_data() {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QString>("said");  // after the one time-out
        QTest::addColumn<QString>("then");
        QTest::newRow("force-stop") << QByteArray(R"({"hang": ["force-stop"]})") << QStringLiteral("⚠️ 停止应用失败，但继续执行")
                                    << QStringLiteral("📋 彻底卸载旧版本...");
        // In one round trip with the first start, whose answer came before the hang: the start is
        // done, and only the verification is asked again (the other way).
        QTest::newRow("verification") << QByteArray(R"({"hang": ["dump"]})") << QStringLiteral("⚡ 执行: -t FMR0223C13000649 shell bm dump -a")
                                      << QStringLiteral("Installation completed successfully");
    }
    void a_hung_step_holds_up_only_itself() {
        QFETCH(QByteArray, device);
        QFETCH(QString, said);
        QFETCH(QString, then);
        Job job(server_->base_url(), device);
        const JobReport report = install_app_version(job.context, version_101());
        QVERIFY2(report.end == JobReport::End::DeviceSteps, qPrintable(job.dialogs.join(u'|')));
        QCOMPARE(int(report.outcomes.at(0).kind), int(DeviceOutcome::Kind::Installed));
        const QStringList lines = job.log.lines();
        QCOMPARE(lines.filter(QStringLiteral("⏰ 命令超时")).size(), 1);
        QVERIFY(!lines.contains(QStringLiteral("❌ 启动应用失败")));
        const qsizetype timed_out = lines.indexOf(QStringLiteral("⏰ 命令超时"));
        QVERIFY(lines.indexOf(said, timed_out) > timed_out);
        QVERIFY(lines.indexOf(then, lines.indexOf(said, timed_out)) > timed_out);
    }

    // A device lost while the verification asks (after the first start, in the same trip): the
    // install is not verified, and no second start is made afresh.
    void a_device_lost_during_the_verification_is_not_verified() {
        Job job(server_->base_url(), R"({"drop_during": {"dump": 1}})");
        const JobReport report = install_app_version(job.context, version_101());
        QVERIFY2(report.end == JobReport::End::DeviceSteps, qPrintable(job.dialogs.join(u'|')));
        QCOMPARE(int(report.outcomes.at(0).kind), int(DeviceOutcome::Kind::NotVerified));
        QCOMPARE(job.dialogs, QStringList{QStringLiteral("安装警告/应用安装完成但验证失败。\n\n应用可能未正确安装。\n\n请在设备上手动检查。")});
        QVERIFY(job.log.contains(QStringLiteral("Installation verification failed")));
        QVERIFY(!job.log.contains(QStringLiteral("Attempting to start the app...")));
        QFile state(test::sim_device_folder(job.work.filePath(QStringLiteral("device"))) + QStringLiteral("/state.json"));
        QVERIFY(state.open(QIODevice::ReadOnly));
        QCOMPARE(json::parse(state.readAll().toStdString())["installed"]["com.example.big"].value("starts", 0), 1);
    }

    // The time-out ends the wait for a `bm install` that takes longer, not bm: the device may
    // still install. The result is unknown, and the device is asked once what it holds.
    void a_time_out_while_bm_installs_leaves_the_result_unknown() {
        Job job(server_->base_url(), R"({"slow_ms": {"install": 6000}})");
        const JobReport report = install_app_version(job.context, version_101());
        QVERIFY2(report.end == JobReport::End::DeviceSteps, qPrintable(job.dialogs.join(u'|')));
        QCOMPARE(int(report.outcomes.at(0).kind), int(DeviceOutcome::Kind::Unknown));
        QCOMPARE(job.dialogs, QStringList{QStringLiteral("结果未知/安装应用：安装结果未知：等待超时，但 bm install 已在设备上开始，设备可能仍会完成安装。\n\n"
                                                         "设备上现在没有安装 com.example.big。\n\n请稍后在设备上查看，或再安装一次。")});
        const QStringList lines = job.log.lines();
        const qsizetype unknown = lines.indexOf(QStringLiteral("⚠️ 安装结果未知：等待超时，但 bm install 已在设备上开始，设备可能仍会完成安装。"));
        QVERIFY2(unknown > 0 && lines.indexOf(QStringLiteral("🔎 设备上现在没有安装 com.example.big")) > unknown, qPrintable(lines.join(u'\n')));
        QVERIFY(lines.contains(QStringLiteral("⚡ 执行: -t FMR0223C13000649 shell bm dump -n com.example.big")));
        QVERIFY(!lines.contains(QStringLiteral("❌ 安装应用失败")));
    }

    // After both starts the app is watched: its PID must stay and no new fault log of it may
    // appear. Which fault logs are new is told by their names against what the folder held when
    // the install began: an old one of this app (dated in the future, as a device whose clock
    // is off writes it) and another app's new one are not this install's fault.
    void the_launch_check_decides_the_outcome_data() {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<bool>("old_and_other_fault_logs");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("dialog");  // its start
        QTest::addColumn<QString>("fault");   // the fault log's kind, when one was read
        using K = DeviceOutcome::Kind;
        using V = LaunchVerdict::State;
        QTest::newRow("stays up") << QByteArray("{}") << true << int(K::Installed) << int(V::Running)
                                  << "安装成功/应用版本 2.0.0 安装成功！\n\n请在设备上验证" << "";
        QTest::newRow("ends") << QByteArray(R"({"crash_on_start": {"com.example.small": {"seconds": 0.4, "kind": "exit"}}})") << false
                              << int(K::Crashed) << int(V::Crashed)
                              << "应用启动后崩溃/应用版本 2.0.0 已安装，但在设备 FMR0223C13000649 上启动后崩溃。\n\n应用的进程（PID " << "";
        QTest::newRow("fault log appears")
            << QByteArray(R"({"crash_on_start": {"com.example.small": {"seconds": 0.4, "kind": "jscrash"}}})") << true << int(K::Crashed) << int(V::Crashed)
            << "应用启动后崩溃/应用版本 2.0.0 已安装，但在设备 FMR0223C13000649 上启动后崩溃。\n\n类型：JS 崩溃（jscrash）\n原因：TypeError\n"
               "错误：TypeError: Cannot read property length of undefined\n位置：at onPageShow entry (entry/src/main/ets/pages/Index.ets:21:9)\n"
               "故障日志：jscrash-com.example.small-20010696-"
            << "jscrash";
        QTest::newRow("a freeze") << QByteArray(R"({"crash_on_start": {"com.example.small": {"seconds": 0.4, "kind": "appfreeze"}}})") << false
                                  << int(K::Crashed) << int(V::Crashed)
                                  << "应用启动后崩溃/应用版本 2.0.0 已安装，但在设备 FMR0223C13000649 上启动后崩溃。\n\n类型：应用无响应（appfreeze）\n"
                                     "原因：THREAD_BLOCK_6S\n错误：THREAD_BLOCK_6S: App main thread is not response!\n"
                                  << "appfreeze";
        QTest::newRow("no PID") << QByteArray(R"({"crash_on_start": {"com.example.small": {"seconds": 0, "kind": "exit"}}})") << false
                                << int(K::NotRunning) << int(V::NotRunning)
                                << "应用未运行/应用版本 2.0.0 已安装，但在设备 FMR0223C13000649 上启动后没有运行。\n\n启动后没有找到应用的进程" << "";
        QTest::newRow("device lost during the check") << QByteArray(R"({"drop_during": {"pidof": 1}})") << false << int(K::Unknown) << int(V::Unknown)
                                                      << "结果未知/启动检查：应用已安装，但无法判断它启动后是否保持运行：设备没有回答" << "";
    }
    void the_launch_check_decides_the_outcome() {
        QFETCH(QByteArray, device);
        QFETCH(bool, old_and_other_fault_logs);
        QFETCH(QString, dialog);
        QFETCH(QString, fault);
        Job job(server_->base_url(), device);
        job.context.app = read_app(data_.document()["apps"][1]);
        job.context.launch_check_ms = 2000;
        job.context.launch_poll_ms = 200;
        const QString folder = test::sim_device_folder(job.work.filePath(QStringLiteral("device")));
        const QString faults = folder + QStringLiteral("/files/data/log/faultlog/faultlogger/");
        if (old_and_other_fault_logs) {
            QVERIFY(QDir().mkpath(faults));
            QFile old(faults + QStringLiteral("jscrash-com.example.small-20010836-9999999999999.log"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("Reason:TypeError\n");
            // Another app, whose name begins with this one's, faults while the job runs.
            const qint64 now = QDateTime::currentMSecsSinceEpoch() + qgetenv("HDC_SIM_CLOCK_OFFSET_MS").toLongLong();
            QFile state(folder + QStringLiteral("/state.json"));
            QVERIFY(state.open(QIODevice::WriteOnly));
            state.write(json{{"installed", {{"com.example.small.demo", {{"versionCode", 1}, {"versionName", "1"}}}}},
                             {"running", {{"com.example.small.demo", 777}}},
                             {"faults_due", {{{"bundle", "com.example.small.demo"}, {"pid", 777}, {"kind", "jscrash"}, {"started_ms", now}, {"at_ms", now + 1200}}}}}
                            .dump()
                            .c_str());
        }
        const JobReport report = install_app_version(job.context, read_version(data_.document()["apps"][1]["versions"][0]));
        QVERIFY2(report.end == JobReport::End::DeviceSteps, qPrintable(job.dialogs.join(u'|')));
        const DeviceOutcome& outcome = report.outcomes.at(0);
        QTEST(int(outcome.kind), "kind");
        QVERIFY(outcome.launch);
        QTEST(int(outcome.launch->state), "verdict");
        QCOMPARE(job.dialogs.size(), 1);
        QVERIFY2(job.dialogs[0].startsWith(dialog), qPrintable(job.dialogs[0]));
        QCOMPARE(outcome.launch->fault ? outcome.launch->fault->name.kind : QString(), fault);
        if (outcome.launch->fault) {
            // The whole log, as the device holds it.
            QFile on_device(faults + outcome.launch->fault->name.file);
            QVERIFY(on_device.open(QIODevice::ReadOnly));
            QCOMPARE(outcome.launch->fault->text, QString::fromUtf8(on_device.readAll()));
        }
        QCOMPARE(report.devices_changed(), outcome.kind == DeviceOutcome::Kind::Unknown);
        // The other app did fault while this one was watched.
        if (old_and_other_fault_logs && outcome.launch->state == LaunchVerdict::State::Running) {
            QVERIFY(!QDir(faults).entryList({QStringLiteral("jscrash-com.example.small.demo-*")}).isEmpty());
        }
        // Both starts came before the check, and nothing was asked after it.
        const QStringList lines = job.log.lines();
        const qsizetype check = lines.indexOf(QRegularExpression(QStringLiteral("🔎 启动检查.*")));
        QVERIFY2(check > lines.indexOf(QStringLiteral("App started successfully")), qPrintable(lines.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestInstallJob)
#include "test_install_job.moc"
