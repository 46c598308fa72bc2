// Start-up paths, the first-run prompt and the settings dialog, driven through their widgets.
#include "app_support.h"
#include "settings/key_store.h"
#include "settings/widgets/settings_dialog.h"
#include "ui/list_views.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace quillfern;
using test::AppHarness;
using test::DialogAnswerer;

namespace {

// Answers the settings dialog: fills the entries (nullopt leaves one as it is), then presses a button.
DialogAnswerer::Handler fill_settings(std::optional<QString> server, std::optional<QString> key,
                                      std::optional<QString> dir, const QString& button = QStringLiteral("保存")) {
    return [=](QDialog* d) {
        auto* dialog = qobject_cast<ui::SettingsDialog*>(d);
        QVERIFY(dialog);
        if (server) dialog->server_entry()->setText(*server);
        if (key) dialog->key_entry()->setText(*key);
        if (dir) dialog->dir_entry()->setText(*dir);
        QTest::mouseClick(DialogAnswerer::find_button(dialog, button), Qt::LeftButton);
    };
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestFirstRun final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void no_settings_file_asks_and_does_not_load_apps() {
        AppHarness::Options options;
        options.server_base_url.reset();
        bool quit = false;
        options.queue_answers = [](DialogAnswerer& d) { d.click(QStringLiteral("否")); };
        AppHarness h(options);
        h.app()->quit_application = [&] { quit = true; };
        QVERIFY(h.dialogs().wait_for_count(1));
        QTRY_VERIFY(quit);
        const QStringList log = h.log_messages();
        QVERIFY(log[0].startsWith(QStringLiteral("UI: dpi=")));
        QCOMPARE(log.mid(1, 3), (QStringList{QStringLiteral("📝 首次运行，需要配置"), QStringLiteral("⚠️ 首次运行，需要配置"),
                                              QStringLiteral("⚠️ 配置不完整，请先配置服务器和下载目录")}));
        QVERIFY(log.contains(QStringLiteral("User cancelled configuration, exiting application")));
        QCOMPARE(h.dialogs().seen()[0].title, QStringLiteral("配置向导"));
        QCOMPARE(h.dialogs().seen()[0].message, QStringLiteral("欢迎使用Quillfern！\n\n未检测到初始配置。\n\n是否现在打开配置界面？"));
        for (const QString& line : log) QVERIFY(!line.startsWith(QStringLiteral("🌐 获取应用列表")));

        // The header does not move the window in this run.
        const QPoint before = h.root()->pos();
        QWidget* title = h.root()->findChild<QWidget*>(QStringLiteral("header_title"));
        const QPoint at = title->mapTo(h.root(), QPoint(5, 5));
        QTest::mousePress(h.root()->windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseMove(h.root()->windowHandle(), at + QPoint(40, 40));
        QTest::mouseRelease(h.root()->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(h.root()->pos(), before);
    }

    void start_up_leaves_the_key_detection_and_app_list_until_the_window_is_painted() {
        test::CatalogueData data;
        data.add_app(1, QStringLiteral("Notes"));
        data.save();
        test::CatalogueServer server(data.path(), QStringLiteral("key-from-store"));
        QVERIFY(server.running());
        QVERIFY(KeyStore().write(QStringLiteral("key-from-store")).ok);
        AppHarness::Options options;
        options.server_base_url = server.base_url();
        options.settle_after_first_frame = true;
        AppHarness h(options);

        // Past both start-up timers the window has not been painted yet: nothing has run.
        QTest::qWait(400);
        const QStringList before = h.log_messages();
        QCOMPARE(before.size(), 2);
        QVERIFY(before[0].startsWith(QStringLiteral("UI: dpi=")));
        QCOMPARE(before[1], QStringLiteral("⚙️ 已加载本地设置"));
        QCOMPARE(h.app()->api_key, QString());
        QCOMPARE(h.app()->status_text->text(), QStringLiteral("连接检测中..."));
        QVERIFY(server.requests().empty());

        // Then the key, detection and the app list, in that order; the request carries the key.
        h.app()->first_frame_shown();
        QCOMPARE(h.app()->api_key, QStringLiteral("key-from-store"));
        QVERIFY(h.app()->status_text->text() != QStringLiteral("连接检测中..."));
        QTRY_COMPARE(h.app()->app_tree->topLevelItemCount(), 1);
        const QStringList log = h.log_messages();
        QCOMPARE(log.mid(0, 2), before);
        QVERIFY(log.indexOf(QStringLiteral("🌐 获取应用列表: %1/api/apps").arg(server.base_url())) > 2);
        QVERIFY(server.requests()[0]["headers"]["x-api-key"] == "key-from-store");
        QVERIFY(KeyStore().write(QString()).ok);
    }

    void closing_the_prompt_counts_as_no() {
        AppHarness::Options options;
        options.server_base_url.reset();
        options.queue_answers = [](DialogAnswerer& d) { d.close_window(); };
        AppHarness h(options);
        bool quit = false;
        h.app()->quit_application = [&] { quit = true; };
        QTRY_VERIFY(quit);
        QVERIFY(h.log_messages().contains(QStringLiteral("User cancelled configuration, exiting application")));
    }

    void yes_opens_settings_and_a_save_writes_everything() {
        AppHarness::Options options;
        options.server_base_url.reset();
        QString dir;
        QString masked;
        options.queue_answers = [&](DialogAnswerer& d) {
            d.click(QStringLiteral("是"));
            d.handle([&](QDialog* dialog) {
                auto* settings = qobject_cast<ui::SettingsDialog*>(dialog);
                QCOMPARE(settings->key_entry()->echoMode(), QLineEdit::Password);
                settings->key_entry()->setText(QStringLiteral("abc"));
                masked = settings->key_entry()->displayText();
                fill_settings(QStringLiteral("  http://127.0.0.1:9/  "), QStringLiteral("  key-42 "), dir)(dialog);
            });
        };
        QTemporaryDir home;
        dir = home.filePath(QStringLiteral("新 目录/下载"));
        AppHarness h(options);
        QVERIFY(h.wait_for_log(QStringLiteral("🔑 API Key 已设置")));
        QCOMPARE(masked, QStringLiteral("***"));  // every character of the key shows as "*"
        const QStringList log = h.log_messages();
        const qsizetype saved = log.indexOf(QStringLiteral("💾 设置已保存"));
        QVERIFY(saved > 0);
        QCOMPARE(log.mid(saved, 5), (QStringList{QStringLiteral("💾 设置已保存"), QStringLiteral("✅ 配置已更新"),
                                                  QStringLiteral("🌐 服务器地址: http://127.0.0.1:9/"),
                                                  QStringLiteral("📁 下载目录: %1").arg(QDir::toNativeSeparators(dir)), QStringLiteral("🔑 API Key 已设置")}));
        QVERIFY(QFileInfo(dir).isDir());
        QCOMPARE(h.app()->server_base_url, QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(h.app()->api_key, QStringLiteral("key-42"));
        const QByteArray file = read_all(h.settings_path());
        QVERIFY(file.contains("\"server_base_url\": \"http://127.0.0.1:9/\""));
        QVERIFY(file.contains("\"api_key\": \"\""));
        QVERIFY(!file.contains("key-42"));
        QVERIFY(!h.log_text().contains(QStringLiteral("key-42")));
    }

    void empty_fields_warn_and_cancel_keeps_the_settings() {
        AppHarness h;
        const QString server = h.app()->server_base_url;
        const QString dir = h.app()->download_dir;
        const QByteArray file_before = read_all(h.settings_path());
        int warned = 0;
        h.dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::SettingsDialog*>(d);
            dialog->server_entry()->setText(QStringLiteral("   "));
            QTest::mouseClick(dialog->save_button(), Qt::LeftButton);  // warning, answered by default
            QVERIFY(dialog->isVisible());
            dialog->server_entry()->setText(QStringLiteral("http://x"));
            dialog->dir_entry()->setText(QStringLiteral(" "));
            QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            warned = 2;
            QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        });
        h.app()->configure_server();
        QCOMPARE(warned, 2);
        QStringList messages;
        for (const auto& s : h.dialogs().seen()) messages.append(s.message);
        QVERIFY(messages.contains(QStringLiteral("请输入有效的服务器地址")));
        QVERIFY(messages.contains(QStringLiteral("请输入有效的下载目录")));
        QCOMPARE(h.app()->server_base_url, server);
        QCOMPARE(h.app()->download_dir, dir);
        QCOMPARE(read_all(h.settings_path()), file_before);
        QVERIFY(!h.log_messages().contains(QStringLiteral("✅ 配置已更新")));
    }

    void the_chooser_starts_in_the_stored_directory() {
        AppHarness h;
        QString started_in;
        QTemporaryDir other;
        h.app()->directory_chooser = [&](QWidget*, const QString& start) {
            started_in = start;
            return other.path();
        };
        QString entry_after;
        h.dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::SettingsDialog*>(d);
            dialog->dir_entry()->setText(QStringLiteral("/typed/elsewhere"));
            QTest::mouseClick(dialog->browse_button(), Qt::LeftButton);
            entry_after = dialog->dir_entry()->text();
            QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        });
        const QString stored = h.app()->download_dir;
        h.app()->configure_server();
        QCOMPARE(started_in, stored);
        QCOMPARE(entry_after, other.path());
        QCOMPARE(h.app()->download_dir, stored);  // cancelled: unchanged
    }

    void an_hdc_server_that_is_not_host_and_port_is_refused() {
        AppHarness h;
        h.dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::SettingsDialog*>(d);
            dialog->hdc_server_entry()->setText(QStringLiteral("192.168.1.20"));
            QTest::mouseClick(dialog->save_button(), Qt::LeftButton);  // warning, answered by default
            QVERIFY(dialog->isVisible());
            dialog->hdc_server_entry()->setText(QStringLiteral(" 192.168.1.20:8710 "));
            QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        });
        h.app()->configure_server();
        QStringList warnings;
        for (const auto& seen : h.dialogs().seen()) {
            if (seen.title == u"警告") warnings.append(seen.message);
        }
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QStringLiteral("HDC 服务器地址无效：192.168.1.20\n\n")));
        QCOMPARE(h.app()->hdc_server, QStringLiteral("192.168.1.20:8710"));
        QVERIFY(h.log_messages().contains(QStringLiteral("🔌 HDC 服务器: 192.168.1.20:8710")));
        QVERIFY(read_all(h.settings_path()).contains("\"hdc_server\": \"192.168.1.20:8710\""));
    }

    void a_blank_key_is_saved_as_none() {
        AppHarness h;
        h.dialogs().handle(fill_settings(std::nullopt, QStringLiteral("    "), std::nullopt));
        h.app()->configure_server();
        QVERIFY(h.log_messages().contains(QStringLiteral("⚠️ 未设置 API Key")));
        QCOMPARE(h.app()->api_key, QString());
    }

    void a_directory_that_cannot_be_created_keeps_the_dialog_open() {
        AppHarness h;
        QFile blocker(h.home() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString stored = h.app()->download_dir;
        const QByteArray file_before = read_all(h.settings_path());
        bool still_open = false;
        h.dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::SettingsDialog*>(d);
            dialog->dir_entry()->setText(h.home() + QStringLiteral("/blocker/sub"));
            QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
            still_open = dialog->isVisible();
            QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        });
        h.app()->configure_server();
        QVERIFY(still_open);
        QCOMPARE(h.app()->download_dir, stored);
        QCOMPARE(read_all(h.settings_path()), file_before);
        QVERIFY(!h.log_messages().contains(QStringLiteral("💾 设置已保存")));
    }

    // A settings file this build cannot read is never written over: the prompt says what is wrong
    // with it and where; "是" starts afresh and the save keeps the file beside the new one; "否"
    // quits and leaves it as it was.
    void an_unreadable_settings_file_is_kept_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("start afresh") << QStringLiteral("是");
        QTest::newRow("quit") << QStringLiteral("否");
    }
    void an_unreadable_settings_file_is_kept() {
        QFETCH(QString, answer);
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("config/Quillfern/settings.json"));
        const QByteArray unreadable = "{\"server_base_url\": \"http://kept\", \"network_devices\": [\"10.0.0.7:5555\"], \"x\": " +
                                      QByteArray(100, '[') + QByteArray(100, ']') + "}";
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(unreadable);
        }
        AppHarness::Options options;
        options.home = home.path();
        options.server_base_url.reset();
        const QString dir = home.filePath(QStringLiteral("downloads"));
        options.queue_answers = [&](DialogAnswerer& d) {
            d.click(answer);
            d.handle(fill_settings(QStringLiteral("http://127.0.0.1:9"), QString(), dir));
        };
        bool quit = false;
        AppHarness h(options);
        h.app()->quit_application = [&] { quit = true; };
        QVERIFY(h.dialogs().wait_for_count(1));
        const auto prompt = h.dialogs().seen()[0];
        const QString copy = path + QStringLiteral(".unreadable");
        QCOMPARE(prompt.title, QStringLiteral("设置文件无法读取"));
        QCOMPARE(prompt.message, QStringLiteral("无法读取设置文件：\n%1: 成员“x”嵌套超过 64 层\n\n它会原样保留，不会被覆盖。\n\n"
                                                "是否现在重新配置？保存新设置前，它会先另存为：\n%2\n\n选择“否”将退出程序，以便手动修复它。")
                                     .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(copy)));
        if (answer == u"否") {
            QTRY_VERIFY(quit);
            QCOMPARE(read_all(path), unreadable);
            QVERIFY(!QFileInfo::exists(copy));
            return;
        }
        QVERIFY(h.wait_for_log(QStringLiteral("✅ 配置已更新")));
        QVERIFY(h.log_messages().contains(QStringLiteral("📋 无法读取的设置文件已另存为: %1").arg(QDir::toNativeSeparators(copy))));
        QCOMPARE(read_all(copy), unreadable);
        QVERIFY(read_all(path).contains("\"server_base_url\": \"http://127.0.0.1:9\""));
    }

    // The choice's write is the first the file gets after an older build: the key it left in
    // the file moves to the credential store with that write.
    void a_legacy_key_moves_to_the_store_when_the_choice_is_written() {
        test::CatalogueData data;
        data.add_app(1, QStringLiteral("Notes"));
        data.save();
        test::CatalogueServer server(data.path());
        QVERIFY(server.running());
        AppHarness::Options options;
        options.server_base_url = server.base_url();
        options.api_key = QStringLiteral("legacy-key");
        AppHarness h(options);
        const auto forget = qScopeGuard([] { KeyStore().write(QString()); });
        QVERIFY(h.wait_for_log(QStringLiteral("🔑 设置文件中的 API Key 已移到系统凭据存储")));
        const QByteArray saved = read_all(h.settings_path());
        QVERIFY(saved.contains("\"api_key\": \"\""));
        QVERIFY(saved.contains("\"selected_app_id\": \"1\""));
        QVERIFY(!saved.contains("legacy-key"));
        QCOMPARE(KeyStore().read().key, QStringLiteral("legacy-key"));
        QVERIFY(!h.log_text().contains(QStringLiteral("legacy-key")));
    }

    // A missing download folder is left for the first download to make: a program that never
    // downloaded leaves no empty folder behind (beside it, one outlived the uninstaller).
    void a_missing_download_directory_is_not_made_at_start() {
        AppHarness::Options options;
        QTemporaryDir base;
        options.download_dir = base.filePath(QStringLiteral("a/b/c"));
        AppHarness h(options);
        QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("a"))));
        QVERIFY(h.log_messages().contains(QStringLiteral("⚙️ 已加载本地设置")));
        QVERIFY(!h.log_messages().contains(QStringLiteral("⚠️ 配置不完整，请先配置服务器和下载目录")));
    }
};

QTEST_MAIN(TestFirstRun)
#include "test_first_run.moc"
