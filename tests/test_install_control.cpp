// The window's control of a running install job: cancelling it (during a download, a device
// step or bm's install; with "取消", Esc or by closing the window), its buttons and progress row
// while it runs, and the install button's guards (one job at a time, a version selected).
#include "install_fixture.h"
#include "common/ui_thread.h"
#include "common/workers.h"
#include "ui/job_progress.h"
#include "ui/list_views.h"

#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <array>

using namespace quillfern;
using test::DialogAnswerer;
using test::install;
using test::pick;

class TestInstallControl final : public QObject {
    Q_OBJECT
private:
    test::InstallFixture fixture_;

private Q_SLOTS:
    void initTestCase() { QVERIFY(fixture_.serve()); }

    // "取消" during the download: the job stops without a dialog, the partial file stays, and the
    // next press resumes it. The bar shows while the job runs.
    void cancel_during_a_download_and_resume() {
        auto h = fixture_.start();
        ModernDesignInstaller* app = h->app();
        pick(*h, 0, 0);
        fixture_.server().reset();
        // About two seconds for the HAP: time enough to press "取消" while it comes.
        fixture_.server().fault(QStringLiteral("path=/api/versions/101/files/hap&method=GET&times=1&slow_ms=100"));
        const qsizetype dialogs_before = h->dialogs().seen().size();
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        QTRY_VERIFY(!h->log_messages().filter(QStringLiteral("📊 下载进度: ")).isEmpty());
        QVERIFY(app->job_progress->isVisible());
        QTRY_VERIFY(app->job_progress->bar()->value() >= 100);
        // On screen: the filled part in the accent colour over the dark groove.
        QProgressBar* bar = app->job_progress->bar();
        const QImage shot = bar->grab().toImage();
        QCOMPARE(shot.pixelColor(2 + bar->value() * (bar->width() - 4) / 2000, bar->height() / 2), app->theme().color(QStringLiteral("bg_accent")));
        QCOMPARE(shot.pixelColor(bar->width() - 3, bar->height() / 2), app->theme().color(QStringLiteral("bg_primary")));
        QTest::mouseClick(app->job_progress->cancel_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 20000);
        QVERIFY(h->wait_for_log(QStringLiteral("⏹️ 安装已取消")));
        QTest::qWait(50);
        QCOMPARE(h->dialogs().seen().size(), dialogs_before);
        QVERIFY(!app->job_progress->isVisible());
        QVERIFY(app->install_button->isEnabled());
        QCOMPARE(app->install_button->text(), QStringLiteral("🚀 安装选中版本"));
        const QString part = h->home() + QStringLiteral("/downloads/1/101/entry-101.hap.part");
        QVERIFY(QFileInfo(part).size() > 0);
        QVERIFY(QFileInfo::exists(part + QStringLiteral(".validator")));

        install(*h);
        QCOMPARE(h->log_messages().filter(QStringLiteral("📍 发现未完成的下载，已下载: ")).size(), 1);
        QCOMPARE(h->log_messages().filter(QStringLiteral("📍 断点续传: ")).size(), 1);
        QCOMPARE(h->dialogs().seen().last().title, QStringLiteral("安装成功"));
    }

    // "取消" during a device step, and closing the window during one: the hdc client is killed,
    // the hdc server it started lives on, and no dialog follows.
    void cancel_or_close_during_a_device_step_data() {
        QTest::addColumn<bool>("close_window");
        QTest::newRow("cancel") << false;
        QTest::newRow("close the window") << true;
    }
    void cancel_or_close_during_a_device_step() {
        QFETCH(bool, close_window);
        auto h = fixture_.start(R"({"hang": ["install"], "server_process": true, "server_lifetime_ms": 60000})");
        ModernDesignInstaller* app = h->app();
        pick(*h, 0, 0);
        const qsizetype dialogs_before = h->dialogs().seen().size();
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        auto pid_in = [&](const QString& file) {
            QFile f(h->device_dir() + u'/' + file);
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pid_in(QStringLiteral("hung.pid")) > 0, 20000);
        const qint64 client = pid_in(QStringLiteral("hung.pid"));
        const qint64 server = pid_in(QStringLiteral("server.pid"));
        QVERIFY(server > 0);
        if (close_window) {
            h->root()->close();
            UiThread::shutdown();  // what the program does when its event loop ends
            QVERIFY(wait_for_workers(10000));
        } else {
            QTest::mouseClick(app->job_progress->cancel_button(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 20000);
            QVERIFY(h->wait_for_log(QStringLiteral("⏹️ 安装已取消，但设备上的结果未知")));
            QVERIFY(!h->log_messages().contains(QStringLiteral("❌ 安装应用失败")));
            QTest::qWait(50);
            QCOMPARE(h->dialogs().seen().size(), dialogs_before);
        }
        QTRY_VERIFY(test::process_gone(client));
        QVERIFY(!test::process_gone(server));
        test::end_process(server);
    }

    // Esc in the window cancels its job as "取消" does; in a filter that holds text it first
    // empties the filter, as it always does there.
    void escape_cancels_the_job() {
        auto h = fixture_.start(R"({"hang": ["install"]})");
        ModernDesignInstaller* app = h->app();
        pick(*h, 0, 0);
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(h->device_dir() + QStringLiteral("/hung.pid")), 20000);
        h->root()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h->root()));
        auto* filter = h->root()->findChild<QLineEdit*>(QStringLiteral("version_filter"));
        filter->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(filter, QStringLiteral("2.0"));
        QTest::keyClick(filter, Qt::Key_Escape);
        QCOMPARE(filter->text(), QString());
        QTest::qWait(100);
        QVERIFY(app->install_running());
        // From the version table, where the focus usually is.
        app->version_tree->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(app->version_tree, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 20000);
        QVERIFY(h->wait_for_log(QStringLiteral("⏹️ 安装已取消，但设备上的结果未知")));
        // With no job, Esc does nothing.
        QTest::keyClick(app->version_tree, Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(h->count_log(QStringLiteral("⏹️ 安装已取消，但设备上的结果未知")), 1);
    }

    // "取消" while bm installs: killing the hdc client does not stop bm, so the result is unknown.
    // The log says so and what the device holds right after; as after any cancel, no dialog.
    // The device does finish the install afterwards.
    void cancel_while_bm_installs_leaves_the_result_unknown() {
        auto h = fixture_.start(R"({"slow_ms": {"install": 3000}})");
        ModernDesignInstaller* app = h->app();
        pick(*h, 0, 0);
        const qsizetype dialogs_before = h->dialogs().seen().size();
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        QVERIFY(h->wait_for_log(QStringLiteral("📋 安装应用...")));
        // Cancelled once bm works on the device (however slowly its client started).
        QTRY_VERIFY_WITH_TIMEOUT(h->device_state().contains("pending"), 20000);
        QTest::mouseClick(app->job_progress->cancel_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 20000);
        const QStringList lines = h->log_messages();
        const qsizetype unknown = lines.indexOf(QStringLiteral("⚠️ 安装结果未知：已取消，但 bm install 已在设备上开始，设备可能仍会完成安装。"));
        QVERIFY2(unknown > 0, qPrintable(lines.join(u'\n')));
        QVERIFY(lines.indexOf(QStringLiteral("🔎 设备上现在没有安装 com.example.one")) > unknown);
        QCOMPARE(lines.last(), QStringLiteral("⏹️ 安装已取消，但设备上的结果未知"));
        QTest::qWait(50);
        QCOMPARE(h->dialogs().seen().size(), dialogs_before);
        // bm went on: the next look at the device finds the version installed.
        QTest::qWait(3000);
        h->dialogs().handle([](QDialog* d) { QTest::mouseClick(DialogAnswerer::find_button(d, QStringLiteral("取消")), Qt::LeftButton); });
        app->get_device_udid();
        QVERIFY(h->device_state()["installed"].contains("com.example.one"));
    }

    // With two devices the panel also shows the device box and "📲 安装到全部设备". The progress
    // row of a running job takes the spare height under the buttons: every button keeps its
    // height and place, and the row shows whole inside the panel. Where the panel has no spare
    // height (and the console none above its three lines), the detail pane gives up lines for
    // the row: the buttons keep their heights and gaps and move up together.
    void the_buttons_keep_their_height_while_a_job_runs_data() {
        QTest::addColumn<bool>("spare");
        QTest::newRow("spare height under the buttons") << true;
        QTest::newRow("none") << false;
    }
    void the_buttons_keep_their_height_while_a_job_runs() {
        QFETCH(bool, spare);
        auto h = fixture_.start(R"({"devices": ["LAB-A", "LAB-B"], "hang": ["install"]})");
        ModernDesignInstaller* app = h->app();
        QTRY_VERIFY(app->install_all_button->isVisible());
        pick(*h, 0, 0);
        // Just what the panels need with the console at its minimum; or room for the row too.
        const int extra = spare ? app->job_progress->sizeHint().height() + 20 : 0;
        h->root()->resize(1280, app->window_need().height() + extra);
        QTest::qWait(50);
        const std::array<QPushButton*, 3> buttons{app->install_button, app->install_all_button, app->uninstall_button};
        // What shows the panel's controls: the viewport of the area they scroll in.
        QWidget* shown = app->control_panel_content->parentWidget();
        auto places = [&] {
            std::vector<QRect> rects;
            for (QPushButton* b : buttons) rects.push_back(QRect(b->mapTo(shown, QPoint(0, 0)), b->size()));
            return rects;
        };
        const std::vector<QRect> before = places();
        for (QPushButton* b : buttons) QCOMPARE(b->height(), b->sizeHint().height());
        QTest::mouseClick(app->install_all_button, Qt::LeftButton);
        QTRY_VERIFY(app->job_progress->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(h->device_dir() + QStringLiteral("/hung.pid")), 20000);
        QTest::qWait(50);  // the layout settles
        std::vector<QRect> after = places();
        if (spare) {
            QCOMPARE(after, before);
        } else {
            const int moved = before.front().top() - after.front().top();
            QVERIFY2(moved > 0, qPrintable(QString::number(moved)));
            for (QRect& r : after) r.translate(0, moved);
            QCOMPARE(after, before);
        }
        const QRect body = shown->rect();
        const QRect row(app->job_progress->mapTo(shown, QPoint(0, 0)), app->job_progress->size());
        QVERIFY2(body.contains(row), qPrintable(QStringLiteral("row %1,%2 %3x%4 in a body %5 high").arg(row.x()).arg(row.y()).arg(row.width()).arg(row.height()).arg(body.height())));
        QCOMPARE(row.height(), app->job_progress->sizeHint().height());
        QVERIFY(row.top() >= places().back().bottom());
        QTest::mouseClick(app->job_progress->cancel_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 20000);
    }

    void one_job_at_a_time() {
        auto h = fixture_.start(R"({"slow_ms": {"install": 1500}})");
        ModernDesignInstaller* app = h->app();
        pick(*h, 0, 0);
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        // While bm installs: a second start is refused, and selecting an app does not enable
        // the button.
        QVERIFY(h->wait_for_log(QStringLiteral("📋 安装应用...")));
        app->install_selected_version();
        app->on_app_select();
        const bool enabled_during = app->install_button->isEnabled();
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 60000);
        QVERIFY(!enabled_during);
        QStringList messages;
        for (const auto& s : h->dialogs().seen()) messages.append(s.message);
        QVERIFY(messages.contains(QStringLiteral("已有安装任务正在进行，请等待其完成后再试。")));
        QCOMPARE(h->count_log(QStringLiteral("🚀 开始安装版本ID 101 版本号 2.0.0")), 1);
        QVERIFY(app->install_button->isEnabled());
    }

    void nothing_selected() {
        auto h = fixture_.start();
        h->app()->version_tree->deselect_all();
        h->app()->install_selected_version();
        QCOMPARE(h->dialogs().seen().last().message, QStringLiteral("请选择要安装的版本"));
    }
};

QTEST_MAIN(TestInstallControl)
#include "test_install_control.moc"
