// Fault logs in the window: the failure dialog of an app that crashed after its start, and the
// viewer that shows a fault log whole.
#include "app_support.h"
#include "device/widgets/fault_log_viewer.h"
#include "ui/filter_field.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

using namespace quillfern;
using test::AppHarness;
using test::DialogAnswerer;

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
        QCOMPARE(viewer->text_view()->toPlainText() + u'\n', QString::fromUtf8(whole));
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
        QCOMPARE(copy.readAll() + '\n', whole);
        QVERIFY(viewer->caption()->text().startsWith(QStringLiteral("✅ 已另存为")));
        viewer->close();
    }

};

QTEST_MAIN(TestFaultLogUi)
#include "test_fault_log_ui.moc"
