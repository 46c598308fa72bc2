// Finding things in a large catalogue: the app and version filters, the pager's look-ahead, the
// choice kept between runs, the shortcuts and the Tab order, with the real catalogue server.
#include "app_support.h"
#include "catalogue/documents.h"
#include "ui/console_view.h"
#include "ui/filter_field.h"
#include "ui/header_bar.h"
#include "ui/job_progress.h"
#include "ui/list_views.h"
#include "ui/log_view.h"
#include "ui/workspace.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>

using namespace quillfern;
using test::AppHarness;
using test::CatalogueServer;
using nlohmann::json;

namespace {

// The total includes the four hand-made apps, so the generated ones run k = 1 to 9,996. The row
// counts and row positions expected in the tests are worked out from this number and change with
// it.
constexpr int kApps = 10000;
// The generated app k takes pair k % 10, so its last digit fixes its word: k = 9994 takes index 4
// and becomes "扫码9994 Scan" with bundle com.bench.scan9994. Reordering the pairs breaks the counts
// and names the tests expect.
const char* const kWords[][2] = {{"音乐", "Music"}, {"天气", "Weather"}, {"笔记", "Notes"}, {"步数", "Steps"}, {"扫码", "Scan"},
                                 {"地图", "Maps"},  {"相机", "Camera"},  {"日历", "Calendar"}, {"邮件", "Mail"}, {"钱包", "Wallet"}};

// Numbers start at 1, not 0: version i gets id first_id + i and the name prefix.i. With first_id
// 200 and prefix "1.0", i = 45 gives id 245 and version "1.0.45", and the tests rely on that sum
// when they name a row "ver_245". The description is asked for per version, so single versions can
// differ from the rest.
json versions(int first_id, int count, const QString& prefix, const std::function<QString(int)>& description) {
    json list = json::array();
    for (int i = 1; i <= count; ++i) {
        list.push_back({{"id", first_id + i}, {"version", QStringLiteral("%1.%2").arg(prefix).arg(i).toStdString()},
                        {"release_date", "2026-02-01"}, {"description", description(i).toStdString()}});
    }
    return list;
}

}  // namespace

// Runs the real application window against a local catalogue server and checks it from outside:
// through its widgets, its log lines and the requests the server received. The catalogue is built
// and the server started once, then shared by the tests, while each test starts its own
// application through start(). Most steps end asynchronously, so a test waits for a log line or
// polls with QTRY before it looks at the result. Where it compares without waiting, it demands
// that the effect is there as soon as the key event returns.
class TestFinding final : public QObject {
    Q_OBJECT
private:
    // Declared before server_, so it is destroyed after it: the server that was started on this
    // data's path goes first.
    test::CatalogueData data_;
    std::unique_ptr<CatalogueServer> server_;

    // Four apps the tests aim at, then 9,996 named "{中文}{k} {Latin}" with bundles com.bench.{latin}{k}.
    void build_catalogue() {
        // Added first, so it is row 0 of the list, the app a start without a kept choice selects.
        // Many tests wait for its first version, 9.0.1 with id 4242001, as the sign that the start
        // has settled.
        json& harmony = data_.add_app(424242, QStringLiteral("鸿蒙天气 HarmonyWeather"), 0);
        harmony["bundle_name"] = "com.quillfern.harmony";
        harmony["versions"] = versions(4242000, 3, QStringLiteral("9.0"), [](int) { return QStringLiteral("稳定版"); });
        json& notes = data_.add_app(2, QStringLiteral("云笔记 CloudNotes"), 0);
        notes["bundle_name"] = "com.quillfern.notes";
        // At 20 versions a page these are three pages, so version 1.0.45 lies on page 3 and can be
        // reached only after further pages are loaded, while 1.0.3 is on the first.
        notes["versions"] = versions(200, 60, QStringLiteral("1.0"), [](int) { return QStringLiteral("版本说明"); });
        // Two hotfixes among 300 versions (15 pages), both on page 13.
        data_.add_app(3, QStringLiteral("稀疏 Sparse"), 0)["versions"] = versions(30000, 300, QStringLiteral("3.0"), [](int i) {
            return i == 250 || i == 260 ? QStringLiteral("hotfix 紧急修复") : QStringLiteral("常规更新");
        });
        // 1,200 versions: 60 pages, ten more than the pager looks through by itself.
        data_.add_app(4, QStringLiteral("巨量 Huge"), 0)["versions"] =
            versions(40000, 1200, QStringLiteral("4.0"), [](int) { return QStringLiteral("例行构建"); });
        // This refers to the array itself and not to an element, so it stays valid while the loop
        // appends to it.
        json& apps = data_.document()["apps"];
        // App k lands at index k + 3, behind the four apps above. Their versions are empty because
        // the tests that choose a generated app look at the app list and not at its versions.
        for (int k = 1; k <= kApps - 4; ++k) {
            const auto& word = kWords[k % 10];
            apps.push_back({{"id", 100000 + k},
                            {"name", QStringLiteral("%1%2 %3").arg(QString::fromUtf8(word[0])).arg(k).arg(QString::fromLatin1(word[1])).toStdString()},
                            {"bundle_name", QStringLiteral("com.bench.%1%2").arg(QString::fromLatin1(word[1]).toLower()).arg(k).toStdString()},
                            {"versions", json::array()}});
        }
        data_.save();
    }

    // Returns only after the app list has been loaded, or null when that log line does not come,
    // so callers check the pointer before using it. The first app's versions may still be on their
    // way at that point, and tests that need them wait again.
    std::unique_ptr<AppHarness> start(AppHarness::Options options = {}) {
        // An address set in the options is only a marker for "write one", replaced here by the
        // running server's. An empty optional is passed on as it is, which lets a test start from
        // a settings file that already exists.
        if (options.server_base_url) options.server_base_url = server_->base_url();
        auto h = std::make_unique<AppHarness>(options);
        if (!h->wait_for_log(QStringLiteral("🚀 应用列表已更新"))) return nullptr;
        return h;
    }
    // The controls are looked up by object name, so renaming one in the interface makes the lookup
    // return null.
    static ui::FilterField* app_filter(AppHarness& h) { return h.root()->findChild<ui::FilterField*>(QStringLiteral("app_filter")); }
    static ui::FilterField* version_filter(AppHarness& h) {
        return h.root()->findChild<ui::FilterField*>(QStringLiteral("version_filter"));
    }
    static QLabel* version_note(AppHarness& h) { return h.root()->findChild<QLabel*>(QStringLiteral("version_search_note")); }
    static QPushButton* look_further(AppHarness& h) {
        return h.root()->findChild<QPushButton*>(QStringLiteral("version_search_more"));
    }
    // Empty while no app is chosen, so it can be polled from the moment the window exists.
    static QString current_name(const ModernDesignInstaller* app) {
        return app->current_app ? member_text(*app->current_app, "name") : QString();
    }
    // Typed key by key, as a keyboard (or an input method) would deliver the text.
    static void type(QWidget* widget, const QString& text) {
        // One event per UTF-16 unit, carrying its text with no real key code. The filter therefore
        // passes through each prefix: typing "9.0.2" filters by "9", "9." and so on before the
        // whole text is there. A character outside the basic plane would arrive as two halves.
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    static QStringList row_texts(QTreeWidget* tree, int column, int limit = 5) {
        QStringList texts;
        // The limit keeps the comparison to the first rows, and a shorter list gives a shorter
        // result instead of reading past its end.
        for (int i = 0; i < std::min(limit, tree->topLevelItemCount()); ++i) texts.append(tree->topLevelItem(i)->text(column));
        return texts;
    }
    // Chooses an app through the filter and waits for its first page.
    static bool choose_app(AppHarness& h, const QString& typed, const QString& name) {
        app_filter(h)->setText(typed);
        QDeadlineTimer deadline(20000);
        // The name alone is not enough, because it can change before the versions arrive. The
        // pager must also be idle and the version table must have rows, all within 20 seconds.
        while (!(current_name(h.app()) == name && !h.app()->version_pager.loading() && h.app()->version_tree->row_count() > 0)) {
            if (deadline.hasExpired()) return false;
            QTest::qWait(10);
        }
        return true;
    }
    // Compares the whole request target, so the order of the query parameters and the page size
    // count too. "/api/apps/4/versions?page=51&page_size=20" does not match a request for the same
    // page with another size.
    int requests_for(const QString& path_and_query) {
        int n = 0;
        for (const json& request : server_->requests()) {
            if (QString::fromStdString(request.value("target", std::string())) == path_and_query) ++n;
        }
        return n;
    }
    // Shortcuts and QApplication::focusWidget() depend on an active window; without one the focus
    // widget is null. A QVERIFY that fails in here marks the test as failed but returns only from
    // this helper.
    static void activate(AppHarness& h) {
        h.root()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.root()));
    }

private Q_SLOTS:
    void initTestCase() {
        // The catalogue has to be saved before the server is started on its path.
        build_catalogue();
        server_ = std::make_unique<CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }
    // Qt Test calls this before each test function and again before each data row, so the shared
    // server is reset between rows as well.
    void init() { server_->reset(); }

    void the_app_filter_narrows_ten_thousand_apps_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("first_rows");
        QTest::addColumn<QString>("chosen");  // the app chosen once typing pauses
        const QString harmony = QStringLiteral("鸿蒙天气 HarmonyWeather");
        // List rows carry a leading space before the name, which is why the expected texts are put
        // together with u' ' while the chosen name goes without it.
        QTest::newRow("chinese name") << QStringLiteral("鸿蒙") << 1 << QStringList{u' ' + harmony} << harmony;
        QTest::newRow("latin name, any case") << QStringLiteral("harmonyWEATHER") << 1 << QStringList{u' ' + harmony} << harmony;
        // Matching has to treat full-width letters as their plain forms as well as ignore case,
        // since the name is stored as "HarmonyWeather".
        QTest::newRow("full-width letters") << QStringLiteral("ＨＡＲＭＯＮＹ") << 1 << QStringList{u' ' + harmony} << harmony;
        QTest::newRow("id") << QStringLiteral("424242") << 1 << QStringList{u' ' + harmony} << harmony;
        QTest::newRow("bundle: the selection moves") << QStringLiteral("com.quillfern.notes") << 1
                                                     << QStringList{QStringLiteral(" 云笔记 CloudNotes")} << QStringLiteral("云笔记 CloudNotes");
        // The selected app among the matches keeps its place.
        QTest::newRow("many, the selected among them") << QStringLiteral("weather") << 1001
                                                       << QStringList{u' ' + harmony, QStringLiteral(" 天气1 Weather")} << harmony;
        // Chinese and digits: of the maps (k ending in 5), 5, 55, 5x5 and 5xx5 hold "地图5".
        QTest::newRow("many, the selected not among them")
            << QStringLiteral("地图5") << 112 << QStringList{QStringLiteral(" 地图5 Maps"), QStringLiteral(" 地图55 Maps")}
            << QStringLiteral("地图5 Maps");
        // With nothing to select, the list shows no selection, yet the app chosen earlier remains
        // the current one.
        QTest::newRow("no match") << QStringLiteral("zzz") << 0 << QStringList{} << harmony;
    }
    void the_app_filter_narrows_ten_thousand_apps() {
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(QStringList, first_rows);
        QFETCH(QString, chosen);
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QCOMPARE(app->app_tree->topLevelItemCount(), kApps);
        // The first app's three versions must be in before typing starts, so that its page load is
        // counted once and apart from loads the filter causes.
        QTRY_COMPARE(app->version_tree->row_count(), 3);
        type(app_filter(*h), typed);
        // At once: the list, and where the selection stands.
        QCOMPARE(app->app_tree->topLevelItemCount(), count);
        // Two rows are enough to show the order, and no data row expects more than two.
        QCOMPARE(row_texts(app->app_tree, 0, 2), first_rows);
        const QLabel* no_match = app->app_tree->no_match_label();
        QCOMPARE(no_match->isVisible(), count == 0);
        QCOMPARE(no_match->text(), QStringLiteral("没有匹配的应用"));
        if (count > 0) {
            QCOMPARE(app->app_tree->selected_ids().size(), 1);
            QCOMPARE(app->app_tree->selectedItems().constFirst()->text(0), u' ' + chosen);
        } else {
            QVERIFY(app->app_tree->selected_ids().isEmpty());
        }
        // Once typing pauses, the app is chosen as a click would choose it; an app kept is not
        // chosen again (its versions are not reloaded).
        QTRY_COMPARE(current_name(app), chosen);
        QTRY_COMPARE(h->count_log(QStringLiteral("📝 已选择: %1").arg(chosen)), 1);
        // Leaves time for an unwanted second load to show in the log; the comparison below would
        // otherwise pass too early.
        QTest::qWait(300);
        // One load belongs to the start. A filter that moves the choice to another app adds that
        // app's first page, making two, while a kept app stays at one.
        QCOMPARE(h->count_log(QStringLiteral("🌐 正在加载第 1 页版本列表")), chosen == u"鸿蒙天气 HarmonyWeather" ? 1 : 2);
    }

    void escape_clears_the_filter_and_the_chosen_app_stays_in_view() {
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        type(app_filter(*h), QStringLiteral("扫码9994"));
        QTRY_COMPARE(current_name(app), QStringLiteral("扫码9994 Scan"));
        QCOMPARE(app->app_tree->topLevelItemCount(), 1);
        // Escape is expected to work at once: the text, the full list and the selection are
        // compared without waiting.
        QTest::keyClick(app_filter(*h), Qt::Key_Escape);
        QCOMPARE(app_filter(*h)->text(), QString());
        QCOMPARE(app->app_tree->topLevelItemCount(), kApps);
        // Row ids are positions in the unfiltered list counted from 0, so k = 9994 is row 9997.
        // They do not shift when the filter hides rows.
        const QString row_id = QString::number(9994 + 3);  // after the four apps the tests aim at
        QCOMPARE(app->app_tree->selected_ids(), QStringList{row_id});
        QTest::qWait(50);
        // The rectangle is in viewport coordinates. Row 9997 is almost at the end of the list, so
        // its centre lies inside the viewport only if the list has scrolled to it; the short wait
        // above leaves time for that.
        const QRect row = app->app_tree->visualItemRect(app->app_tree->row(row_id));
        QVERIFY(app->app_tree->viewport()->rect().contains(row.center()));
        // Unfiltered, every row has its own stripe again (row 9997 is odd).
        QCOMPARE(app->app_tree->topLevelItem(9996)->background(0).color(), app->theme().color(QStringLiteral("bg_secondary")));
        QCOMPARE(app->app_tree->topLevelItem(9997)->background(0).color(), app->theme().color(QStringLiteral("bg_card")));
        // Still one: clearing the filter must not choose the app a second time.
        QCOMPARE(h->count_log(QStringLiteral("📝 已选择: 扫码9994 Scan")), 1);

        // A reloaded list keeps the filter, and the chosen app among its matches.
        app_filter(*h)->setText(QStringLiteral("扫码99"));  // 994 and 9904 ... 9994
        QCOMPARE(app->app_tree->topLevelItemCount(), 11);
        app->refresh_all();
        // The reload chooses the app again and logs it, so the second line marks the end of the
        // refresh. Only then do the row count and selection say something about the new list.
        QTRY_COMPARE(h->count_log(QStringLiteral("📝 已选择: 扫码9994 Scan")), 2);
        QCOMPARE(app->app_tree->topLevelItemCount(), 11);
        QCOMPARE(app->app_tree->selected_ids(), QStringList{row_id});
    }

    void a_version_filter_loads_further_pages_until_it_has_its_matches() {
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->version_tree->row_count(), 3);
        // None of the three versions of the first app has this word, and they are all on one page,
        // so the search ends with the whole app looked through. The capitals also check that case
        // is ignored in descriptions.
        type(version_filter(*h), QStringLiteral("HOTFIX"));
        QTRY_COMPARE(version_note(*h)->text(), QStringLiteral("0 个匹配，已查全部 3 个版本"));
        QVERIFY(app->version_tree->no_match_label()->isVisible());
        // The filter stays for the next app: its pages are looked through, and the first version
        // the filter shows is selected as the first version would be.
        QVERIFY(choose_app(*h, QStringLiteral("sparse"), QStringLiteral("稀疏 Sparse")));
        // Version 250 has id 30000 + 250 and is the first match. Version 3.0.1 is loaded long
        // before it but is hidden, and the zero count further down makes sure it was not selected
        // on the way.
        QVERIFY(h->wait_for_log(QStringLiteral("📝 Selected version: 3.0.250 (version_id=30250)")));
        QTRY_COMPARE_WITH_TIMEOUT(version_note(*h)->text(), QStringLiteral("2 个匹配，已查全部 300 个版本"), 60000);
        QCOMPARE(row_texts(app->version_tree, 1), (QStringList{QStringLiteral("3.0.250"), QStringLiteral("3.0.260")}));
        // Both matches are on page 13, yet the search goes on to page 15, the last one, because
        // two matches do not end it. The note can then speak of all 300 versions.
        QVERIFY(h->log_messages().contains(QStringLiteral("📦 已加载第 15 页，共 20 个版本 (总计 300/300)")));
        QCOMPARE(h->count_log(QStringLiteral("📝 Selected version: 3.0.1 (version_id=30001)")), 0);
        QVERIFY(!look_further(*h)->isVisible());
        QVERIFY(!app->version_tree->no_match_label()->isVisible());
        // Filtered rows are striped among themselves.
        QCOMPARE(app->version_tree->topLevelItem(0)->background(0).color(), app->theme().color(QStringLiteral("bg_secondary")));
        QCOMPARE(app->version_tree->topLevelItem(1)->background(0).color(), app->theme().color(QStringLiteral("bg_card")));
        // A version picked through the filter stays selected when the filter is cleared.
        app->version_tree->select_row(QStringLiteral("ver_30260"));
        QVERIFY(h->wait_for_log(QStringLiteral("📝 Selected version: 3.0.260 (version_id=30260)")));
        QTest::keyClick(version_filter(*h), Qt::Key_Escape);
        // The full 300 show without a wait, since the search has already loaded them.
        QCOMPARE(app->version_tree->topLevelItemCount(), 300);
        QCOMPARE(app->version_tree->selected_ids(), QStringList{QStringLiteral("ver_30260")});
        QVERIFY(!version_note(*h)->isVisible());
    }

    void a_version_filter_stops_at_the_page_limit_until_asked_to_look_further() {
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QVERIFY(choose_app(*h, QStringLiteral("huge"), QStringLiteral("巨量 Huge")));
        // Nothing matches this text, so the search runs until the limit: 50 pages of 20 are the
        // 1,000 of 1,200 versions the note reports.
        type(version_filter(*h), QStringLiteral("不存在"));
        // Fifty pages fetched one after another: more than QTRY's 5 s on a slow machine (Wine).
        QTRY_COMPARE_WITH_TIMEOUT(version_note(*h)->text(), QStringLiteral("0 个匹配，已查前 50 页 (1000/1200 个版本)"), 60000);
        QVERIFY(look_further(*h)->isVisible());
        QVERIFY(app->version_tree->no_match_label()->isVisible());
        QCOMPARE(app->version_tree->no_match_label()->text(), QStringLiteral("没有匹配的版本"));
        // The empty table always "reaches its end"; it asks for nothing past the limit.
        QTest::qWait(400);
        QCOMPARE(requests_for(QStringLiteral("/api/apps/4/versions?page=51&page_size=20")), 0);
        QCOMPARE(app->version_pager.page(), 50);

        // The button lifts the stop, and the remaining ten pages are fetched. Asking for page 60
        // exactly once shows that the end was reached and not requested again.
        QTest::mouseClick(look_further(*h), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(version_note(*h)->text(), QStringLiteral("0 个匹配，已查全部 1200 个版本"), 60000);
        QVERIFY(!look_further(*h)->isVisible());
        QCOMPARE(requests_for(QStringLiteral("/api/apps/4/versions?page=60&page_size=20")), 1);
    }

    void the_choice_is_kept_and_restored_after_a_restart() {
        // Declared outside the inner block so that both runs share one home folder; it is removed
        // when the test ends.
        QTemporaryDir home;
        AppHarness::Options options;
        options.home = home.path();
        {
            auto h = start(options);
            QVERIFY(h);
            ModernDesignInstaller* app = h->app();
            QVERIFY(choose_app(*h, QStringLiteral("cloudnotes"), QStringLiteral("云笔记 CloudNotes")));
            type(version_filter(*h), QStringLiteral("1.0.45"));
            // Polled because select_row() gives false until the row exists, and version 45 is on
            // page 3, which the filter first has to bring in.
            QTRY_VERIFY(app->version_tree->select_row(QStringLiteral("ver_245")));
            QVERIFY(h->wait_for_log(QStringLiteral("📝 Selected version: 1.0.45 (version_id=245)")));
            // Written a moment later, after the members older builds know.
            QTRY_VERIFY([&] {
                QFile file(h->settings_path());
                return file.open(QIODevice::ReadOnly) && file.readAll().endsWith("\"selected_app_id\": \"2\",\n  \"selected_version_id\": \"245\"\n}");
            }());
            QFile file(h->settings_path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().startsWith("{\n  \"server_base_url\": "));
        }
        options.server_base_url = std::nullopt;  // the file as the first run left it
        auto h = start(options);
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        // No filter has been typed in this run, so the pages up to the third are loaded for the
        // sake of the kept version alone.
        QTRY_COMPARE(app->version_tree->selected_ids(), QStringList{QStringLiteral("ver_245")});
        QCOMPARE(current_name(app), QStringLiteral("云笔记 CloudNotes"));
        // The row is the position in the list and not the app's id: CloudNotes has id 2 but is the
        // second app, row 1.
        QCOMPARE(app->app_tree->selected_ids(), QStringList{QStringLiteral("1")});
        QVERIFY(h->log_messages().contains(QStringLiteral("📦 已加载第 3 页，共 20 个版本 (总计 60/60)")));
        // Its own version, never the first one on the way.
        QCOMPARE(h->count_log(QStringLiteral("📝 Selected version: 1.0.1 (version_id=201)")), 0);
        QTRY_VERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: 1.0.45")));
        const QRect row = app->version_tree->visualItemRect(app->version_tree->row(QStringLiteral("ver_245")));
        QVERIFY(app->version_tree->viewport()->rect().contains(row.center()));
    }

    // "刷新" and a save of the settings load the app list again: the chosen app and version stay
    // chosen while the catalogue still has them, as at the start.
    void refresh_and_a_settings_save_keep_the_choice() {
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        const QString first_choice = QStringLiteral("📝 Selected version: 9.0.1 (version_id=4242001)");
        QVERIFY(h->wait_for_log(first_choice));
        QVERIFY(choose_app(*h, QStringLiteral("cloudnotes"), QStringLiteral("云笔记 CloudNotes")));
        QVERIFY(app->version_tree->select_row(QStringLiteral("ver_203")));
        QVERIFY(h->wait_for_log(QStringLiteral("📝 Selected version: 1.0.3 (version_id=203)")));
        // Takes the filter out of play, so that the choice has to be found again in the full list
        // and not as the only match.
        app_filter(*h)->clear();

        app->refresh_all();
        QTRY_COMPARE_WITH_TIMEOUT(h->count_log(QStringLiteral("🚀 应用列表已更新")), 2, 20000);
        QTRY_COMPARE(app->version_tree->selected_ids(), QStringList{QStringLiteral("ver_203")});
        QCOMPARE(current_name(app), QStringLiteral("云笔记 CloudNotes"));
        QTRY_VERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: 1.0.3")));

        // The answer is set up before the dialog is opened: it presses the save button with the
        // settings unchanged.
        h->dialogs().handle([](QDialog* dialog) {
            QTest::mouseClick(test::DialogAnswerer::find_button(dialog, QStringLiteral("保存")), Qt::LeftButton);
        });
        app->configure_server();
        QTRY_COMPARE_WITH_TIMEOUT(h->count_log(QStringLiteral("🚀 应用列表已更新")), 3, 20000);
        QTRY_COMPARE(app->version_tree->selected_ids(), QStringList{QStringLiteral("ver_203")});
        QCOMPARE(current_name(app), QStringLiteral("云笔记 CloudNotes"));
        // Falling back to the first app and version during a reload would add this line again,
        // even if the right choice were restored afterwards.
        QCOMPARE(h->count_log(first_choice), 1);  // the start's only
    }

    // A version the filter hides is no longer the one to install: the detail pane says so, the
    // install button is disabled and Ctrl+Enter does nothing. Shown again, it is chosen again.
    void a_version_the_filter_hides_is_not_offered_for_install() {
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QTRY_VERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: 9.0.1")));
        QVERIFY(app->install_button->isEnabled());
        activate(*h);
        version_filter(*h)->setFocus(Qt::OtherFocusReason);
        // The selected 9.0.1 still matches up to "9.0." and is hidden by the last character.
        type(version_filter(*h), QStringLiteral("9.0.2"));
        QCOMPARE(app->version_tree->topLevelItemCount(), 1);
        QVERIFY(app->version_tree->selected_ids().isEmpty());
        QCOMPARE(app->app_info_text->toPlainText(),
                 QStringLiteral("所选版本 9.0.1 不在搜索结果中，未选择版本。\n清除搜索可重新选中它，或另选一个版本。"));
        QVERIFY(!app->install_button->isEnabled());
        // Remembered as a baseline, because the comparison is about dialogs opened by the key
        // press and not about earlier ones.
        const qsizetype dialogs = h->dialogs().seen().size();
        QTest::keyClick(version_filter(*h), Qt::Key_Return, Qt::ControlModifier);
        QTest::qWait(100);
        QCOMPARE(h->dialogs().seen().size(), dialogs);
        QCOMPARE(h->count_log(QStringLiteral("𝓋 选中的版本号: '9.0.1' (version_id=4242001)")), 0);

        // Escape empties the filter: the version shows and is chosen again, as it was.
        QTest::keyClick(version_filter(*h), Qt::Key_Escape);
        QCOMPARE(app->version_tree->selected_ids(), QStringList{QStringLiteral("ver_4242001")});
        QVERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: 9.0.1")));
        QVERIFY(app->install_button->isEnabled());
    }

    void a_choice_the_catalogue_no_longer_has_data() {
        QTest::addColumn<QString>("app_id");
        QTest::addColumn<QString>("version_id");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("version_line");
        QTest::addColumn<int>("pages");  // of the chosen app's versions
        // The kept version is of no use once its app is gone: the first app is taken, whose three
        // versions fit on one page.
        QTest::newRow("app gone") << QStringLiteral("31337") << QStringLiteral("245") << QStringLiteral("鸿蒙天气 HarmonyWeather")
                                  << QStringLiteral("📝 Selected version: 9.0.1 (version_id=4242001)") << 1;
        // Only after the third and last page is it certain that id 999 does not exist, and then
        // the first version is selected.
        QTest::newRow("version gone") << QStringLiteral("2") << QStringLiteral("999") << QStringLiteral("云笔记 CloudNotes")
                                      << QStringLiteral("📝 Selected version: 1.0.1 (version_id=201)") << 3;
        // Id 41100 is version 1,100 of the app, on page 55. The look-ahead stops at page 50, so it
        // is treated like a missing one.
        QTest::newRow("version past the page limit") << QStringLiteral("4") << QStringLiteral("41100") << QStringLiteral("巨量 Huge")
                                                     << QStringLiteral("📝 Selected version: 4.0.1 (version_id=40001)") << 50;
    }
    void a_choice_the_catalogue_no_longer_has() {
        QFETCH(QString, app_id);
        QFETCH(QString, version_id);
        QFETCH(QString, app);
        QFETCH(QString, version_line);
        QFETCH(int, pages);
        QTemporaryDir home;
        const QString settings = home.filePath(QStringLiteral("config/Quillfern/settings.json"));
        // The harness writes a complete settings file first, and the test adds just the two kept
        // ids to it.
        AppHarness::write_settings(settings, server_->base_url(), home.filePath(QStringLiteral("downloads")));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadWrite));
        json document = json::parse(file.readAll().toStdString());
        document["selected_app_id"] = app_id.toStdString();
        document["selected_version_id"] = version_id.toStdString();
        // Shortening the open file also brings the write position back to 0, so the new text
        // replaces the old one. It is closed before the application starts, which writes out what
        // is still buffered.
        file.resize(0);
        file.write(QByteArray::fromStdString(document.dump()));
        file.close();

        AppHarness::Options options;
        options.home = home.path();
        options.server_base_url = std::nullopt;
        auto h = start(options);
        QVERIFY(h);
        QVERIFY(h->wait_for_log(version_line));
        QCOMPARE(current_name(h->app()), app);
        QVERIFY(h->log_messages().contains(QStringLiteral("🌐 正在加载第 %1 页版本列表").arg(pages)));
        // Together with the line above, this pins the last page loaded: page 50 is asked for and
        // page 51 is not, for example.
        QCOMPARE(h->count_log(QStringLiteral("🌐 正在加载第 %1 页版本列表").arg(pages + 1)), 0);
        QCOMPARE(h->count_log(version_line), 1);
    }

    void each_shortcut_on_the_shown_window() {
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QTRY_VERIFY(h->log_messages().contains(QStringLiteral("📝 Selected version: 9.0.1 (version_id=4242001)")));
        activate(*h);
        QWidget* window = h->root();

        // Ctrl+F: the app filter, then the version filter, then the app filter again.
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), app_filter(*h));
        // Sent to the widget that has the focus, because the shortcut moves on to the version
        // filter only from the app filter.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), version_filter(*h));
        // Down goes from a filter into its list: the first version shown is selected.
        type(version_filter(*h), QStringLiteral("9.0.2"));
        QTest::keyClick(version_filter(*h), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), app->version_tree.data());
        QVERIFY(h->wait_for_log(QStringLiteral("📝 Selected version: 9.0.2 (version_id=4242002)")));
        QTest::keyClick(version_filter(*h), Qt::Key_Escape);
        // The focus is in the version list here, and from there the shortcut starts again with the
        // app filter.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), app_filter(*h));

        // F5 refreshes, also while typing in a filter; the chosen version stays chosen.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(h->count_log(QStringLiteral("🔄 刷新中...")), 1);
        QTRY_VERIFY(h->count_log(QStringLiteral("🚀 应用列表已更新")) == 2);
        // Pressing Down logged this version once; the refresh logs it a second time when it
        // restores the choice.
        QTRY_VERIFY(h->count_log(QStringLiteral("📝 Selected version: 9.0.2 (version_id=4242002)")) == 2);

        // Ctrl+Enter installs the selected version only while the button could be clicked.
        const QString install_line = QStringLiteral("𝓋 选中的版本号: '9.0.2' (version_id=4242002)");
        // Set by hand, so that the shortcut is tested against the button's state whatever the rest
        // of the window would make of it.
        app->install_button->setEnabled(false);
        QTest::keyClick(app->version_tree, Qt::Key_Return, Qt::ControlModifier);
        QTest::qWait(100);
        QCOMPARE(h->count_log(install_line), 0);
        app->install_button->setEnabled(true);
        // Key_Enter is the keypad's key and Key_Return the main one; the disabled case above used
        // the other.
        QTest::keyClick(app->version_tree, Qt::Key_Enter, Qt::ControlModifier);
        QTRY_COMPARE(h->count_log(install_line), 1);
        // The installation has to be over before the test goes on, since it opens dialogs that
        // take the window's activation.
        QTRY_VERIFY(!app->install_running());

        // Ctrl+S saves the console log, also from the log itself.
        QTemporaryDir saved;
        const QString path = saved.filePath(QStringLiteral("console.log"));
        // Replaces the file dialog, which would otherwise wait for a person, by a fixed answer.
        app->save_log_chooser = [path] { return path; };
        activate(*h);  // again, after the install's dialogs
        QTest::keyClick(app->log_text, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(QFile::exists(path));
        // The file can exist before its content is complete, so the log line is awaited before it
        // is read.
        QVERIFY(h->wait_for_log(QStringLiteral("💾 日志已保存: %1").arg(QDir::toNativeSeparators(path))));
        QFile log(path);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(install_line));
    }

    void each_shortcut_shows_in_its_control_s_tooltip() {
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QCOMPARE(app_filter(*h)->toolTip(), QStringLiteral("搜索应用 (Ctrl+F)"));
        QCOMPARE(version_filter(*h)->toolTip(), QStringLiteral("搜索版本 (按两次 Ctrl+F)"));
        QCOMPARE(app->install_button->toolTip(), QStringLiteral("安装选中版本 (Ctrl+Enter)"));
        QCOMPARE(app->job_progress->cancel_button()->toolTip(), QStringLiteral("取消安装 (Esc)"));
        QCOMPARE(app->console->save_button()->toolTip(), QStringLiteral("保存日志 (Ctrl+S)"));
        // The header's segments: "刷新" has its key; the other two have no tooltip.
        activate(*h);
        auto* segments = h->root()->findChild<ui::SegmentedControl*>(QStringLiteral("header_segments"));
        QVERIFY(segments);
        // Asks for the tooltip at x by sending the event directly, with no hovering or delay. An
        // earlier tooltip is hidden and given time to fade, as it would otherwise be taken for the
        // answer, above all where none is expected.
        auto tip_at = [&](int x) -> QString {
            QToolTip::hideText();
            QDeadlineTimer faded(2000);  // a tooltip fades out
            while (QToolTip::isVisible() && !faded.hasExpired()) QTest::qWait(20);
            const QPoint local(x, segments->height() / 2);
            QHelpEvent help(QEvent::ToolTip, local, segments->mapToGlobal(local));
            QApplication::sendEvent(segments, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // These are right-hand edges: halfway between the first two lies the second segment, and
        // half of the first edge lies in the first segment.
        const auto bounds = segments->bounds();
        QCOMPARE(tip_at((bounds[0] + bounds[1]) / 2), QStringLiteral("刷新 (F5)"));
        QCOMPARE(tip_at(bounds[0] / 2), QString());
    }

    void tab_runs_through_the_controls_in_reading_order() {
        auto h = start();
        QVERIFY(h);
        ModernDesignInstaller* app = h->app();
        QTRY_VERIFY(h->log_messages().contains(QStringLiteral("📝 Selected version: 9.0.1 (version_id=4242001)")));
        activate(*h);
        // Enabled as after a version is selected, whatever the device check left them in.
        app->install_button->setEnabled(true);
        app->uninstall_button->setEnabled(true);
        app->app_log_button->setEnabled(true);
        app->screenshot_button->setEnabled(true);
        app->fault_logs_button->setEnabled(true);
        app_filter(*h)->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), app_filter(*h));
        // The list begins after the app filter, where the focus starts, and ends with it, so
        // nineteen key presses go once round the window and prove that the ring closes.
        const QStringList order{QStringLiteral("app_tree"),       QStringLiteral("version_filter"),  QStringLiteral("version_tree"),
                                QStringLiteral("app_info_text"),  QStringLiteral("install_button"),  QStringLiteral("uninstall_button"),
                                QStringLiteral("connect_device_button"), QStringLiteral("local_install_button"), QStringLiteral("app_log_button"),
                                QStringLiteral("screenshot_button"), QStringLiteral("report_button"), QStringLiteral("fault_logs_button"), QStringLiteral("console_filter"),
                                QStringLiteral("console_hide_details"), QStringLiteral("log_text"),       QStringLiteral("clear_log_button"), QStringLiteral("save_log_button"),
                                QStringLiteral("header_segments"), QStringLiteral("app_filter")};
        QStringList seen;
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(seen, order);
        QStringList back;
        for (int i = 0; i < order.size(); ++i) {
            // Qt reports Shift+Tab as Key_Backtab, with the Shift modifier still set.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            back.append(QApplication::focusWidget()->objectName());
        }
        // Going back starts from the app filter too, so it is skipped at the front and appended at
        // the end: header_segments, save_log_button, ... app_tree, app_filter.
        QStringList reversed(order.rbegin() + 1, order.rend());
        reversed.append(QStringLiteral("app_filter"));
        QCOMPARE(back, reversed);
        // The detail pane's text takes no tab character on the way.
        QVERIFY(!app->app_info_text->toPlainText().contains(u'\t'));

        // The header's segments work from the keyboard: arrows pick one, Enter runs it.
        auto* segments = h->root()->findChild<ui::SegmentedControl*>(QStringLiteral("header_segments"));
        segments->setFocus(Qt::TabFocusReason);
        // One step to the right leads from the first segment to index 1, the refresh segment,
        // which is why Enter then logs a refresh.
        QTest::keyClick(segments, Qt::Key_Right);
        QCOMPARE(segments->focus_segment(), 1);
        QTest::keyClick(segments, Qt::Key_Return);
        QCOMPARE(h->count_log(QStringLiteral("🔄 刷新中...")), 1);
    }
};

// Qt Test creates the application object and runs the private slots. The class is defined in a
// source file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestFinding)
#include "test_finding.moc"
