// The install job end to end in the program (real catalogue server, simulated device, widgets):
// what it does on the device and says, from a full install to each way it fails. Its control
// while it runs (cancel, Esc, the buttons, one job at a time) is test_install_control's.
#include "install_fixture.h"
#include "install/job_lock.h"
#include "ui/device_selector.h"
#include "ui/job_progress.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace quillfern;
using nlohmann::json;
using test::AppHarness;
using test::DialogAnswerer;
using test::device_commands;
using test::install;
using test::pick;

class TestInstall final : public QObject {
    Q_OBJECT
private:
    test::InstallFixture fixture_;

private Q_SLOTS:
    void initTestCase() { QVERIFY(fixture_.serve()); }

    void a_full_install_on_a_fresh_device() {
        QTemporaryDir base;
        auto h = fixture_.start("{}", base.filePath(QStringLiteral("下载 目录 with blanks")));
        ModernDesignInstaller* app = h->app();
        pick(*h, 0, 0);
        // The outcome is shown once the job is over: both starts made, the button back, the
        // download folder free for another job.
        QString button_during;
        bool running_during = true;
        bool folder_busy_during = true;
        int starts_during = 0;
        h->dialogs().handle([&](QDialog* d) {
            button_during = app->install_button->text();
            running_during = app->install_running();
            folder_busy_during = JobLock(app->download_dir).busy();
            starts_during = h->device_state()["installed"]["com.example.one"].value("starts", 0);
            QTest::mouseClick(DialogAnswerer::find_button(d, QStringLiteral("确定")), Qt::LeftButton);
        });
        install(*h);
        const QStringList log = h->log_messages();
        QVERIFY(log.contains(QStringLiteral("𝓋 选中的版本号: '2.0.0' (version_id=101)")));
        QVERIFY(log.contains(QStringLiteral("🚀 开始安装版本ID 101 版本号 2.0.0")));
        // The checksums come from the details pane's info, not from a second request for it.
        const QStringList job_lines = log.mid(log.indexOf(QStringLiteral("🚀 开始安装版本ID 101 版本号 2.0.0")));
        QVERIFY(job_lines.filter(QStringLiteral("🌐 获取版本信息")).isEmpty());
        QVERIFY(job_lines.contains(QStringLiteral("🔒 SHA-256 校验通过: entry-101.hap")));
        QVERIFY(log.contains(QStringLiteral("⚠️ 停止应用失败，但继续执行")));
        QVERIFY(log.contains(QStringLiteral("⚠️ 彻底卸载旧版本失败，但继续执行")));
        QVERIFY(log.contains(QStringLiteral("Deploy path (Android format): data/local/tmp/1")));
        QVERIFY(log.contains(QStringLiteral("App installation verification successful (bm dump)")));
        QVERIFY(log.contains(QStringLiteral("App started successfully")));
        QStringList steps;
        for (const QString& line : log) {
            if (line.startsWith(QStringLiteral("📋 "))) steps.append(line);
        }
        QCOMPARE(steps, (QStringList{QStringLiteral("📋 停止应用..."), QStringLiteral("📋 彻底卸载旧版本..."),
                                    QStringLiteral("📋 创建部署目录..."), QStringLiteral("📋 清理安装包缓存..."),
                                    QStringLiteral("📋 上传HSP..."), QStringLiteral("📋 上传HAP..."), QStringLiteral("📋 安装应用..."),
                                    QStringLiteral("📋 启动应用...")}));
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装成功"));
        QCOMPARE(h->dialogs().seen().last().message, QStringLiteral("应用版本 2.0.0 安装成功！\n\n请在设备上验证"));
        QCOMPARE(button_during, QStringLiteral("🚀 安装选中版本"));
        QVERIFY(!running_during);
        QVERIFY(!folder_busy_during);
        QCOMPARE(starts_during, 2);
        QCOMPARE(app->install_button->text(), QStringLiteral("🚀 安装选中版本"));
        QVERIFY(app->install_button->isEnabled());
        const json state = h->device_state();
        QVERIFY(state["installed"]["com.example.one"]["starts"] == 2);
        QCOMPARE(device_commands(*h).filter(QStringLiteral("file send")),
                 (QStringList{QStringLiteral("file send data/local/tmp/1"), QStringLiteral("file send data/local/tmp/1")}));
        QVERIFY(!state.contains("injections"));
        // The second start comes once the verification has found the app, and ends the job; after it
        // only the window's question of what the device holds, which comes once the dialog has been
        // up a moment.
        const QStringList commands = device_commands(*h);
        const qsizetype last_start = commands.lastIndexOf(QStringLiteral("aa start -a EntryAbility -b com.example.one -m entry"));
        QVERIFY2(last_start > 0, qPrintable(commands.join(u'\n')));
        QCOMPARE(commands.at(last_start - 1), QStringLiteral("bm dump -n com.example.one"));
        for (const QString& after : commands.mid(last_start + 1)) QCOMPARE(after, QStringLiteral("bm dump -n com.example.one"));
    }

#ifndef Q_OS_WIN  // no Windows path holds a double quote
    // hdc splits `file send`'s paths at double quotes: a download folder holding one is refused
    // before anything is fetched and before any device command, so the device keeps its app.
    void a_download_folder_hdc_cannot_take_is_refused_before_the_device_is_touched() {
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("dl\"q"));
        auto h = fixture_.start("{}", folder);
        json state = h->device_state();
        state["installed"]["com.example.one"] = {{"versionCode", 1}, {"versionName", "1.0.0"}, {"mainElement", "EntryAbility"},
                                                 {"modules", {{{"name", "entry"}, {"type", "entry"}, {"mainElement", "EntryAbility"}}}}};
        h->set_device_state(state);
        pick(*h, 0, 0);
        install(*h);
        QCOMPARE(h->dialogs().seen().size(), 1);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("错误"));
        QVERIFY2(h->dialogs().seen().last().message.contains(QStringLiteral("路径中有双引号（\"）")), qPrintable(h->dialogs().seen().last().message));
        QVERIFY2(h->dialogs().seen().last().message.contains(QDir::toNativeSeparators(folder)), qPrintable(h->dialogs().seen().last().message));
        QCOMPARE(device_commands(*h), QStringList());
        QVERIFY(h->device_state()["installed"].contains("com.example.one"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/1")));
    }
#endif

    // hdc's `file send` never makes folders: whatever the device holds at the deploy path, the
    // packages must end up inside a folder there.
    void the_deploy_folder_is_made_on_the_device_data() {
        QTest::addColumn<int>("app_row");
        QTest::addColumn<int>("version_row");
        QTest::addColumn<QString>("folder");  // on the device
        QTest::addColumn<bool>("stray_file");  // left by an earlier upload into the missing folder
        QTest::newRow("default, fresh device") << 0 << 0 << "data/local/tmp/1" << false;
        QTest::newRow("default, stray file") << 0 << 0 << "data/local/tmp/1" << true;
        QTest::newRow("absolute") << 3 << 0 << "/data/local/tmp/absolute" << false;
        QTest::newRow("relative, stray file") << 3 << 1 << "data/local/tmp/relative" << true;
        QTest::newRow("trailing slash, stray file") << 3 << 2 << "data/local/tmp/trailing" << true;
        QTest::newRow("blank and quote") << 3 << 3 << "data/local/tmp/it's a folder" << false;
    }
    void the_deploy_folder_is_made_on_the_device() {
        QFETCH(int, app_row);
        QFETCH(int, version_row);
        QFETCH(QString, folder);
        QFETCH(bool, stray_file);
        auto h = fixture_.start();
        if (stray_file) {
            QFile stray(h->device_file(folder));
            QVERIFY(QDir().mkpath(QFileInfo(stray.fileName()).absolutePath()));
            QVERIFY(stray.open(QIODevice::WriteOnly));
            stray.write("an earlier upload");
        }
        pick(*h, app_row, version_row);
        install(*h);
        // On failure: the dialog, then the log's end (QtTest cuts long messages short).
        QVERIFY2(h->dialogs().seen().last().title == u"安装成功",
                 qPrintable(h->dialogs().seen().last().title + u'/' + h->dialogs().seen().last().message + u'\n' +
                            h->log_messages().mid(h->log_messages().size() - 12).join(u'\n')));
        QVERIFY(QFileInfo(h->device_file(folder)).isDir());
        const int vid = (app_row == 0 ? 100 : 400) + version_row + 1;
        QVERIFY(QFileInfo(h->device_file(folder + QStringLiteral("/entry-%1.hap").arg(vid))).isFile());
        QVERIFY(QFileInfo(h->device_file(folder + QStringLiteral("/lib-%1.hsp").arg(vid))).isFile());
        const json state = h->device_state();
        const char* bundle = app_row == 0 ? "com.example.one" : "com.example.four";
        QVERIFY(state["installed"][bundle]["starts"] == 2);
        QVERIFY(!state.contains("injections"));
    }

    // A device lost in the middle of a step: hdc says nothing of it (no marker, exit 0); the step
    // must still count as failed. The device stays away until it is plugged in again; then the
    // next try installs.
    void a_device_lost_during_a_step_ends_the_job_and_the_next_try_installs_data() {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("the folder step") << QByteArray(R"({"drop_during": {"mkdir": 1}})") << "创建部署目录"
                                         << "创建部署目录失败:\n无法在设备上创建部署目录: data/local/tmp/1";
        // The removal shares its round trip with the stop and the folder: the steps after it are
        // tried on their own, and the folder step finds the device gone.
        QTest::newRow("the old version's removal") << QByteArray(R"({"drop_during": {"uninstall": 1}})") << "彻底卸载旧版本"
                                                   << "创建部署目录失败:\n";
        QTest::newRow("the HSP upload") << QByteArray(R"({"drop_during_send": 1})") << "上传HSP" << "上传HSP失败:\n文件传输未完成：";
        // bm goes on without the device: the outcome is unknown, not failed.
        QTest::newRow("the install") << QByteArray(R"({"drop_during": {"install": 1}})") << "安装应用" << "安装应用失败:\n安装结果未知：";
    }
    void a_device_lost_during_a_step_ends_the_job_and_the_next_try_installs() {
        QFETCH(QByteArray, device);
        QFETCH(QString, step);
        QFETCH(QString, message);
        auto h = fixture_.start(device);
        pick(*h, 0, 0);
        install(*h);
        const DialogAnswerer::Seen failed = h->dialogs().seen().last();
        QCOMPARE(failed.title, QStringLiteral("错误"));
        QVERIFY2(failed.message.startsWith(message), qPrintable(failed.message));
        const QStringList log = h->log_messages();
        const QStringList during = log.mid(log.indexOf(QStringLiteral("📋 %1...").arg(step)));
        const qsizetype failed_at = during.indexOf(QStringLiteral("❌ %1失败").arg(step));
        QVERIFY(failed_at > 0);
        QVERIFY(!during.mid(0, failed_at).contains(QStringLiteral("✅ 命令执行成功")));
        QVERIFY(!log.contains(QStringLiteral("Installation completed successfully")));
        QVERIFY(!h->device_state()["installed"].contains("com.example.one"));

        // The header and the buttons tell at once that the device is gone; "刷新" finds it again.
        QCOMPARE(h->app()->status_text->text(), QStringLiteral("设备未连接"));
        QVERIFY(!h->app()->install_button->isEnabled());
        h->plug_in_again();
        h->app()->detect_hdc_tool();
        QCOMPARE(h->app()->status_text->text(), QStringLiteral("HDC已连接"));
        install(*h);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装成功"));
        QVERIFY(h->device_state()["installed"]["com.example.one"]["starts"] == 2);
    }

    // The device went away after detection: the job says so, and the header follows at once.
    void a_job_that_finds_no_device_updates_the_header() {
        auto h = fixture_.start();
        QTRY_COMPARE(h->app()->status_text->text(), QStringLiteral("HDC已连接"));
        pick(*h, 0, 0);
        h->configure_device(R"({"devices": []})");
        install(*h);
        QCOMPARE(h->dialogs().seen().last().message, QStringLiteral("未检测到已连接设备，请通过 USB 连接鸿蒙设备后重试。"));
        QCOMPARE(h->app()->status_text->text(), QStringLiteral("设备未连接"));
        QVERIFY(!h->app()->install_button->isEnabled());
    }

    void the_job_reaches_only_the_chosen_device() {
        auto h = fixture_.start(R"({"devices": ["LAB-A", "127.0.0.1:5555"]})");
        ModernDesignInstaller* app = h->app();
        QTRY_VERIFY(app->device_selector->isVisible());
        app->device_selector->combo()->setCurrentIndex(1);
        pick(*h, 0, 0);
        install(*h);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装成功"));
        QVERIFY(h->device_state(QStringLiteral("LAB-A"))["installed"]["com.example.one"]["starts"] == 2);  // listed second
        QVERIFY(!h->device_state(QStringLiteral("127.0.0.1:5555"))["installed"].contains("com.example.one"));
        for (const json& r : h->device_log()) {
            // The installed-version line asks every usable device what it holds, read-only.
            if (r.value("device_command", "") == "bm dump -n com.example.one") continue;
            if (r.contains("device")) QVERIFY2(r.value("target", "") == "LAB-A", r.dump().c_str());
        }
    }

    // An "HDC 服务器" that does not answer: the header, the job and uninstall say so and what to
    // check, instead of asking for a cable.
    void an_hdc_server_out_of_reach_is_named() {
        AppHarness::Options options;
        options.server_base_url = fixture_.server().base_url();
        options.device_config = QByteArray(R"({"server": "127.0.0.1:8710", "connect_fail_ms": 100})");
        options.hdc_server = QStringLiteral("127.0.0.1:9999");
        AppHarness h(options);
        h.app()->install_verify_delay_ms = 0;
        QVERIFY(h.wait_for_log(QStringLiteral("📝 Selected version: 2.0.0 (version_id=101)")));
        QTRY_COMPARE(h.app()->status_text->text(), QStringLiteral("HDC异常"));
        QVERIFY(h.log_messages().contains(QStringLiteral("❌ 无法连接到 HDC 服务器 127.0.0.1:9999（hdc：Connect server failed）")));
        pick(h, 0, 0);
        install(h);
        const DialogAnswerer::Seen shown = h.dialogs().seen().last();
        QCOMPARE(shown.title, QStringLiteral("错误"));
        QVERIFY2(shown.message.startsWith(QStringLiteral("无法连接到 HDC 服务器 127.0.0.1:9999。\n\nhdc 输出：Connect server failed\n\n"
                                                         "请检查设置中的“HDC 服务器”地址")),
                 qPrintable(shown.message));
        h.app()->uninstall_current_app();
        QTRY_COMPARE(h.dialogs().seen().last().title, QStringLiteral("卸载失败"));
        QVERIFY(h.dialogs().seen().last().message.startsWith(QStringLiteral("无法连接到 HDC 服务器 127.0.0.1:9999。")));
    }

    // Devices on another machine's hdc server: every call names that server first.
    void every_call_goes_to_the_configured_hdc_server() {
        AppHarness::Options options;
        options.server_base_url = fixture_.server().base_url();
        options.device_config = QByteArray(R"({"server": "127.0.0.1:8710"})");
        options.hdc_server = QStringLiteral("127.0.0.1:8710");
        AppHarness h(options);
        h.app()->install_verify_delay_ms = 0;
        QVERIFY(h.wait_for_log(QStringLiteral("📝 Selected version: 2.0.0 (version_id=101)")));
        QTRY_COMPARE(h.app()->status_text->text(), QStringLiteral("HDC已连接"));
        pick(h, 0, 0);
        install(h);
        QCOMPARE(h.dialogs().seen().last().title, QStringLiteral("安装成功"));
        const QList<json> calls = h.device_log();
        // The install's own calls among them: the uploads and bm.
        QVERIFY(std::any_of(calls.begin(), calls.end(), [](const json& r) { return r["args"].dump().find("\"send\"") != std::string::npos; }));
        QVERIFY(std::any_of(calls.begin(), calls.end(), [](const json& r) { return r.value("device_command", "").starts_with("bm install"); }));
        for (const json& r : calls) {
            QVERIFY2(r["args"].size() >= 2 && r["args"][0] == "-s" && r["args"][1] == "127.0.0.1:8710", r.dump().c_str());
        }
    }

    // Three devices: one installs, one refuses the packages' signature, one is unplugged during
    // the upload. The packages are fetched once, each device's lines carry its key, and one
    // summary tells each outcome.
    void install_on_every_device_reports_each_device() {
        auto h = fixture_.start(R"({"devices": ["GOOD",
            {"key": "CONFLICT", "fail": {"install": "error: failed to install bundle.\ncode:9568332\nerror: install sign info inconsistent."}},
            {"key": "LOST", "drop_during_send": 1}]})");
        ModernDesignInstaller* app = h->app();
        QTRY_VERIFY(app->install_all_button->isVisible());
        pick(*h, 0, 0);
        fixture_.server().reset();
        const qsizetype dialogs_before = h->dialogs().seen().size();
        // The bar only moves forward in a job, and is full once every device is done.
        QList<int> shown;
        const QMetaObject::Connection recording = connect(app->job_progress->bar(), &QProgressBar::valueChanged, this, [&shown](int value) {
            if (value >= 0) shown.append(value);
        });
        const auto stop_recording = qScopeGuard([&] { disconnect(recording); });
        QTest::mouseClick(app->install_all_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 60000);
        QTest::qWait(20);
        QVERIFY(!shown.isEmpty());
        QStringList values;
        for (int value : shown) values.append(QString::number(value));
        QVERIFY2(std::is_sorted(shown.begin(), shown.end()), qPrintable(values.join(u' ')));
        QCOMPARE(shown.last(), 1000);

        const DialogAnswerer::Seen summary = h->dialogs().seen().last();
        QCOMPARE(summary.title, QStringLiteral("安装结果"));
        QVERIFY2(summary.message.startsWith(QStringLiteral("应用版本 2.0.0：3 台设备中 1 台安装成功\n\n")), qPrintable(summary.message));
        QVERIFY(summary.message.contains(QStringLiteral("✅ GOOD：安装成功")));
        QVERIFY(summary.message.contains(QStringLiteral("❌ CONFLICT：安装应用失败\n安装失败：签名不一致。")));
        QVERIFY(summary.message.contains(QStringLiteral("❌ LOST：上传HSP失败\n文件传输未完成：")));
        QCOMPARE(h->dialogs().seen().size(), dialogs_before + 1);  // the summary and nothing else
        QVERIFY(h->device_state(QStringLiteral("GOOD"))["installed"]["com.example.one"]["starts"] == 2);
        QVERIFY(!h->device_state(QStringLiteral("CONFLICT"))["installed"].contains("com.example.one"));
        QVERIFY(!h->device_state(QStringLiteral("LOST"))["installed"].contains("com.example.one"));
        const QStringList log = h->log_messages();
        QVERIFY(log.contains(QStringLiteral("[GOOD] 📋 停止应用...")));
        QVERIFY(log.contains(QStringLiteral("[LOST] ❌ 上传HSP失败")));
        QVERIFY(log.contains(QStringLiteral("[GOOD] App started successfully")));
        int package_gets = 0;
        for (const json& r : fixture_.server().requests()) {
            if (r["method"] == "GET" && r["path"].get<std::string>().find("/download") != std::string::npos) ++package_gets;
        }
        QCOMPARE(package_gets, 2);  // one HAP, one HSP, for all three devices
        QVERIFY(app->install_button->isEnabled());
        QVERIFY(app->install_all_button->isEnabled());
    }

    // A version whose published checksum its package does not have: refused twice, one dialog
    // naming the file and both hashes, nothing sent to the device, nothing left on disk.
    void a_wrong_checksum_is_refused_and_nothing_is_installed() {
        // Published before start-up: the job checks against the page entry listed then.
        fixture_.server().publish_wrong_checksum(QStringLiteral("101"), QStringLiteral("hap"));
        const auto restore = qScopeGuard([this] { fixture_.server().reset(); });
        auto h = fixture_.start();
        pick(*h, 0, 0);
        install(*h);
        const DialogAnswerer::Seen shown = h->dialogs().seen().last();
        QCOMPARE(shown.title, QStringLiteral("错误"));
        QVERIFY2(shown.message.startsWith(QStringLiteral("文件校验失败：entry-101.hap\n\n发布的 SHA-256：\n")), qPrintable(shown.message));
        QVERIFY(!h->log_messages().contains(QStringLiteral("📋 停止应用...")));
        QVERIFY(!h->device_state()["installed"].contains("com.example.one"));
        QVERIFY(!QFileInfo::exists(h->home() + QStringLiteral("/downloads/1/101/entry-101.hap")));
        QVERIFY(!QFileInfo::exists(h->home() + QStringLiteral("/downloads/1/101/entry-101.hap.part")));
    }

    void a_signature_conflict_ends_after_the_install_step() {
        auto h = fixture_.start();
        pick(*h, 0, 1);
        install(*h);
        const DialogAnswerer::Seen& shown = h->dialogs().seen().last();
        QCOMPARE(shown.title, QStringLiteral("错误"));
        QVERIFY2(shown.message.startsWith(QStringLiteral("安装应用失败:\n安装失败：签名不一致。")), qPrintable(shown.message));
        QVERIFY(h->log_messages().contains(QStringLiteral("❌ 安装应用失败")));
        QVERIFY(!h->log_messages().contains(QStringLiteral("Verifying installation result...")));
        QVERIFY(h->app()->install_button->isEnabled());
    }

    void verification_paths_data() {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QString>("expect_line");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("start fails, install succeeded")
            << QByteArray("{\"fail\": {\"start\": \"error: failed to start ability.\\nError Code:10104001\"}}")
            << QStringLiteral("⚠️ 启动应用失败，但安装可能成功") << QStringLiteral("安装成功");
        QTest::newRow("dump -n fails, dump -a lists it")
            << QByteArray("{\"fail\": {\"dump\": \"error: failed to get information and the parameters may be wrong.\"}}")
            << QStringLiteral("App installation verification successful (bm dump -a)") << QStringLiteral("安装成功");
        QTest::newRow("listed only in another case")
            << QByteArray("{\"fail\": {\"dump\": \"error: nope\", \"dump-a\": \"ID: 100:\\n\\tCOM.EXAMPLE.ONE\"}}")
            << QStringLiteral("Installation verification failed") << QStringLiteral("安装警告");
        QTest::newRow("no device") << QByteArray("{\"devices\": []}") << QStringLiteral("🚀 开始安装版本ID 101 版本号 2.0.0")
                                   << QStringLiteral("错误");
    }
    void verification_paths() {
        QFETCH(QByteArray, device);
        QFETCH(QString, expect_line);
        QFETCH(QString, dialog);
        auto h = fixture_.start(device);
        pick(*h, 0, 0);
        install(*h);
        QVERIFY2(h->log_messages().contains(expect_line), qPrintable(h->log_messages().join(u'\n')));
        QCOMPARE(h->dialogs().seen().last().title, dialog);
        if (dialog == u"安装成功") QVERIFY(h->log_messages().contains(QStringLiteral("Attempting to start the app...")));
        if (dialog == u"错误") {
            QCOMPARE(h->dialogs().seen().last().message, QStringLiteral("未检测到已连接设备，请通过 USB 连接鸿蒙设备后重试。"));
            QVERIFY(h->log_messages().filter(QStringLiteral("📥")).isEmpty());
        }
        if (dialog == u"安装警告") {
            QCOMPARE(h->dialogs().seen().last().message, QStringLiteral("应用安装完成但验证失败。\n\n应用可能未正确安装。\n\n请在设备上手动检查。"));
            // The second start went to the device with the verification; the log says so.
            QVERIFY(!h->log_messages().contains(QStringLiteral("Attempting to start the app...")));
            QVERIFY(h->log_messages().contains(QStringLiteral("aa start output: start ability successfully.")));
        }
    }

    void a_hostile_bundle_name_is_quoted_end_to_end() {
        auto h = fixture_.start();
        pick(*h, 1, 0);
        install(*h);
        const json state = h->device_state();
        QVERIFY(!state.contains("injections"));
        QVERIFY(state["installed"].contains("com.x $(touch /tmp/pwned) 'q'"));
        QVERIFY(state["installed"]["com.x $(touch /tmp/pwned) 'q'"]["starts"] == 2);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/pwned")));
    }

    void deploy_paths_and_version_ids() {
        auto h = fixture_.start();
        // Backslashes become slashes.
        pick(*h, 2, 0);
        install(*h);
        QVERIFY(h->log_messages().contains(QStringLiteral("Deploy path (Android format): data/local/tmp/three")));
        // A deploy_path that is not text ends the job as an unexpected failure.
        pick(*h, 2, 1);
        install(*h);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装错误"));
        QVERIFY(h->dialogs().seen().last().message.startsWith(QStringLiteral("安装异常：")));
        // Version id 0: no job at all.
        pick(*h, 2, 2);
        const int lines = h->log_messages().size();
        QTest::mouseClick(h->app()->install_button, Qt::LeftButton);
        QTRY_COMPARE(h->dialogs().seen().last().message, QStringLiteral("无法获取选中版本，请先刷新版本列表后重试。"));
        QVERIFY(h->log_messages().mid(lines).filter(QStringLiteral("🚀 开始安装")).isEmpty());
    }
};

QTEST_MAIN(TestInstall)
#include "test_install.moc"
