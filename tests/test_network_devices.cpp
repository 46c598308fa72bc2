// Devices over the network in the window: connecting one by address, a remembered one that comes
// back by itself, and the devices of several lab machines' hdc servers.
#include "app_support.h"
#include "device/widgets/connect_dialog.h"
#include "ui/device_selector.h"
#include "ui/list_views.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <limits>

using namespace quillfern;
using nlohmann::json;
using test::AppHarness;
using test::DialogAnswerer;

namespace {

const QString kTablet = QStringLiteral("192.168.1.30:5555");
// A network device: hdc knows it only once `tconn` reached it.
const QByteArray kTabletConfig = R"({"devices": [{"key": "192.168.1.30:5555", "connection": "TCP", "tconn_first": true}]})";

}  // namespace

class TestNetworkDevices final : public QObject {
    Q_OBJECT
private:
    test::CatalogueData data_;
    std::unique_ptr<test::CatalogueServer> server_;

    std::unique_ptr<AppHarness> start(const QByteArray& devices, const QString& hdc_server = {}, const QStringList& remembered = {}) {
        AppHarness::Options options;
        options.server_base_url = server_->base_url();
        options.device_config = devices;
        options.hdc_server = hdc_server;
        options.network_devices = remembered;
        auto h = std::make_unique<AppHarness>(options);
        h->app()->install_verify_delay_ms = 0;
        h->wait_for_log(QStringLiteral("📝 Selected version: 2.0.0 (version_id=101)"));
        return h;
    }
    // Clicks "🔗 连接网络设备", types the address and presses "连接"; when the dialog stays open
    // (a failure was shown), presses "取消". Returns whether it stayed.
    static bool connect_by_hand(AppHarness& h, const QString& address) {
        bool stayed = false;
        h.dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::ConnectDialog*>(d);
            QVERIFY(dialog);
            dialog->address_entry()->lineEdit()->setText(address);
            QTest::mouseClick(dialog->connect_button(), Qt::LeftButton);
            stayed = dialog->isVisible();
            if (stayed) QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        });
        QTest::mouseClick(h.app()->connect_device_button, Qt::LeftButton);
        return stayed;
    }
    static QStringList remembered_devices(const AppHarness& h) {
        QFile f(h.settings_path());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList ids;
        for (const json& id : json::parse(f.readAll().toStdString(), nullptr, false).value("network_devices", json::array())) {
            ids.append(QString::fromStdString(id.get<std::string>()));
        }
        return ids;
    }
    static int runs_of(const AppHarness& h, const char* command) {
        int runs = 0;
        for (const json& r : h.device_log()) {
            if (!r["args"].empty() && r["args"].dump().find(command) != std::string::npos) ++runs;
        }
        return runs;
    }
    static void install(AppHarness& h) {
        QTest::mouseClick(h.app()->install_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!h.app()->install_running(), 60000);
        QTest::qWait(20);
    }

private Q_SLOTS:
    void initTestCase() {
        json& app = data_.add_app(1, QStringLiteral("App 1"));
        app["bundle_name"] = "com.example.one";
        data_.add_installable_version(app, 101, QStringLiteral("2.0.0"), {20000, QStringLiteral("demo-release-cert")});
        data_.save();
        server_ = std::make_unique<test::CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }

    // What `tconn` answers, as the real client words it: connected, already connected, nothing
    // there, and an address that is none (refused before hdc is asked).
    void connecting_by_address_data() {
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("line");          // in the log
        QTest::addColumn<QString>("dialog");        // the start of what a dialog says; empty: none
        QTest::addColumn<bool>("remembered");
        QTest::newRow("connect") << kTabletConfig << kTablet << "✅ 已连接网络设备 192.168.1.30:5555" << "" << true;
        QTest::newRow("connected already") << QByteArray(R"({"devices": [{"key": "192.168.1.30:5555", "connection": "TCP"}]})") << kTablet
                                           << "ℹ️ 网络设备 192.168.1.30:5555 已经连接" << "" << true;
        QTest::newRow("nothing answers there") << kTabletConfig << "192.168.1.99:5555"
                                               << "❌ 连接网络设备失败: 192.168.1.99:5555（hdc：[Fail]Connect failed）"
                                               << "192.168.1.99:5555 没有响应（hdc：[Fail]Connect failed）。\n\n请检查：\n1) 地址和端口是否正确" << false;
        QTest::newRow("no port") << kTabletConfig << "192.168.1.30" << "" << "设备地址无效：192.168.1.30" << false;
        // The client gives up on a device on 127.0.0.1 after about a second and connects it when
        // its slower handshake ends.
        QTest::newRow("a local device slower than the client waits")
            << QByteArray(R"({"devices": [{"key": "127.0.0.1:5555", "connection": "TCP", "tconn_first": true, "handshake_ms": 1500}]})")
            << "127.0.0.1:5555" << "✅ 已连接网络设备 127.0.0.1:5555" << "" << true;
    }
    void connecting_by_address() {
        QFETCH(QByteArray, devices);
        QFETCH(QString, address);
        QFETCH(QString, line);
        QFETCH(QString, dialog);
        QFETCH(bool, remembered);
        auto h = start(devices);
        ModernDesignInstaller* app = h->app();
        const qsizetype dialogs_before = h->dialogs().seen().size();
        const bool stayed = connect_by_hand(*h, address);
        QCOMPARE(stayed, !dialog.isEmpty());
        if (!line.isEmpty()) QVERIFY2(h->log_messages().contains(line), qPrintable(h->log_messages().join(u'\n')));
        if (dialog.isEmpty()) {
            QCOMPARE(h->dialogs().seen().size(), dialogs_before + 1);  // the connect dialog alone
            // Listed at once, and the device every command goes to.
            QCOMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
            QCOMPARE(app->selected_device(), address);
        } else {
            QVERIFY2(h->dialogs().seen().at(dialogs_before + 1).message.startsWith(dialog),
                     qPrintable(h->dialogs().seen().at(dialogs_before + 1).message));
        }
        QCOMPARE(remembered_devices(*h).contains(kTablet) || remembered_devices(*h).contains(address), remembered);
        if (address == u"192.168.1.30") QCOMPARE(runs_of(*h, "tconn"), 0);
    }

    // A remembered network device whose daemon restarted stays Offline for hdc until `tconn`:
    // "刷新" and the start of a job connect it again, once, and the job installs.
    void a_remembered_device_comes_back_by_itself_data() {
        QTest::addColumn<bool>("by_refresh");
        QTest::newRow("刷新") << true;
        QTest::newRow("the start of a job") << false;
    }
    void a_remembered_device_comes_back_by_itself() {
        QFETCH(bool, by_refresh);
        auto h = start(kTabletConfig, {}, {kTablet});
        ModernDesignInstaller* app = h->app();
        // Start-up's detection already connected it.
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        QVERIFY(h->log_messages().contains(QStringLiteral("✅ 网络设备 192.168.1.30:5555 已重新连接")));
        // The device reboots: its daemon is back, hdc lists it Offline.
        json state = h->device_state(kTablet);
        state["offline_until_tconn"] = true;
        h->set_device_state(state, kTablet);
        const int tconns = runs_of(*h, "tconn");
        if (by_refresh) {
            app->refresh_all();
            QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
            QCOMPARE(runs_of(*h, "tconn"), tconns + 1);
            QTRY_VERIFY(!app->version_tree->selected_ids().isEmpty());  // the app list came again
        }
        install(*h);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装成功"));
        QVERIFY(h->device_state(kTablet)["installed"]["com.example.one"]["starts"] == 2);
        QCOMPARE(runs_of(*h, "tconn"), tconns + 1);
        QVERIFY(h->log_messages().contains(QStringLiteral("🔄 重新连接网络设备 192.168.1.30:5555...")));
    }

    // Nothing answers at a remembered address: one try, said in the log, then the usual
    // no-device outcome.
    void a_remembered_device_out_of_reach_ends_as_no_device() {
        auto h = start(R"({"devices": []})", {}, {kTablet});
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("设备未连接"));
        QVERIFY(h->log_messages().contains(QStringLiteral("⚠️ 网络设备 192.168.1.30:5555 无法连接（hdc：[Fail]Connect failed）")));
        QCOMPARE(runs_of(*h, "tconn"), 1);
        app->install_selected_version();
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 60000);
        QTRY_COMPARE(h->dialogs().seen().last().message, QStringLiteral("未检测到已连接设备，请通过 USB 连接鸿蒙设备后重试。"));
        // It failed a moment ago: neither the job's listing nor the detection after it waits for
        // it again.
        QCOMPARE(runs_of(*h, "tconn"), 1);
        // Removing it from the dialog forgets it.
        h->dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::ConnectDialog*>(d);
            QTest::mouseClick(dialog->remove_button(kTablet), Qt::LeftButton);
            QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        });
        QTest::mouseClick(app->connect_device_button, Qt::LeftButton);
        QTRY_VERIFY(remembered_devices(*h).isEmpty());
    }

    // Remembered devices that are switched off: all tried at once, so together they cost one
    // time-out, not one each; each failed one is then left alone for a while, and the log says so
    // once. Meanwhile the device on USB works as ever.
    void devices_that_are_off_are_tried_together_then_left_alone_for_a_while() {
        const QStringList off{QStringLiteral("192.168.1.41:5555"), QStringLiteral("192.168.1.42:5555"), QStringLiteral("192.168.1.43:5555")};
        auto h = start(R"({"tconn_ms": 1500})", {}, off);
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        QList<json> tries;
        for (const json& r : h->device_log()) {
            if (r["args"][0] == "tconn") tries.append(r);
        }
        QCOMPARE(tries.size(), 3);
        qint64 last_start = 0;
        qint64 first_end = std::numeric_limits<qint64>::max();
        for (const json& r : tries) {
            last_start = std::max(last_start, r["started_ms"].get<qint64>());
            first_end = std::min(first_end, r["ended_ms"].get<qint64>());
        }
        QVERIFY2(last_start < first_end, "the tries ran one after another");
        for (const QString& id : off) {
            QVERIFY(h->log_messages().contains(QStringLiteral("⚠️ 网络设备 %1 无法连接（hdc：[Fail]Connect failed）").arg(id)));
        }
        // "刷新" twice and a job: no further try, one line each.
        for (int i = 0; i < 2; ++i) {
            app->refresh_all();
            QTRY_VERIFY(!app->version_tree->selected_ids().isEmpty());  // the app list came again
        }
        install(*h);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装成功"));
        QCOMPARE(runs_of(*h, "tconn"), 3);
        for (const QString& id : off) {
            QCOMPARE(h->count_log(QStringLiteral("⏸️ 网络设备 %1 刚才无法连接，60 秒内不再自动重新连接").arg(id)), 1);
        }
        // They stay in the device box, greyed, so the user sees them.
        QCOMPARE(app->device_selector->combo()->count(), 4);
        QCOMPARE(app->device_selector->combo()->itemText(0), QStringLiteral("192.168.1.41:5555 (TCP) · 离线"));
    }

    // Esc closes the connect dialog as "取消" does: nothing is connected or remembered.
    void escape_closes_the_connect_dialog() {
        auto h = start(kTabletConfig);
        bool closed = false;
        h->dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::ConnectDialog*>(d);
            QVERIFY(dialog);
            dialog->address_entry()->lineEdit()->setText(QStringLiteral("192.168.1.30:5555"));
            QTest::keyClick(dialog->address_entry()->lineEdit(), Qt::Key_Escape);
            closed = !dialog->isVisible() && dialog->result() == QDialog::Rejected;
            if (!closed) QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        });
        QTest::mouseClick(h->app()->connect_device_button, Qt::LeftButton);
        QVERIFY(closed);
        QCOMPARE(runs_of(*h, "tconn"), 0);
        QFile settings(h->settings_path());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains("192.168.1.30"));
    }

    // A connect that reached nothing leaves hdc an "Offline … unknown..." entry until its server
    // restarts; it is no device of the user's, so the device box does not offer it.
    void a_failed_connect_leaves_no_device_behind() {
        auto h = start("{}");
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        QVERIFY(connect_by_hand(*h, QStringLiteral("192.168.1.99:5555")));
        app->refresh_all();
        QTRY_VERIFY(!app->version_tree->selected_ids().isEmpty());
        QCOMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        QVERIFY(!app->device_selector->isVisible());
        QCOMPARE(app->devices().devices.size(), size_t(1));
        QVERIFY(!app->install_all_button->isVisible());
    }

    // An IPv6 network device is listed like any other ("[" opens hdc's own lines too), so once
    // connected it is not connected again at every "刷新".
    void an_ipv6_device_is_listed_and_left_connected() {
        const QString ipv6 = QStringLiteral("[::1]:5555");
        auto h = start(R"({"devices": [{"key": "[::1]:5555", "connection": "TCP", "tconn_first": true}]})", {}, {ipv6});
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        QCOMPARE(app->selected_device(), ipv6);
        for (int i = 0; i < 2; ++i) {
            app->refresh_all();
            QTRY_VERIFY(!app->version_tree->selected_ids().isEmpty());
        }
        QCOMPARE(runs_of(*h, "tconn"), 1);
    }

    // Two lab machines, two devices each: every device is listed with its server, a job on a
    // device of the second server reaches it through that server alone, and "📲 安装到全部设备"
    // covers all four with one summary.
    void the_devices_of_two_hdc_servers() {
        auto h = start(R"({"servers": {"127.0.0.1:8710": {"devices": ["A1", "A2"]},
                                       "127.0.0.1:8711": {"devices": ["B1", "B2"]}}})",
                       QStringLiteral("127.0.0.1:8710, 127.0.0.1:8711"));
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接 (4台设备)"));
        QComboBox* box = app->device_selector->combo();
        QCOMPARE(box->count(), 4);
        QCOMPARE(box->itemText(3), QStringLiteral("B2 (USB) @ 127.0.0.1:8711"));
        box->setCurrentIndex(3);
        QCOMPARE(app->selected_device(), QStringLiteral("B2@127.0.0.1:8711"));
        const qsizetype calls_before = h->device_log().size();
        install(*h);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装成功"));
        QVERIFY(h->device_state(QStringLiteral("B2@127.0.0.1:8711"))["installed"]["com.example.one"]["starts"] == 2);
        const QList<json> calls = h->device_log().mid(calls_before);
        for (const json& r : calls) {
            // The installed-version line asks every usable device what it holds, read-only.
            if (!r.contains("device") || r.value("device_command", "") == "bm dump -n com.example.one") continue;
            QVERIFY2(r["args"][0] == "-s" && r["args"][1] == "127.0.0.1:8711" && r["args"][2] == "-t" && r["args"][3] == "B2", r.dump().c_str());
        }

        QTest::mouseClick(app->install_all_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 60000);
        const DialogAnswerer::Seen summary = h->dialogs().seen().last();
        QVERIFY2(summary.message.startsWith(QStringLiteral("应用版本 2.0.0：4 台设备中 4 台安装成功")), qPrintable(summary.message));
        for (const char* id : {"A1@127.0.0.1:8710", "A2@127.0.0.1:8710", "B1@127.0.0.1:8711", "B2@127.0.0.1:8711"}) {
            QVERIFY2(summary.message.contains(QStringLiteral("✅ %1：安装成功").arg(QLatin1String(id))), id);
            QTRY_VERIFY(h->device_state(QString::fromLatin1(id))["installed"]["com.example.one"].value("starts", 0) >= 2);
        }
    }

    // One machine's server does not answer: it is named, and the other's devices still count.
    void one_hdc_server_down_while_the_other_answers() {
        auto h = start(R"({"connect_fail_ms": 100, "servers": {"127.0.0.1:8710": {"devices": ["A1", "A2"]}}})",
                       QStringLiteral("127.0.0.1:8710, 127.0.0.1:8799"));
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接 (2台设备)"));
        QVERIFY(h->log_messages().contains(
            QStringLiteral("⚠️ HDC 服务器 127.0.0.1:8799 没有响应，它的设备未列出（hdc：Connect server failed）")));
        install(*h);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装成功"));
    }
};

QTEST_MAIN(TestNetworkDevices)
#include "test_network_devices.moc"
