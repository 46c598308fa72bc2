// The window's look for new builds: a version published while it runs is put on top of the
// table with its mark and announced by a notice that selects it; the look waits while a job
// runs or the window is hidden, says a catalogue that is down once, and can be switched off.
#include "app_support.h"
#include "ui/filter_field.h"
#include "ui/job_progress.h"
#include "ui/list_views.h"
#include "ui/toast.h"
#include "ui/workspace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

using namespace quillfern;
using nlohmann::json;
using test::AppHarness;
using test::CatalogueServer;

namespace {

constexpr int kCheckMs = 40;
const QString kFirstPage = QStringLiteral("/api/apps/1/versions?page=1&page_size=20");

QString notice(const QString& version) { return QStringLiteral("🆕 新版本 %1 已发布").arg(version); }

}  // namespace

class TestNewBuildNotice final : public QObject {
    Q_OBJECT
private:
    // A catalogue of its own for every case, as publishing changes it: one app, three versions
    // the simulated device can install (2.0.0 first).
    std::unique_ptr<test::CatalogueData> data_;
    std::unique_ptr<CatalogueServer> server_;

    std::unique_ptr<AppHarness> start(AppHarness::Options options = {}) {
        if (options.server_base_url) options.server_base_url = server_->base_url();
        if (!options.device_config) options.device_config = QByteArray("{}");
        auto h = std::make_unique<AppHarness>(options);
        h->app()->install_verify_delay_ms = 0;
        if (!h->wait_for_log(QStringLiteral("📝 Selected version: 2.0.0 (version_id=101)"))) return nullptr;
        return h;
    }
    // The look for new builds every kCheckMs.
    static AppHarness::Options checking() {
        AppHarness::Options options;
        options.new_build_check_ms = kCheckMs;
        return options;
    }
    // App 2 (25 versions) chosen, its first page shown, the check every kCheckMs.
    std::unique_ptr<AppHarness> start_on_app_2() {
        auto h = start(checking());
        if (!h || !h->app()->app_tree->select_row(QStringLiteral("1"))) return nullptr;
        if (!h->wait_for_log(QStringLiteral("📦 已加载第 1 页，共 20 个版本 (总计 20/25)"))) return nullptr;
        return h;
    }
    // Versions 5.0.1 to 5.0.COUNT of app 2, published while the window is hidden.
    bool publish_while_hidden(AppHarness& h, int count) {
        h.root()->hide();
        settled_requests();
        for (int i = 1; i <= count; ++i) {
            if (!server_->publish(QStringLiteral("2"), QStringLiteral("5.0.%1").arg(i)).is_object()) return false;
        }
        h.root()->showNormal();
        return true;
    }
    int first_page_requests() {
        int n = 0;
        for (const json& request : server_->requests()) {
            if (QString::fromStdString(request.value("target", std::string())) == kFirstPage) ++n;
        }
        return n;
    }
    // The requests for page 1 once none came for a few intervals (or after 200 of them): a check
    // asked before the window stopped asking has reached the server.
    int settled_requests() {
        int seen = first_page_requests();
        for (int quiet = 0, round = 0; quiet < 5 && round < 200; ++quiet, ++round) {
            QTest::qWait(kCheckMs);
            const int now = first_page_requests();
            if (now != seen) quiet = -1;
            seen = now;
        }
        return seen;
    }
    // Waits until the window has asked for page 1 `more` times more than it had.
    bool wait_for_checks(int more) {
        const int until = first_page_requests() + more;
        QDeadlineTimer deadline(20000);
        while (first_page_requests() < until) {
            if (deadline.hasExpired()) return false;
            QTest::qWait(kCheckMs);
        }
        return true;
    }
    static ui::Toast* toast(const AppHarness& h) { return h.app()->_toast_window; }
    static bool notice_shown(const AppHarness& h, const QString& version) {
        return toast(h) && toast(h)->isVisible() && toast(h)->clickable() && toast(h)->message() == notice(version);
    }
    static QStringList row_ids(QTreeWidget* tree) {
        QStringList ids;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) ids.append(tree->topLevelItem(i)->data(0, Qt::UserRole).toString());
        return ids;
    }

private Q_SLOTS:
    void init() {
        data_ = std::make_unique<test::CatalogueData>();
        json& app = data_->add_app(1, QStringLiteral("App 1"));
        app["bundle_name"] = "com.example.one";
        for (int i = 0; i < 3; ++i) data_->add_installable_version(app, 101 + i, QStringLiteral("2.0.%1").arg(i), {});
        data_->add_app(2, QStringLiteral("App 2"), 25);  // two pages: 1.0.1 to 1.0.25
        data_->save();
        server_ = std::make_unique<CatalogueServer>(data_->path());
        QVERIFY(server_->running());
    }
    void cleanup() {
        server_.reset();
        data_.reset();
    }

    // Nothing new: nothing changes. A version published meanwhile: on top of the table with its
    // mark, the user's selection left where it was, one notice; its click selects the version.
    void a_new_build_is_marked_and_one_click_on_the_notice_selects_it() {
        auto h = start(checking());
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        ui::VersionTableView* table = app->version_tree;
        QVERIFY(table->select_row(QStringLiteral("ver_102")));
        QTRY_VERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: 2.0.1")));
        const QStringList before = row_ids(table);

        QVERIFY(wait_for_checks(3));
        QCOMPARE(row_ids(table), before);
        QVERIFY(h->log_messages().filter(QStringLiteral("🆕")).isEmpty());
        QVERIFY(!toast(*h) || !toast(*h)->clickable());

        const json published = server_->publish(QStringLiteral("1"), QStringLiteral("3.0.0"));
        QVERIFY(published.is_object());
        const QString row = QStringLiteral("ver_%1").arg(published["id"].get<int>());
        QTRY_VERIFY(notice_shown(*h, QStringLiteral("3.0.0")));
        QCOMPARE(row_ids(table), QStringList{row} + before);
        QTreeWidgetItem* top = table->topLevelItem(0);
        QCOMPARE(top->text(1), QStringLiteral("🆕 3.0.0"));
        QVERIFY(top->font(1).bold() && top->font(3).bold());
        QVERIFY(!table->topLevelItem(1)->font(1).bold());
        QVERIFY(table->marked_new(row));
        // The stripes go on upwards: the new row differs from the one below, which kept its own.
        QVERIFY(top->background(0).color() != table->topLevelItem(1)->background(0).color());
        QCOMPARE(table->selected_ids(), QStringList{QStringLiteral("ver_102")});
        QVERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: 2.0.1")));
        // Nothing is installed without the user.
        QVERIFY(!app->install_running());
        QVERIFY(h->device_state()["installed"].is_null() || !h->device_state()["installed"].contains("com.example.one"));

        // Found once: the checks after it find it listed.
        QVERIFY(wait_for_checks(2));
        QCOMPARE(h->count_log(notice(QStringLiteral("3.0.0"))), 1);
        QCOMPARE(table->topLevelItemCount(), 4);

        QTest::mouseClick(toast(*h), Qt::LeftButton, {}, toast(*h)->rect().center());
        QVERIFY(!toast(*h)->isVisible());
        QCOMPARE(table->selected_ids(), QStringList{row});
        QVERIFY(h->wait_for_log(QStringLiteral("📝 Selected version: 3.0.0 (version_id=%1)").arg(published["id"].get<int>())));
        QTRY_VERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: 3.0.0")));
        QVERIFY(app->install_button->isEnabled());
    }

    // A new build the version filter does not show waits aside like any other row; asked for
    // by a click on its notice, the filter gives way.
    void a_new_build_the_filter_hides_is_shown_by_its_notice() {
        auto h = start(checking());
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        auto* filter = h->root()->findChild<ui::FilterField*>(QStringLiteral("version_filter"));
        filter->setText(QStringLiteral("2.0.2"));
        QCOMPARE(row_ids(app->version_tree), QStringList{QStringLiteral("ver_103")});
        const json published = server_->publish(QStringLiteral("1"), QStringLiteral("3.0.0"));
        const QString row = QStringLiteral("ver_%1").arg(published["id"].get<int>());
        QTRY_VERIFY(notice_shown(*h, QStringLiteral("3.0.0")));
        QCOMPARE(row_ids(app->version_tree), QStringList{QStringLiteral("ver_103")});
        QCOMPARE(app->version_tree->row_count(), 4);

        QTest::mouseClick(toast(*h), Qt::LeftButton, {}, toast(*h)->rect().center());
        QVERIFY(filter->text().isEmpty());
        QCOMPARE(row_ids(app->version_tree).constFirst(), row);
        QCOMPARE(app->version_tree->selected_ids(), QStringList{row});
        QTRY_VERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: 3.0.0")));
    }

    // More new builds than a page holds (the window was hidden a long while): all of them come,
    // newest first, above the versions listed; the pages loaded after them count every version
    // once, though the new ones pushed the later pages down.
    void a_run_of_new_builds_comes_whole_and_later_pages_count_each_version_once() {
        auto h = start_on_app_2();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QVERIFY(publish_while_hidden(*h, 21));
        QTRY_VERIFY(notice_shown(*h, QStringLiteral("5.0.21")));
        ui::VersionTableView* table = app->version_tree;
        QCOMPARE(table->topLevelItemCount(), 41);
        QCOMPARE(table->topLevelItem(0)->text(1), QStringLiteral("🆕 5.0.21"));
        QCOMPARE(table->topLevelItem(20)->text(1), QStringLiteral("🆕 5.0.1"));
        QCOMPARE(table->topLevelItem(21)->text(1), QStringLiteral("1.0.1"));
        QVERIFY(!table->marked_new(table->row_id(table->topLevelItem(21))));

        table->scrollToBottom();
        QVERIFY(h->wait_for_log(QStringLiteral("📦 已加载第 3 页，共 6 个版本 (总计 46/46)")));
        QVERIFY(h->log_messages().contains(QStringLiteral("📦 已加载第 2 页，共 20 个版本 (总计 41/46)")));
        QCOMPARE(table->topLevelItemCount(), 46);
        QCOMPARE(table->topLevelItem(45)->text(1), QStringLiteral("1.0.25"));
    }

    // More new builds than one check reads: the table loads afresh from the first page, the
    // newest on top and the version chosen before chosen again; the notice selects the newest.
    void a_run_longer_than_a_check_reads_loads_the_table_afresh() {
        auto h = start_on_app_2();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QVERIFY(app->version_tree->select_row(QStringLiteral("ver_203")));
        QVERIFY(h->wait_for_log(QStringLiteral("📝 Selected version: 1.0.3 (version_id=203)")));
        QVERIFY(publish_while_hidden(*h, 201));
        QVERIFY(h->wait_for_log(notice(QStringLiteral("5.0.201"))));
        QVERIFY(h->wait_for_log(QStringLiteral("📦 已加载第 11 页，共 20 个版本 (总计 220/226)")));
        QTRY_COMPARE(app->version_tree->selected_ids(), QStringList{QStringLiteral("ver_203")});
        QCOMPARE(app->version_tree->topLevelItem(0)->text(1), QStringLiteral("5.0.201"));
        QCOMPARE(app->version_tree->topLevelItemCount(), 220);
        // Its notice still selects the newest.
        QVERIFY(toast(*h)->clickable());
        QTest::mouseClick(toast(*h), Qt::LeftButton, {}, toast(*h)->rect().center());
        QCOMPARE(app->version_tree->selected_ids(), QStringList{app->version_tree->row_id(app->version_tree->topLevelItem(0))});
    }

    // While a job runs, and while the window is hidden or minimised, the catalogue is not asked;
    // the first check after it finds what was published meanwhile.
    void the_check_waits_for_a_job_and_a_window_out_of_sight_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("a job runs") << QStringLiteral("job");
        QTest::newRow("hidden") << QStringLiteral("hidden");
        QTest::newRow("minimised") << QStringLiteral("minimised");
    }
    void the_check_waits_for_a_job_and_a_window_out_of_sight() {
        QFETCH(QString, state);
        auto h = start(checking());
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        if (state == u"job") {
            // The package never comes: the job waits for it until cancelled.
            server_->fault(QStringLiteral("path=/api/versions/101/files/hap&method=GET&stall=body"));
            QTest::mouseClick(app->install_button, Qt::LeftButton);
            QTRY_VERIFY(app->install_running());
        } else if (state == u"hidden") {
            h->root()->hide();
        } else {
            h->root()->showMinimized();
        }
        const int asked = settled_requests();
        server_->publish(QStringLiteral("1"), QStringLiteral("3.0.0"));
        QTest::qWait(15 * kCheckMs);
        QCOMPARE(first_page_requests(), asked);
        QCOMPARE(h->count_log(notice(QStringLiteral("3.0.0"))), 0);
        QCOMPARE(app->version_tree->topLevelItemCount(), 3);

        if (state == u"job") {
            QTest::mouseClick(app->job_progress->cancel_button(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 20000);
        } else {
            h->root()->showNormal();
        }
        QTRY_VERIFY(notice_shown(*h, QStringLiteral("3.0.0")));
        QCOMPARE(app->version_tree->topLevelItemCount(), 4);
    }

    // A catalogue that is down or answers an error: one line in the console, no dialog, and
    // the check goes on; once it answers again, a new build is found.
    void a_catalogue_out_of_order_is_said_once_data() {
        QTest::addColumn<bool>("down");
        QTest::newRow("down") << true;
        QTest::newRow("an error") << false;
    }
    void a_catalogue_out_of_order_is_said_once() {
        QFETCH(bool, down);
        auto h = start(checking());
        QVERIFY(h);
        const qsizetype dialogs = h->dialogs().seen().size();
        const QString said = QStringLiteral("⚠️ 新版本检查失败，将在下次检查时重试: ");
        const quint16 port = server_->port();
        if (down) {
            server_->stop();
        } else {
            server_->fault(QStringLiteral("path=/api/apps/1/versions&status=503&body=maintenance"));
            QVERIFY(wait_for_checks(4));
        }
        QTRY_COMPARE(h->log_messages().filter(said).size(), 1);
        QTest::qWait(10 * kCheckMs);
        QCOMPARE(h->log_messages().filter(said).size(), 1);
        QCOMPARE(h->dialogs().seen().size(), dialogs);

        if (down) {
            // Back on the same address.
            server_ = std::make_unique<CatalogueServer>(data_->path(), QString(), QStringList{QStringLiteral("--port"), QString::number(port)});
            QVERIFY(server_->running());
            QCOMPARE(server_->port(), port);
        } else {
            server_->reset();
        }
        server_->publish(QStringLiteral("1"), QStringLiteral("3.0.0"));
        QTRY_VERIFY(notice_shown(*h, QStringLiteral("3.0.0")));
        QCOMPARE(h->log_messages().filter(said).size(), 1);
    }

    // The settings' minutes: 5 unless the file says otherwise, 0 is off, and the settings dialog
    // switches it off and on again.
    void the_settings_give_the_interval_data() {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<int>("interval_ms");
        QTest::newRow("absent: five minutes") << QByteArray() << 5 * 60 * 1000;
        QTest::newRow("one minute") << QByteArray("1") << 60 * 1000;
        QTest::newRow("off") << QByteArray("0") << 0;
    }
    void the_settings_give_the_interval() {
        QFETCH(QByteArray, member);
        QFETCH(int, interval_ms);
        QTemporaryDir home;
        const QString path = QDir(home.path()).filePath(QStringLiteral("config/Quillfern/settings.json"));
        AppHarness::write_settings(path, server_->base_url(), home.filePath(QStringLiteral("downloads")));
        if (!member.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            json settings = json::parse(file.readAll().toStdString());
            file.close();
            settings["new_build_check_minutes"] = member.toInt();
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromStdString(settings.dump()));
        }
        // Built in one piece: GCC 12 took the optional emptied after construction for uninitialized.
        const AppHarness::Options options{.server_base_url = std::nullopt, .home = home.path()};
        auto h = start(options);
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QCOMPARE(app->new_build_check_interval_ms().value_or(0), interval_ms);

        // Chosen in the settings dialog: written to the file, in force at once.
        const QString choice = interval_ms == 0 ? QStringLiteral("每 10 分钟") : QStringLiteral("关闭");
        h->dialogs().handle([&](QDialog* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("new_build_choice"));
            QVERIFY(combo);
            QCOMPARE(combo->currentData().toInt() * 60 * 1000, interval_ms);
            combo->setCurrentIndex(combo->findText(choice));
            QTest::mouseClick(test::DialogAnswerer::find_button(dialog, QStringLiteral("保存")), Qt::LeftButton);
        });
        app->configure_server();
        QTRY_COMPARE_WITH_TIMEOUT(h->count_log(QStringLiteral("🚀 应用列表已更新")), 2, 20000);
        QTRY_COMPARE(app->new_build_check_interval_ms().value_or(0), interval_ms == 0 ? 10 * 60 * 1000 : 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(json::parse(file.readAll().toStdString())["new_build_check_minutes"].get<int>(), interval_ms == 0 ? 10 : 0);
    }
};

QTEST_MAIN(TestNewBuildNotice)
#include "test_new_build_notice.moc"
