// The install job without a window: the core's job against the catalogue server and the
// simulated device, as the command line runs it.
#include "core_support.h"
#include "install/install_job.h"

#include <QtCore/QDir>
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
};

QTEST_GUILESS_MAIN(TestInstallJob)
#include "test_install_job.moc"
