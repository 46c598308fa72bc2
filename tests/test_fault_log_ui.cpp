// Fault logs in the window: the failure dialog of an app that crashed after its start, the
// viewer that shows a fault log whole, and "🧯 故障日志", the app's fault logs on the chosen device.
#include "app_support.h"
#include "device/widgets/fault_list_window.h"
#include "device/widgets/fault_log_viewer.h"
#include "sim_support.h"
#include "ui/filter_field.h"
#include "ui/list_views.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

using namespace quillfern;
using test::AppHarness;
using test::DialogAnswerer;

namespace {

const QString kBundle = QStringLiteral("com.example.one");
const QString kFolder = QStringLiteral("data/log/faultlog/faultlogger");

// The rows as the list shows them: mark, time, kind, reason, life time.
QList<QStringList> rows_of(ui::FaultListWindow* window) {
    QList<QStringList> rows;
    QTreeWidget* view = window->list_view();
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < view->columnCount(); ++c) cells.append(view->topLevelItem(i)->text(c));
        rows.append(cells);
    }
    return rows;
}

// Pixels of a row drawn near `color` (its text).
int pixels_near(QTreeWidget* view, int row, const QColor& color) {
    const QRect rect = view->visualItemRect(view->topLevelItem(row));
    const QImage shot = view->viewport()->grab(rect).toImage();
    int near = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            near += std::abs(p.red() - color.red()) + std::abs(p.green() - color.green()) + std::abs(p.blue() - color.blue()) < 40;
        }
    }
    return near;
}

// "🧯 故障日志" pressed; the window once its first listing came (nothing when it did not).
ui::FaultListWindow* open_fault_list(AppHarness& h) {
    QTest::mouseClick(h.app()->fault_logs_button, Qt::LeftButton);
    ui::FaultListWindow* window = nullptr;
    const bool listed = QTest::qWaitFor([&] {
        window = h.root()->findChild<ui::FaultListWindow*>(QStringLiteral("fault_list_window"));
        return window && window->isVisible() && window->refresh_button()->isEnabled();
    }, 15000);
    return listed ? window : nullptr;
}

}  // namespace

class TestFaultLogUi final : public QObject {
    Q_OBJECT
private:
    test::CatalogueData data_;
    std::unique_ptr<test::CatalogueServer> server_;

    std::unique_ptr<AppHarness> start(const QByteArray& device) {
        AppHarness::Options options;
        options.server_base_url = server_->base_url();
        options.device_config = device;
        options.launch_check_ms = 1500;
        auto h = std::make_unique<AppHarness>(options);
        h->app()->install_verify_delay_ms = 0;
        h->wait_for_log(QStringLiteral("📝 Selected version: 2.0.0 (version_id=101)"));
        return h;
    }

private Q_SLOTS:
    void initTestCase() {
        nlohmann::json& app = data_.add_app(1, QStringLiteral("App 1"));
        app["bundle_name"] = "com.example.one";
        data_.add_installable_version(app, 101, QStringLiteral("2.0.0"), {});
        data_.save();
        server_ = std::make_unique<test::CatalogueServer>(data_.path());
        QVERIFY(server_->running());
    }

    // An app that crashes right after its start: the failure dialog names the device, the
    // reason and the error, and "查看故障日志" opens the whole log, searchable, to be saved.
    void a_crash_after_the_start_shows_its_fault_log() {
        auto h = start(R"({"crash_on_start": {"com.example.one": {"seconds": 0.3, "kind": "jscrash"}}})");
        ModernDesignInstaller* app = h->app();
        h->dialogs().click(QStringLiteral("查看故障日志"));
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 60000);
        const DialogAnswerer::Seen shown = h->dialogs().seen().last();
        QCOMPARE(shown.title, QStringLiteral("应用启动后崩溃"));
        QVERIFY2(shown.message.startsWith(QStringLiteral("应用版本 2.0.0 已安装，但在设备 FMR0223C13000649 上启动后崩溃。\n\n类型：JS 崩溃（jscrash）\n"
                                                         "原因：TypeError\n错误：TypeError: Cannot read property length of undefined\n")),
                 qPrintable(shown.message));
        QCOMPARE(shown.buttons, (QStringList{QStringLiteral("查看故障日志"), QStringLiteral("确定")}));
        QVERIFY(h->log_messages().filter(QStringLiteral("💥 应用启动后崩溃（JS 崩溃）: TypeError: Cannot read property length of undefined")).size() == 1);

        ui::FaultLogViewer* viewer = nullptr;
        QTRY_VERIFY((viewer = h->root()->findChild<ui::FaultLogViewer*>(QStringLiteral("fault_log_viewer"))) && viewer->isVisible());
        const QString faults = h->device_file(QStringLiteral("data/log/faultlog/faultlogger"));
        // One log for each of the job's two starts where starting a process is slow (as under
        // Wine): the first start's process faults before the second start. The viewer shows the
        // one the window names, whole.
        const QStringList files = QDir(faults).entryList(QDir::Files);
        QVERIFY2(files.size() == 1 || files.size() == 2, qPrintable(files.join(u' ')));
        const auto named = std::find_if(files.begin(), files.end(), [&](const QString& file) { return viewer->windowTitle().endsWith(file); });
        QVERIFY2(named != files.end(), qPrintable(viewer->windowTitle()));
        const QString file = *named;
        QFile on_device(QDir(faults).filePath(file));
        QVERIFY(on_device.open(QIODevice::ReadOnly));
        const QByteArray whole = on_device.readAll();
        QCOMPARE(viewer->text_view()->toPlainText(), QString::fromUtf8(whole));
        QVERIFY(viewer->text_view()->font().fixedPitch() || QFontInfo(viewer->text_view()->font()).fixedPitch());

        // Every match marked, the current one selected; Enter goes on and wraps round.
        viewer->search_field()->setText(QStringLiteral("typeerror"));
        const int matches = static_cast<int>(QString::fromUtf8(whole).count(QStringLiteral("TypeError")));
        QCOMPARE(viewer->match_count(), matches);
        QCOMPARE(viewer->text_view()->extraSelections().size(), matches);
        QCOMPARE(viewer->matches_label()->text(), QStringLiteral("1 / %1").arg(matches));
        const QImage shot = viewer->text_view()->viewport()->grab().toImage();
        const QRgb marked = app->theme().color(QStringLiteral("bg_warning")).rgb();
        int marked_pixels = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) marked_pixels += shot.pixel(x, y) == marked;
        }
        QVERIFY2(marked_pixels > 200, qPrintable(QString::number(marked_pixels)));
        for (int i = 0; i < matches; ++i) QTest::keyClick(viewer->search_field(), Qt::Key_Return);
        QCOMPARE(viewer->current_match(), 0);
        QCOMPARE(viewer->text_view()->textCursor().selectedText(), QStringLiteral("TypeError"));
        QTest::keyClick(viewer->search_field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(viewer->current_match(), matches - 1);
        viewer->search_field()->setText(QStringLiteral("no such text"));
        QCOMPARE(viewer->matches_label()->text(), QStringLiteral("无匹配"));

        const QString saved = h->home() + QStringLiteral("/saved fault.log");
        QString suggested;
        app->save_file_chooser = [&](const QString& name) {
            suggested = name;
            return saved;
        };
        QTest::mouseClick(viewer->save_button(), Qt::LeftButton);
        QCOMPARE(suggested, file);
        QFile copy(saved);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), whole);
        QVERIFY(viewer->caption()->text().startsWith(QStringLiteral("✅ 已另存为")));
        viewer->close();
    }

    // The app's logs on the chosen device, newest first, with their kind, time, reason and life
    // time; "🆕" and the success colour on those written after bm's install time; another app's
    // log is not among them. A double-click shows one whole; another device lists its own.
    void the_window_lists_the_apps_fault_logs_and_opens_one() {
        auto h = start(R"({"devices": ["dev-a", "dev-b"]})");
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->selected_device(), QStringLiteral("dev-a"));
        const qint64 t = test::sim_clock_ms() - 10 * 60000;
        const QString js = test::put_fault_log(h->device_file(kFolder, QStringLiteral("dev-a")), QStringLiteral("jscrash"), kBundle, t);
        const QString cpp = test::put_fault_log(h->device_file(kFolder, QStringLiteral("dev-a")), QStringLiteral("cppcrash"), kBundle, t + 120000);
        test::put_fault_log(h->device_file(kFolder, QStringLiteral("dev-a")), QStringLiteral("appfreeze"), QStringLiteral("com.example.two"), t + 60000);
        const QString freeze = test::put_fault_log(h->device_file(kFolder, QStringLiteral("dev-b")), QStringLiteral("appfreeze"), kBundle, t);
        nlohmann::json state = h->device_state(QStringLiteral("dev-a"));
        state["installed"][kBundle.toStdString()] = {{"versionCode", 2000000}, {"versionName", "2.0.0"}, {"installTime", t + 60000}};
        h->set_device_state(state, QStringLiteral("dev-a"));

        ui::FaultListWindow* window = open_fault_list(*h);
        QVERIFY(window);
        const QString when = QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QString later = QDateTime::fromMSecsSinceEpoch(t + 120000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QCOMPARE(rows_of(window), (QList<QStringList>{
                                      {QStringLiteral("🆕"), later, QStringLiteral("C++ 崩溃"),
                                       QStringLiteral("Signal:SIGSEGV(SEGV_MAPERR)@0x0000000000000008  probably caused by NULL pointer dereference"), QStringLiteral("1s")},
                                      {QString(), when, QStringLiteral("JS 崩溃"), QStringLiteral("TypeError"), QStringLiteral("1s")}}));
        QVERIFY2(window->install_label()->text().contains(QStringLiteral("bm dump")), qPrintable(window->install_label()->text()));
        QVERIFY(window->status_label()->text().startsWith(QStringLiteral("共 2 个故障日志，其中 1 个在最后一次安装之后")));
        QVERIFY(window->heading()->text().contains(QStringLiteral("dev-a")));
        const QColor fresh = app->theme().color(QStringLiteral("bg_success"));
        window->list_view()->deselect_all();  // a selected row is drawn in the selection's colours
        QVERIFY(pixels_near(window->list_view(), 0, fresh) > 20);
        QCOMPARE(pixels_near(window->list_view(), 1, fresh), 0);

        QTreeWidget* view = window->list_view();
        // A double-click, as the user's arrives: the press, then the double-click.
        const QPoint second = view->visualItemRect(view->topLevelItem(1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
        ui::FaultLogViewer* viewer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((viewer = h->root()->findChild<ui::FaultLogViewer*>(QStringLiteral("fault_log_viewer"))) && viewer->isVisible(), 10000);
        QFile on_device(QDir(h->device_file(kFolder, QStringLiteral("dev-a"))).filePath(js));
        QVERIFY(on_device.open(QIODevice::ReadOnly));
        QCOMPARE(viewer->text_view()->toPlainText(), QString::fromUtf8(on_device.readAll()));
        QVERIFY(viewer->windowTitle().contains(QStringLiteral("dev-a")) && viewer->windowTitle().contains(js));
        viewer->close();

        app->select_device(QStringLiteral("dev-b"));
        QTRY_VERIFY_WITH_TIMEOUT(window->heading()->text().contains(QStringLiteral("dev-b")) && rows_of(window).size() == 1, 10000);
        QTRY_VERIFY(window->refresh_button()->isEnabled());
        QCOMPARE(rows_of(window).value(0).value(2), QStringLiteral("应用无响应"));
        QCOMPARE(window->list().entries.front().log.name.file, freeze);
        QVERIFY(window->install_label()->text().contains(QStringLiteral("未安装")));
        window->close();
        QTRY_VERIFY(!app->fault_list_window);
        Q_UNUSED(cpp);
    }

    // A device lost while a log is being fetched: once it is back and listed again, a row opens.
    void a_fetch_cut_by_a_lost_device_leaves_the_window_usable() {
        auto h = start(R"({"devices": ["dev-a"]})");
        ModernDesignInstaller* app = h->app();
        QTRY_COMPARE(app->selected_device(), QStringLiteral("dev-a"));
        test::put_fault_log(h->device_file(kFolder, QStringLiteral("dev-a")), QStringLiteral("jscrash"), kBundle, test::sim_clock_ms() - 60000);
        ui::FaultListWindow* window = open_fault_list(*h);
        QVERIFY(window);
        QTRY_COMPARE(rows_of(window).size(), 1);
        auto* open = window->findChild<QPushButton*>(QStringLiteral("fault_list_open"));
        QVERIFY(open);

        h->configure_device(R"({"devices": [{"key": "dev-a", "hang": ["head"]}]})");
        QTreeWidget* view = window->list_view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->topLevelItem(0)).center());
        window->open_selected();
        QTRY_VERIFY(!open->isEnabled());  // the fetch hangs
        h->configure_device(R"({"devices": []})");
        app->refresh_all();
        QTRY_VERIFY_WITH_TIMEOUT(window->status_label()->text().contains(QStringLiteral("已断开")) || rows_of(window).isEmpty(), 10000);
        h->configure_device(R"({"devices": ["dev-a"]})");
        app->refresh_all();
        QTRY_VERIFY_WITH_TIMEOUT(rows_of(window).size() == 1 && window->refresh_button()->isEnabled(), 15000);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->topLevelItem(0)).center());
        QVERIFY(open->isEnabled());
        window->close();
    }

    // This run's install decides: the crash it caused is marked, the log from before it is not,
    // and the window, open meanwhile, lists again once the job is over.
    void an_install_marks_the_crash_it_caused() {
        auto h = start(R"({"crash_on_start": {"com.example.one": {"seconds": 0.3, "kind": "cppcrash"}}})");
        ModernDesignInstaller* app = h->app();
        const QString before = test::put_fault_log(h->device_file(kFolder), QStringLiteral("jscrash"), kBundle, test::sim_clock_ms() - 60000);
        ui::FaultListWindow* window = open_fault_list(*h);
        QVERIFY(window);
        QCOMPARE(rows_of(window).size(), 1);
        QVERIFY(window->install_label()->text().contains(QStringLiteral("未安装")));

        h->dialogs().click(QStringLiteral("确定"));
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(rows_of(window).size() == 2 && window->refresh_button()->isEnabled(), 15000);
        const QList<QStringList> rows = rows_of(window);
        QCOMPARE(rows[0].value(0), QStringLiteral("🆕"));
        QCOMPARE(rows[0].value(2), QStringLiteral("C++ 崩溃"));
        QCOMPARE(rows[1].value(0), QString());
        QCOMPARE(window->list().entries.back().log.name.file, before);
        QVERIFY2(window->install_label()->text().contains(QStringLiteral("本程序")), qPrintable(window->install_label()->text()));
        window->close();
    }

    // "🧾 问题报告" after an install whose app crashed carries the crash's fault log, counted from
    // this run's install; the log from before it stays out.
    void a_report_after_a_crash_carries_its_fault_log() {
        auto h = start(R"({"crash_on_start": {"com.example.one": {"seconds": 0.3, "kind": "jscrash"}}})");
        ModernDesignInstaller* app = h->app();
        const QString before = test::put_fault_log(h->device_file(kFolder), QStringLiteral("cppcrash"), kBundle, test::sim_clock_ms() - 60000);
        h->dialogs().click(QStringLiteral("确定"));
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 60000);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("应用启动后崩溃"));

        QString opened;
        app->open_folder = [&](const QString& folder) { opened = folder; };
        h->dialogs().click(QStringLiteral("生成报告"));
        h->dialogs().click(QStringLiteral("打开所在文件夹"));
        QTest::mouseClick(app->report_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), 30000);
        const QStringList zips = QDir(opened).entryList({QStringLiteral("*.zip")}, QDir::Files);
        QCOMPARE(zips.size(), 1);
        QStringList faults;
        QString md;
        for (const auto& [name, bytes] : test::zip_members(QDir(opened).filePath(zips[0]))) {
            if (name.startsWith(QStringLiteral("faults/"))) faults.append(name);
            if (name == u"report.md") md = QString::fromUtf8(bytes);
        }
        QCOMPARE(faults.size(), 1);
        QVERIFY2(faults[0].startsWith(QStringLiteral("faults/jscrash-com.example.one-")), qPrintable(faults[0]));
        QVERIFY(!faults.contains(QStringLiteral("faults/") + before));
        QVERIFY2(md.contains(QStringLiteral("最后一次安装：本程序")), qPrintable(md));
        QVERIFY(md.contains(QStringLiteral("| JS 崩溃 |")));
    }
};

QTEST_MAIN(TestFaultLogUi)
#include "test_fault_log_ui.moc"
