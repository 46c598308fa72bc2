// App list, version pager and detail pane with the real catalogue server.
#include "app_support.h"
#include "catalogue/documents.h"
#include "ui/list_views.h"
#include "ui/toast.h"
#include "ui/workspace.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

using namespace quillfern;
using test::AppHarness;
using test::CatalogueServer;
using test::percent_encoded;
using nlohmann::json;

class TestCatalogueUi final : public QObject {
    Q_OBJECT
private:
    test::CatalogueData data_;
    std::unique_ptr<CatalogueServer> server_;

    std::unique_ptr<AppHarness> start(QSize size = {1280, 864}) {
        AppHarness::Options options;
        options.server_base_url = server_->base_url();
        options.size = size;
        auto h = std::make_unique<AppHarness>(options);
        h->wait_for_log(QStringLiteral("🚀 应用列表已更新"));
        return h;
    }
    static QStringList row_texts(QTreeWidget* tree, int column = 0) {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) texts.append(tree->topLevelItem(i)->text(column));
        return texts;
    }
    static QStringList row_ids(ui::StripedListView* view) {
        QStringList ids;
        for (int i = 0; i < view->topLevelItemCount(); ++i) ids.append(view->row_id(view->topLevelItem(i)));
        return ids;
    }
    static void click_row(ui::StripedListView* view, int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->topLevelItem(row)).center());
    }

private Q_SLOTS:
    void initTestCase() {
        data_.add_app(1, QStringLiteral("鸿蒙天气"), 45);
        data_.add_app(2, QStringLiteral("Notes"), 3);
        json& odd = data_.add_app(3, QStringLiteral("Odd"), 0);
        odd["versions"] = json::array({
            json{{"id", 301}, {"version", "3.0.1"}, {"version_no", "A"}},
            "not an object",
            json{{"version", "3.0.2"}},                 // no id: row id by position
            json{{"id", 301}, {"version", "dup"}},      // duplicate id: no row
            json{{"id", 0}, {"version", "3.0.0"}},
            json{{"id", 305}, {"version", ""}},
            json{{"id", "306"}, {"version", "3.0.6"}, {"release_date", "2026-05-01"}, {"description", "desc"}},
        });
        data_.save();
        server_ = std::make_unique<CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }
    void init() { server_->reset(); }

    void start_up_lists_apps_selects_the_first_and_its_first_version() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QCOMPARE(row_texts(app->app_tree), (QStringList{QStringLiteral(" 鸿蒙天气"), QStringLiteral(" Notes"), QStringLiteral(" Odd")}));
        QCOMPARE(row_ids(app->app_tree), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
        QTRY_VERIFY(h->log_messages().contains(QStringLiteral("📝 Selected version: 1.0.1 (version_id=101)")));
        const QStringList log = h->log_messages();
        const QString base = server_->base_url();
        QStringList expected{QStringLiteral("🌐 获取应用列表: %1/api/apps").arg(base), QStringLiteral("📱 已从服务器加载 3 个应用"),
                             QStringLiteral("🚀 应用列表已更新"), QStringLiteral("📝 已选择: 鸿蒙天气"),
                             QStringLiteral("🌐 正在加载第 1 页版本列表"), QStringLiteral("📦 已加载第 1 页，共 20 个版本 (总计 20/45)"),
                             QStringLiteral("📝 Selected version: 1.0.1 (version_id=101)"),
                             QStringLiteral("🌐 获取版本信息: %1/api/versions/101/info").arg(base)};
        qsizetype from = log.indexOf(expected[0]);
        QVERIFY(from >= 0);
        for (const QString& line : expected) {
            const qsizetype at = log.indexOf(line, from);
            QVERIFY2(at >= from, qPrintable(line));
            from = at;
        }
        QCOMPARE(app->version_tree->topLevelItemCount(), 20);
        QCOMPARE(app->version_tree->topLevelItem(0)->text(0), QStringLiteral("V1"));
        QCOMPARE(app->version_tree->topLevelItem(0)->text(1), QStringLiteral("1.0.1"));
        QTRY_VERIFY(app->app_info_text->toPlainText().startsWith(QStringLiteral("应用名称: 鸿蒙天气\n")));
        QCOMPARE(app->app_info_text->toPlainText(),
                 QStringLiteral("应用名称: 鸿蒙天气\n应用包名: com.example.app1\n选中版本: 1.0.1\n发布日期: 2026-03-01\n"
                                "应用入口: EntryAbility\n版本描述: 版本说明\n\n文件信息:\n  HAP: app1-1.hap\n  HSP: app1-1.hsp\n"));
        QVERIFY(app->install_button->isEnabled());
        QVERIFY(app->uninstall_button->isEnabled());
        QCOMPARE(app->_toast_window->message(), QStringLiteral("应用加载完成"));
    }

    // The detail pane shows whole lines, exactly six of them, at its top and wherever it is
    // scrolled to: no line is cut at its lower edge.
    void the_detail_pane_shows_exactly_six_lines() {
        // Under Wine the first line's box came out 3 px taller than the face it was measured with
        // (Wine substitutes its own faces for the Windows ones): only Windows can tell.
        if (test::under_wine()) QSKIP("Wine's substituted faces: the line height is for a real Windows to confirm");
        auto h = start();
        QTextEdit* text = h->app()->app_info_text;
        QTRY_VERIFY(text->toPlainText().startsWith(QStringLiteral("应用名称: 鸿蒙天气\n")));
        QScrollBar* bar = text->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const int height = text->viewport()->height();
        for (int value = 0; value <= bar->maximum(); value += bar->singleStep()) {
            bar->setValue(value);  // a line at a time, as the wheel and the arrow keys scroll
            int whole = 0;
            for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
                for (int i = 0; i < block.layout()->lineCount(); ++i) {
                    QTextCursor at(block);
                    at.setPosition(block.position() + block.layout()->lineAt(i).textStart());
                    const QRect line = text->cursorRect(at);
                    if (line.bottom() < 0 || line.top() >= height) continue;  // not on screen
                    QVERIFY2(line.top() >= 0 && line.bottom() < height,
                             qPrintable(QStringLiteral("scrolled to %1: a line from %2 to %3 in a view %4 high")
                                            .arg(value).arg(line.top()).arg(line.bottom()).arg(height)));
                    ++whole;
                }
            }
            QCOMPARE(whole, 6);
        }
    }

    void scrolling_to_the_end_loads_the_next_page_until_there_is_no_more() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 20);
        QScrollBar* bar = app->version_tree->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 40);
        QVERIFY(h->log_messages().contains(QStringLiteral("📦 已加载第 2 页，共 20 个版本 (总计 40/45)")));
        bar->setValue(bar->maximum());
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 45);
        QVERIFY(!app->version_pager.has_more());
        bar->setValue(0);
        bar->setValue(bar->maximum());
        QTest::qWait(200);
        QCOMPARE(h->count_log(QStringLiteral("🌐 正在加载第 4 页版本列表")), 0);
        // Stripes follow the position across pages.
        QCOMPARE(app->version_tree->topLevelItem(20)->background(0).color(), app->theme().color(QStringLiteral("bg_secondary")));
        QCOMPARE(app->version_tree->topLevelItem(21)->background(0).color(), app->theme().color(QStringLiteral("bg_card")));
    }

    void pages_fill_a_tall_table_by_themselves() {
        auto h = start({1280, 3000});
        ModernDesignInstaller* app = h->app();
        QTRY_VERIFY(app->version_tree->topLevelItemCount() >= 40);
        QTest::qWait(300);
        // Page 2 was asked for only because page 1 did not fill the view.
        QCOMPARE(h->count_log(QStringLiteral("🌐 正在加载第 2 页版本列表")), 1);
        const bool filled = app->version_tree->vertical_fractions().second <= 0.95;
        QVERIFY(filled || app->version_tree->topLevelItemCount() == 45);
    }

    void odd_entries_are_counted_but_not_all_shown() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        click_row(app->app_tree, 2);
        QVERIFY(h->wait_for_log(QStringLiteral("📦 已加载第 1 页，共 7 个版本 (总计 7/7)")));
        QCOMPARE(row_ids(app->version_tree), (QStringList{QStringLiteral("ver_301"), QStringLiteral("ver_2"), QStringLiteral("ver_0"),
                                                         QStringLiteral("ver_305"), QStringLiteral("ver_306")}));
        QCOMPARE(row_texts(app->version_tree), (QStringList{QStringLiteral("A"), QStringLiteral("3.0.2"), QStringLiteral("3.0.0"),
                                                            QString(), QStringLiteral("3.0.6")}));
        QCOMPARE(app->version_tree->row(QStringLiteral("ver_2"))->background(0).color(), app->theme().color(QStringLiteral("bg_secondary")));
        QVERIFY(app->version_pager.entry(QStringLiteral("ver_301"))->at("version") == "3.0.1");

        // id 0: selected and logged, no details fetched.
        const int info_requests = h->count_log(QStringLiteral("🌐 获取版本信息: %1/api/versions/0/info").arg(server_->base_url()));
        click_row(app->version_tree, 2);
        QVERIFY(h->wait_for_log(QStringLiteral("📝 Selected version: 3.0.0 (version_id=0)")));
        QCOMPARE(h->count_log(QStringLiteral("🌐 获取版本信息: %1/api/versions/0/info").arg(server_->base_url())), info_requests);
        // Empty version: nothing at all.
        const int lines = h->log_messages().size();
        click_row(app->version_tree, 3);
        QTest::qWait(100);
        QCOMPARE(h->log_messages().size(), lines);
    }

    void detail_pane_fallbacks() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QTRY_VERIFY(!app->app_info_text->toPlainText().isEmpty());
        server_->fault(QStringLiteral("path=/api/versions/102/info&status=200&body=") + percent_encoded(QStringLiteral("{\"version\": \"1.0.2\"}")));
        app->show_version_info_by_id(json(102));
        QCOMPARE(app->app_info_text->toPlainText(),
                 QStringLiteral("应用名称: 鸿蒙天气\n应用包名: com.example.app1\n选中版本: 1.0.2\n发布日期: N/A\n"
                                "应用入口: EntryAbility\n版本描述: N/A\n\n文件信息:\n  HAP: N/A\n  HSP: N/A\n"));
        server_->fault(QStringLiteral("path=/api/versions/103/info&status=200&body=") +
                       percent_encoded(QStringLiteral("{\"version\": \"1.0.3\", \"files\": null}")));
        app->show_version_info_by_id(json(103));
        QVERIFY(!app->app_info_text->toPlainText().contains(QStringLiteral("文件信息")));
        // A failed request leaves the pane as it was.
        const QString before = app->app_info_text->toPlainText();
        server_->fault(QStringLiteral("path=/api/versions/104/info&status=500"));
        app->show_version_info_by_id(json(104));
        QCOMPARE(app->app_info_text->toPlainText(), before);
        QVERIFY(h->log_messages().contains(QStringLiteral("❌ 版本信息获取失败: HTTP 500")));
    }

    void a_late_answer_for_another_app_is_dropped() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 20);
        // Notes' page is slow; Odd is selected meanwhile; Notes' answer changes nothing.
        server_->fault(QStringLiteral("path=/api/apps/2/versions&times=1&slow_ms=400&status=200&body=") +
                       percent_encoded(QStringLiteral("{\"versions\": [{\"id\": 999, \"version\": \"late\"}], \"has_more\": true, \"total\": 1, \"pad\": \"%1\"}")
                                           .arg(QString(1500, u'x'))));
        click_row(app->app_tree, 1);
        click_row(app->app_tree, 2);
        QVERIFY(h->wait_for_log(QStringLiteral("📦 已加载第 1 页，共 7 个版本 (总计 7/7)")));
        QTest::qWait(1200);
        QVERIFY(!app->version_tree->has_row(QStringLiteral("ver_999")));
        QCOMPARE(app->version_tree->topLevelItemCount(), 5);
        QVERIFY(!app->version_pager.has_more());
        QCOMPARE(h->count_log(QStringLiteral("📦 已加载第 1 页，共 1 个版本 (总计 1/1)")), 0);
    }

    void a_b_a_shows_a_once() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 20);
        click_row(app->app_tree, 1);
        click_row(app->app_tree, 0);
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 20);
        QTest::qWait(300);
        QCOMPARE(app->version_tree->topLevelItemCount(), 20);
        QCOMPARE(app->version_tree->topLevelItem(0)->text(1), QStringLiteral("1.0.1"));
    }

    void refresh_drops_a_page_under_way_and_reloads() {
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 20);
        server_->fault(QStringLiteral("path=/api/apps/1/versions&times=1&slow_ms=300&status=200&body=") +
                       percent_encoded(QStringLiteral("{\"versions\": [{\"id\": 888, \"version\": \"stale\"}], \"pad\": \"%1\"}")
                                           .arg(QString(2000, u'x'))));
        QScrollBar* bar = app->version_tree->verticalScrollBar();
        bar->setValue(bar->maximum());  // page 2 requested, slowly
        QTRY_VERIFY(app->version_pager.loading());
        // Under way at the server, so that the slow answer is page 2's and not the next page 1's.
        auto page_2_asked = [&] {
            for (const auto& r : server_->requests()) {
                if (r.value("target", std::string()).find("page=2&") != std::string::npos) return true;
            }
            return false;
        };
        QTRY_VERIFY(page_2_asked());
        app->refresh_all();
        QVERIFY(!app->current_app);
        QTRY_VERIFY(h->count_log(QStringLiteral("📝 已选择: 鸿蒙天气")) == 2);
        // The reloaded list holds a new record of the same app: its page 1 is asked for again.
        QTRY_COMPARE(h->count_log(QStringLiteral("🌐 正在加载第 1 页版本列表")), 2);
        QTRY_COMPARE(h->count_log(QStringLiteral("📦 已加载第 1 页，共 20 个版本 (总计 20/45)")), 2);
        QTest::qWait(1500);
        QCOMPARE(app->version_tree->topLevelItemCount(), 20);
        QVERIFY(app->version_tree->has_row(QStringLiteral("ver_101")));
        QVERIFY(!app->version_tree->has_row(QStringLiteral("ver_888")));
        QCOMPARE(app->version_tree->selected_ids(), QStringList{QStringLiteral("ver_101")});
        QVERIFY(!app->version_pager.loading());
        QVERIFY(h->log_messages().contains(QStringLiteral("🔄 刷新中...")));
    }

    // Catalogue values are text, never markup: a name holding a link or an image (which rich
    // text would load from a local file) shows as written, wherever a label repeats it.
    void catalogue_values_show_as_plain_text() {
        const QString name = QStringLiteral("<a href=\"https://example.com/\">链接</a><img src=\"file:///etc/hostname\">");
        const json apps{{"apps", json::array({json{{"id", 2}, {"name", name.toStdString()}, {"bundle_name", "<b>com.x</b>"}}})}};
        server_->fault(QStringLiteral("path=/api/apps&times=1&status=200&content_type=application/json&body=") +
                       percent_encoded(QString::fromStdString(apps.dump())));
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QVERIFY(h->wait_for_log(QStringLiteral("📝 已选择: ") + name));
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 3);
        app->log(QStringLiteral("🗑️ 卸载应用: ") + name);
        app->flush_log();
        QCOMPARE(app->status_info->text(), QStringLiteral("🗑️ 卸载应用: ") + name);
        const QList<QLabel*> labels = app->root->findChildren<QLabel*>();
        QVERIFY(labels.contains(app->status_info.data()));
        for (QLabel* label : labels) QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName() + u' ' + label->text()));
        QCOMPARE(row_texts(app->app_tree), QStringList{u' ' + name});
    }

    void app_list_failures_and_odd_documents_data() {
        QTest::addColumn<QString>("body");  // empty: status 500
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("dialog");
        const QStringList kept{QStringLiteral(" 鸿蒙天气"), QStringLiteral(" Notes"), QStringLiteral(" Odd")};
        QTest::newRow("500") << QString() << QStringList{QStringLiteral("❌ 服务器连接失败: 配置加载失败: 服务器响应错误: 500")} << kept
                             << QStringLiteral("配置加载失败: 服务器响应错误: 500");
        QTest::newRow("empty apps") << QStringLiteral("{\"apps\": []}")
                                    << QStringList{QStringLiteral("📱 已从服务器加载 0 个应用"), QStringLiteral("🚀 应用列表已更新")}
                                    << QStringList() << QString();
        QTest::newRow("null") << QStringLiteral("null") << QStringList{QStringLiteral("📱 已从服务器加载 0 个应用")} << kept << QString();
        QTest::newRow("no apps member") << QStringLiteral("{\"other\": 1}")
                                        << QStringList{QStringLiteral("📱 已从服务器加载 0 个应用"), QStringLiteral("❌ 配置加载失败: 'apps'")}
                                        << QStringList() << QStringLiteral("配置加载失败: 'apps'");
        QTest::newRow("third without name")
            << QStringLiteral("{\"apps\": [{\"id\": 1, \"name\": \"A\"}, {\"id\": 2, \"name\": \"B\"}, {\"id\": 3}]}")
            << QStringList{QStringLiteral("📱 已从服务器加载 3 个应用"), QStringLiteral("❌ 配置加载失败: 'name'")}
            << QStringList{QStringLiteral(" A"), QStringLiteral(" B")} << QStringLiteral("配置加载失败: 'name'");
    }
    void app_list_failures_and_odd_documents() {
        QFETCH(QString, body);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, rows);
        QFETCH(QString, dialog);
        auto h = start();
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 20);
        server_->fault(body.isEmpty() ? QStringLiteral("path=/api/apps&status=500")
                                      : QStringLiteral("path=/api/apps&status=200&body=") + percent_encoded(body));
        const int dialogs = h->dialogs().seen().size();
        const int before = h->log_messages().size();
        app->load_apps_list_async();
        // The start's own load logged the same lines already: only those after the request count.
        for (const QString& line : lines) QTRY_VERIFY2_WITH_TIMEOUT(h->log_messages().mid(before).contains(line), qPrintable(line), 20000);
        QTest::qWait(100);
        QCOMPARE(row_texts(app->app_tree), rows);
        if (!dialog.isEmpty()) {
            QTRY_COMPARE(h->dialogs().seen().size(), dialogs + 1);
            QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("错误"));
            QCOMPARE(h->dialogs().seen().last().message, dialog);
        }
        if (body.isEmpty()) QCOMPARE(app->_toast_window->message(), QStringLiteral("应用加载失败"));
        if (rows.size() == 2) QVERIFY(app->app_tree->selected_ids().isEmpty());
    }
};

QTEST_MAIN(TestCatalogueUi)
#include "test_catalogue_ui.moc"
