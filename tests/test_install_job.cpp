// The install job without a window: the core's job against the catalogue server and the
// simulated device, as the command line runs it.
#include "core_support.h"
#include "install/install_job.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;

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
    // 2.5 MiB upload at 1 MiB/s against a 1 s limit.
    void a_long_upload_is_not_cut_off_by_the_command_time_out() {
        QTemporaryDir work;
        QDir().mkpath(work.filePath(QStringLiteral("device")));
        QFile config(work.filePath(QStringLiteral("device/config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"send_rate_kib": 1024})");
        config.close();
        test::ScopedEnv state("HDC_SIM_STATE", work.filePath(QStringLiteral("device")).toUtf8());

        test::LogRecorder log;
        QStringList dialogs;
        InstallContext context;
        context.app = data_.document()["apps"][0];
        context.download_dir = work.filePath(QStringLiteral("downloads"));
        context.base_url = server_->base_url();
        context.hdc_path = test::tool_path(QStringLiteral("hdc-sim"));
        context.hdc_timeout_ms = 1000;
        context.verify_delay_ms = 0;
        context.ui.log = log.sink();
        context.ui.show_error = context.ui.show_warning = context.ui.show_success = [&](const QString& title, const QString& message) {
            dialogs.append(title + u'/' + message);
        };
        const JobReport report = install_app_version(context, data_.document()["apps"][0]["versions"][0]);
        QVERIFY2(report.end == JobReport::End::DeviceSteps, qPrintable(dialogs.join(u'|')));
        QCOMPARE(int(report.outcomes.at(0).kind), int(DeviceOutcome::Kind::Installed));
        QCOMPARE(dialogs, QStringList{QStringLiteral("安装成功/应用版本 1.0.0 安装成功！\n\n请在设备上验证")});
        QVERIFY(!log.contains(QStringLiteral("⏰ 命令超时")));
    }
};

QTEST_GUILESS_MAIN(TestInstallJob)
#include "test_install_job.moc"
