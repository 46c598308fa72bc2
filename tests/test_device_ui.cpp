// Detection, device ID and uninstall in the program, against the simulated device.
#include "app_support.h"
#include "device/widgets/udid_dialog.h"
#include "ui/device_selector.h"
#include "ui/toast.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

using namespace quillfern;
using test::AppHarness;
using test::DialogAnswerer;

class TestDeviceUi final : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<AppHarness> start(const QByteArray& config = "{}") {
        AppHarness::Options options;
        options.device_config = config;
        auto h = std::make_unique<AppHarness>(options);
        // Start-up's app list fails (no catalogue here); let its dialog come and go first.
        h->dialogs().wait_for_count(1, 10000);
        QTest::qWait(50);
        return h;
    }
    static void select_app(AppHarness& h, const QString& bundle) {
        h.app()->current_app = nlohmann::json{{"id", 7}, {"name", "天气"}, {"bundle_name", bundle.toStdString()}};
    }
    static int runs_of(const AppHarness& h, const std::string& command) {
        int n = 0;
        for (const auto& r : h.device_log()) {
            if (r.value("device_command", "").rfind(command, 0) == 0) ++n;
        }
        return n;
    }

private Q_SLOTS:
    void detection_turns_the_header_green_and_refresh_follows_the_device() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        QVERIFY(app->status_text->styleSheet().contains(app->theme().hex(QStringLiteral("bg_success"))));
        QVERIFY(app->install_button->isEnabled());
        QVERIFY(h->log_messages().contains(QStringLiteral("✅ HDC工具可用: Ver: 3.2.0f")));
        // One device: no choice is shown, and the selector still knows which device is meant.
        QVERIFY(!app->device_selector->isVisible());
        QVERIFY(!app->selected_device().isEmpty());
        QCOMPARE(app->device_selector->selected(), app->selected_device());

        h->configure_device("{\"devices\": []}");
        app->refresh_all();
        QCOMPARE(app->status_text->text(), QStringLiteral("设备未连接"));
        QVERIFY(app->status_text->styleSheet().contains(app->theme().hex(QStringLiteral("bg_warning"))));
        QVERIFY(!app->install_button->isEnabled());
        QVERIFY(!app->uninstall_button->isEnabled());
    }

    void device_id_shows_the_last_line_and_copies_it() {
        auto h = start("{\"fail\": {\"udid\": \"notice: something\\r\\nudid of current device is :\\r\\nABCDEF0123456789\\r\\n\"}}");
        ModernDesignInstaller* app = h->app();
        QString shown;
        h->dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::UdidDialog*>(d);
            QVERIFY(dialog);
            shown = dialog->udid_text()->toPlainText();
            QCOMPARE(dialog->size(), QSize(460, 240));
            // Selected and copied with the keyboard: exactly the UDID, nothing inserted for wrapping.
            dialog->udid_text()->setFocus();
            QTest::keyClick(dialog->udid_text(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(dialog->udid_text(), Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ABCDEF0123456789"));
            QGuiApplication::clipboard()->clear();
            QTest::mouseClick(DialogAnswerer::find_button(dialog, QStringLiteral("复制 UDID")), Qt::LeftButton);
        });
        // Pressed in the header, like a user would.
        QWidget* segments = app->header_segment_container;
        QTRY_VERIFY(segments->x() > 0);
        QTest::mousePress(segments->findChildren<QWidget*>().constFirst(), Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_COMPARE(shown, QStringLiteral("ABCDEF0123456789"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ABCDEF0123456789"));
        QVERIFY(h->log_messages().contains(QStringLiteral("🆔 设备UDID: ABCDEF0123456789")));
        QCOMPARE(app->_toast_window->message(), QStringLiteral("UDID 复制成功!"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void a_long_udid_wraps_inside_the_card() {
        auto h = start();
        const QString udid = QStringLiteral("0123456789ABCDEF").repeated(8);
        ui::UdidDialog dialog(h->root(), h->app()->theme(), udid, [] {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTextEdit* text = dialog.udid_text();
        QCOMPARE(text->toPlainText(), udid);
        QCOMPARE(dialog.size(), QSize(460, 240));
        QVERIFY(text->width() <= 400);
        const int line = QFontMetrics(text->font()).lineSpacing();
        QVERIFY2(text->document()->size().height() >= 2 * line, qPrintable(QString::number(text->document()->size().height())));
        QVERIFY(text->height() >= text->document()->size().height());  // every line shows
        dialog.close();
    }

    // Blanks, or only the heading (the device was lost before the UDID line came): a warning,
    // never the heading shown as the UDID.
    void an_answer_without_a_udid_warns_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("blank") << QByteArray("{\"fail\": {\"udid\": \"  \\r\\n\"}}");
        QTest::newRow("heading only") << QByteArray("{\"fail\": {\"udid\": \"udid of current device is :\"}}");
    }
    void an_answer_without_a_udid_warns() {
        QFETCH(QByteArray, config);
        auto h = start(config);
        const int before = h->dialogs().seen().size();
        h->app()->get_device_udid();
        QTRY_COMPARE(h->dialogs().seen().size(), before + 1);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("警告"));
        QCOMPARE(h->dialogs().seen().last().message,
                 QStringLiteral("未获取到设备UDID。\n\n请确认设备已连接并完成 HDC 授权，然后点击“刷新”重试。"));
        QVERIFY(h->log_messages().contains(QStringLiteral("⚠️ 未获取到UDID")));
    }

    // A device command that finds the device gone (lost before it, or during it): the header and
    // the buttons say so at once, without "刷新".
    void a_device_found_gone_by_a_command_shows_in_the_header_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("lost_before");
        QTest::addColumn<QString>("command");
        QTest::newRow("device ID, lost before") << QByteArray("{}") << true << "udid";
        QTest::newRow("device ID, lost during") << QByteArray(R"({"drop_during": {"udid": 1}})") << false << "udid";
        QTest::newRow("uninstall, lost before") << QByteArray("{}") << true << "uninstall";
    }
    void a_device_found_gone_by_a_command_shows_in_the_header() {
        QFETCH(QByteArray, config);
        QFETCH(bool, lost_before);
        QFETCH(QString, command);
        auto h = start(config);
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        if (lost_before) h->set_device_state(nlohmann::json{{"lost", true}});
        const int before = h->dialogs().seen().size();
        if (command == u"udid") {
            app->get_device_udid();
        } else {
            select_app(*h, QStringLiteral("com.example.weather"));
            app->uninstall_current_app();
        }
        QTRY_COMPARE(h->dialogs().seen().size(), before + 1);
        QCOMPARE(app->status_text->text(), QStringLiteral("设备未连接"));
        QVERIFY(!app->install_button->isEnabled());
        QVERIFY(!app->uninstall_button->isEnabled());
    }

    void uninstall_reports_each_outcome() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));

        // Nothing selected.
        app->current_app.reset();
        app->uninstall_current_app();
        QTRY_COMPARE(h->dialogs().seen().last().message, QStringLiteral("请先选择要卸载的应用"));

        // Not installed: the explanation of a missing bundle.
        select_app(*h, QStringLiteral("com.example.weather"));
        QTest::mouseClick(app->uninstall_button, Qt::LeftButton);
        QTRY_COMPARE(h->dialogs().seen().last().title, QStringLiteral("卸载失败"));
        QVERIFY(h->dialogs().seen().last().message.startsWith(QStringLiteral("应用卸载失败：\n卸载失败：设备上未安装该应用。")));
        QVERIFY(h->log_messages().contains(QStringLiteral("🗑️ 卸载应用: 天气")));

        // Installed: removed, with a toast.
        nlohmann::json state = h->device_state();
        state["installed"]["com.example.weather"] = {{"signature", "x"}, {"mainElement", "EntryAbility"}};
        h->set_device_state(state);
        app->uninstall_current_app();
        QVERIFY(h->log_messages().contains(QStringLiteral("✅ 卸载成功")));
        QCOMPARE(app->_toast_window->message(), QStringLiteral("应用卸载成功"));
        QVERIFY(!h->device_state()["installed"].contains("com.example.weather"));

        // The device lost while bm uninstalls: hdc prints nothing and exits 0, which proves nothing.
        h->set_device_state(state);
        h->configure_device(R"({"drop_during": {"uninstall": 1}})");
        const qsizetype successes = h->log_messages().count(QStringLiteral("✅ 卸载成功"));
        app->uninstall_current_app();
        QTRY_COMPARE(h->dialogs().seen().last().title, QStringLiteral("卸载失败"));
        QVERIFY2(h->dialogs().seen().last().message.startsWith(QStringLiteral("应用卸载失败：\n卸载未完成：与设备的连接可能已中断")),
                 qPrintable(h->dialogs().seen().last().message));
        QCOMPARE(h->log_messages().count(QStringLiteral("✅ 卸载成功")), successes);
        h->plug_in_again();

        // No device: no uninstall is run at all.
        const int uninstalls = runs_of(*h, "bm uninstall");
        h->configure_device("{\"devices\": []}");
        app->uninstall_current_app();
        QTRY_COMPARE(h->dialogs().seen().last().message,
                     QStringLiteral("未检测到已连接设备，请通过 USB 连接鸿蒙设备并完成 HDC 授权后重试。"));
        QCOMPARE(runs_of(*h, "bm uninstall"), uninstalls);
    }

    // With two devices every device command carries -t of the chosen one; the other is untouched.
    // hdc lists its devices in the order of their keys, the TCP address first here.
    void device_id_and_uninstall_reach_only_the_chosen_device() {
        auto h = start(R"({"devices": [{"key": "LAB-A", "udid": "UDID-OF-A"}, {"key": "127.0.0.1:5555", "connection": "TCP", "udid": "UDID-OF-B"}]})");
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接 (2台设备)"));
        QVERIFY(app->device_selector->isVisible());
        QCOMPARE(app->selected_device(), QStringLiteral("127.0.0.1:5555"));
        QCOMPARE(app->device_selector->combo()->count(), 2);
        QCOMPARE(app->device_selector->combo()->itemText(0), QStringLiteral("127.0.0.1:5555 (TCP)"));
        app->device_selector->combo()->setCurrentIndex(1);  // the user's one click
        QCOMPARE(app->selected_device(), QStringLiteral("LAB-A"));
        QVERIFY(h->log_messages().contains(QStringLiteral("📱 目标设备: LAB-A")));

        QString shown;
        h->dialogs().handle([&](QDialog* d) {
            shown = qobject_cast<ui::UdidDialog*>(d)->udid_text()->toPlainText();
            QTest::mouseClick(DialogAnswerer::find_button(d, QStringLiteral("取消")), Qt::LeftButton);
        });
        app->get_device_udid();
        QTRY_COMPARE(shown, QStringLiteral("UDID-OF-A"));

        const nlohmann::json installed = {{"com.example.weather", {{"signature", "x"}, {"mainElement", "EntryAbility"}}}};
        for (const char* key : {"LAB-A", "127.0.0.1:5555"}) h->set_device_state({{"installed", installed}}, QString::fromLatin1(key));
        select_app(*h, QStringLiteral("com.example.weather"));
        app->uninstall_current_app();
        QVERIFY(h->log_messages().contains(QStringLiteral("✅ 卸载成功")));
        QVERIFY(!h->device_state(QStringLiteral("LAB-A"))["installed"].contains("com.example.weather"));
        QVERIFY(h->device_state(QStringLiteral("127.0.0.1:5555"))["installed"].contains("com.example.weather"));
        for (const nlohmann::json& r : h->device_log()) {
            if (r.contains("device")) QVERIFY2(r.value("target", "") == "LAB-A", r.dump().c_str());
        }
    }

    void the_choice_survives_refresh_and_falls_back_when_its_device_goes() {
        auto h = start(R"({"devices": ["LAB-A", "LAB-B", {"key": "LAB-C", "state": "Unauthorized"}]})");
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接 (2台设备)"));
        QVERIFY(h->log_messages().contains(QStringLiteral("⚠️ 设备未授权: LAB-C，请在设备上确认 HDC 调试授权")));
        QCOMPARE(app->device_selector->combo()->itemText(2), QStringLiteral("LAB-C (USB) · 未授权"));
        app->select_device(QStringLiteral("LAB-C"));  // not usable: the choice stays
        QCOMPARE(app->selected_device(), QStringLiteral("LAB-A"));
        app->device_selector->combo()->setCurrentIndex(1);
        app->refresh_all();
        QCOMPARE(app->selected_device(), QStringLiteral("LAB-B"));
        QCOMPARE(app->device_selector->selected(), QStringLiteral("LAB-B"));
        QVERIFY(app->install_all_button->isVisible());

        h->configure_device(R"({"devices": ["LAB-A"]})");
        app->refresh_all();
        QCOMPARE(app->selected_device(), QStringLiteral("LAB-A"));
        QVERIFY(h->log_messages().contains(QStringLiteral("⚠️ 目标设备 LAB-B 已断开，改用 LAB-A")));
        QCOMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        QVERIFY(!app->device_selector->isVisible());
        QVERIFY(!app->install_all_button->isVisible());
    }

    // Keys reach hdc as it listed them: a USB serial holding "@" is one key, not a key on another
    // server. Keys hdc would split on their blanks or read as an option are shown, greyed, with
    // the reason, and never used.
    void keys_reach_hdc_as_they_were_listed() {
        auto h = start(R"({"connect_fail_ms": 100, "devices": [{"key": "lab@7", "udid": "UDID-OF-AT"}, "lab device 7", "-t"]})");
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC已连接"));
        QCOMPARE(app->selected_device(), QStringLiteral("lab@7"));
        QVERIFY(h->log_messages().contains(QStringLiteral("⚠️ 设备 lab device 7 无法使用：名称含空白，hdc 会在空白处把它拆开")));
        QComboBox* box = app->device_selector->combo();
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(0), QStringLiteral("-t (USB) · 无法使用：名称以“-”开头，hdc 会把它当作选项"));
        QCOMPARE(box->itemText(1), QStringLiteral("lab device 7 (USB) · 无法使用：名称含空白，hdc 会在空白处把它拆开"));

        QString shown;
        h->dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::UdidDialog*>(d);
            shown = dialog ? dialog->udid_text()->toPlainText() : d->windowTitle();
            QTest::mouseClick(DialogAnswerer::find_button(d, dialog ? QStringLiteral("取消") : QStringLiteral("确定")), Qt::LeftButton);
        });
        app->get_device_udid();
        QTRY_COMPARE(shown, QStringLiteral("UDID-OF-AT"));
        h->set_device_state({{"installed", {{"com.example.weather", {{"signature", "x"}, {"mainElement", "EntryAbility"}}}}}}, QStringLiteral("lab@7"));
        select_app(*h, QStringLiteral("com.example.weather"));
        app->uninstall_current_app();
        QVERIFY(h->log_messages().contains(QStringLiteral("✅ 卸载成功")));
        for (const nlohmann::json& r : h->device_log()) {
            if (r.contains("device")) QVERIFY2(r["args"][0] == "-t" && r["args"][1] == "lab@7", r.dump().c_str());
        }
    }

    void a_bundle_name_with_shell_syntax_reaches_the_device_as_one_word() {
        auto h = start();
        QTRY_COMPARE(h->app()->status_text->text(), QStringLiteral("HDC已连接"));
        select_app(*h, QStringLiteral("com.x $(touch pwned) 'q'"));
        h->app()->uninstall_current_app();
        const nlohmann::json last = h->device_log().last();
        QVERIFY(!last.contains("injected"));
        QVERIFY(last["words"][3] == "com.x $(touch pwned) 'q'");
    }
};

QTEST_MAIN(TestDeviceUi)
#include "test_device_ui.moc"
