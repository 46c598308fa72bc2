// "📜 设备日志" in the program against simulated devices: the app's lines shown as they come,
// coloured and filtered, the restart line, pause, "清空" and "保存", the follow ended (no hilog
// left on the device) when the window closes or the device changes, and the bounded ring.
#include "app_support.h"
#include "common/platform.h"
#include "device/widgets/app_log_window.h"
#include "device/log_ring.h"
#include "sim_support.h"
#include "ui/app_log_view.h"
#include "ui/filter_field.h"
#include "ui/theme.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

using namespace quillfern;
using nlohmann::json;
using test::AppHarness;

namespace {

const QString kBundle = QStringLiteral("com.example.lab");

// Simulated devices, the program pointed at them, and a settings file of the test's own.
class Lab final {
public:
    explicit Lab(const json& devices, const json& extra_settings = json::object()) : sim(devices) {
        json settings = {{"server_base_url", "http://127.0.0.1:9"}, {"download_dir", (home.path() + QStringLiteral("/downloads")).toStdString()}};
        settings.update(extra_settings);
        QDir().mkpath(home.filePath(QStringLiteral("config/Quillfern")));
        QFile file(home.filePath(QStringLiteral("config/Quillfern/settings.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(settings.dump()));
    }

    AppHarness& start() {
        AppHarness::Options options;
        options.server_base_url = std::nullopt;
        options.home = home.path();
        harness = std::make_unique<AppHarness>(options);
        // No catalogue here: its error comes and goes first.
        harness->dialogs().wait_for_count(1, 10000);
        ModernDesignInstaller* app = harness->app();
        app->app_log_pid_check_ms = 200;
        if (!QTest::qWaitFor([app] { return app->app_log_button->isEnabled(); }, 10000)) qWarning("the log button stayed disabled");
        app->current_app = json{{"id", 7}, {"name", "实验室"}, {"bundle_name", kBundle.toStdString()}};
        return *harness;
    }

    qint32 pid(const QString& device) const { return sim.state(device)["running"][kBundle.toStdString()].get<qint32>(); }

    // hilog followers still running on one device.
    int readers_on(const QString& device) const {
        int n = 0;
        for (QDirIterator it(test::sim_device_folder(sim.state_dir(), device) + QStringLiteral("/readers"), QDir::Files); it.hasNext();) {
            if (!test::process_gone(QFileInfo(it.next()).fileName().toLongLong())) ++n;
        }
        return n;
    }

    QTemporaryDir home;
    test::SimDevices sim;
    test::ScopedEnv hdc{"QUILLFERN_HDC", test::SimDevices::hdc().toUtf8()};
    std::unique_ptr<AppHarness> harness;
};

json devices(const QStringList& keys, int interval_ms = 50, int burst = 1) {
    json list = json::array();
    for (const QString& key : keys) list.push_back(key.toStdString());
    return {{"devices", list}, {"hilog_interval_ms", interval_ms}, {"hilog_burst", burst}};
}

ui::AppLogWindow* open_log(AppHarness& h) {
    QTest::mouseClick(h.app()->app_log_button, Qt::LeftButton);
    ui::AppLogWindow* window = h.app()->app_log_window;
    if (window && !QTest::qWaitForWindowExposed(window)) return nullptr;
    return window;
}

QStringList rows(const ui::AppLogWindow* window) {
    QStringList out;
    for (qsizetype i = 0; i < window->view()->row_count(); ++i) out.append(window->view()->row_text(i));
    return out;
}

bool has_row(const ui::AppLogWindow* window, const QString& text) {
    const QStringList now = rows(window);
    return std::any_of(now.begin(), now.end(), [&](const QString& row) { return row.contains(text); });
}

// Pixels of the view close to a colour: where text of that colour is drawn.
int pixels_near(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 40) ++n;
        }
    }
    return n;
}

QString hilog_line(qint32 pid, char level, const QString& message) {
    return QStringLiteral("08-05 17:16:12.345 %1 %1 %2 A00000/com.example.lab/testTag: %3").arg(pid, 5).arg(QString(QChar::fromLatin1(level)), message);
}

}  // namespace

class TestAppLogWindow final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The app's PID found, the buffer's lines then the heartbeats as they come, each level in its
    // colour; the level and text filters, "保存" (what is shown) and "清空" (the device's buffer).
    void the_apps_lines_arrive_coloured_and_filtered() {
        Lab lab(devices({QStringLiteral("dev-a")}));
        lab.sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000100, QStringLiteral("3.1.0"));
        lab.sim.start_app(QStringLiteral("dev-a"), kBundle);
        const qint32 pid = lab.pid(QStringLiteral("dev-a"));
        lab.sim.append_log_line(QStringLiteral("dev-a"), hilog_line(pid, 'W', QStringLiteral("disk almost full")));
        lab.sim.append_log_line(QStringLiteral("dev-a"), hilog_line(pid, 'E', QStringLiteral("disk full: 写入失败")));
        lab.sim.append_log_line(QStringLiteral("dev-a"), hilog_line(612, 'E', QStringLiteral("another process")));
        AppHarness& h = lab.start();

        ui::AppLogWindow* window = open_log(h);
        QVERIFY(window);
        QCOMPARE(window->heading()->text(), QStringLiteral("📜 实验室"));
        QCOMPARE(window->windowTitle(), QStringLiteral("📜 设备日志 - 实验室 (dev-a)"));
        QTRY_VERIFY_WITH_TIMEOUT(has_row(window, QStringLiteral("📌 应用进程 PID: %1").arg(pid)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(has_row(window, QStringLiteral("D A00000/com.example.lab/testTag: heartbeat")), 10000);
        QVERIFY(has_row(window, QStringLiteral("disk full: 写入失败")));
        QVERIFY(!has_row(window, QStringLiteral("another process")));  // only the app's own process
        QCOMPARE(window->status_label()->text(), QStringLiteral("● 跟踪中 · PID %1").arg(pid));
        QTRY_VERIFY(h.log_messages().contains(QStringLiteral("📜 跟踪应用日志: com.example.lab (dev-a)")));

        // A level button says at a glance whether its lines are shown: filled with the level's
        // colour when on, hollow when off.
        const ui::Theme& colours = h.app()->theme();
        for (const LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warn, LogLevel::Error, LogLevel::Fatal}) {
            QPushButton* button = window->level_button(level);
            const QImage on = button->grab().toImage();
            button->setChecked(false);
            const QImage off = button->grab().toImage();
            button->setChecked(true);
            const QColor colour = ui::log_level_color(colours, level);
            const int area = on.width() * on.height();
            QVERIFY2(pixels_near(on, colour) > area / 2, qPrintable(QString(level_letter(level))));
            QVERIFY2(pixels_near(off, colour) < area / 10, qPrintable(QString(level_letter(level))));
        }
        // What the filter matched is marked: a teal wash behind the text, none without a filter.
        const QColor wash(27, 86, 68);
        const int washed_before = pixels_near(window->view()->viewport()->grab().toImage(), wash);  // edges of other colours
        QVERIFY2(washed_before < 60, qPrintable(QString::number(washed_before)));

        // Debug lines gone; the text filter leaves the two lines about the disk (and the notices).
        QTest::mouseClick(window->level_button(LogLevel::Debug), Qt::LeftButton);
        QVERIFY(!has_row(window, QStringLiteral(" D A00000")));
        QTest::keyClicks(window->text_filter(), QStringLiteral("DISK"));
        QTRY_COMPARE(rows(window), (QStringList{QStringLiteral("📌 应用进程 PID: %1").arg(pid), hilog_line(pid, 'W', QStringLiteral("disk almost full")),
                                                hilog_line(pid, 'E', QStringLiteral("disk full: 写入失败"))}));
        QTRY_VERIFY(pixels_near(window->view()->viewport()->grab().toImage(), wash) > 10 * std::max(washed_before, 30));
        // Each in its level's colour.
        const ui::Theme& theme = h.app()->theme();
        QTRY_VERIFY(pixels_near(window->view()->viewport()->grab().toImage(), ui::log_level_color(theme, LogLevel::Error)) > 20);
        const QImage shown = window->view()->viewport()->grab().toImage();
        QVERIFY(pixels_near(shown, ui::log_level_color(theme, LogLevel::Warn)) > 20);
        QCOMPARE(pixels_near(shown, ui::log_level_color(theme, LogLevel::Debug)), 0);
        // Errors only: the warning goes.
        window->set_levels(level_bit(LogLevel::Error));
        QCOMPARE(rows(window).size(), 2);

        // "保存": what is shown, as UTF-8 text with the system's line ends.
        const QString saved = lab.home.filePath(QStringLiteral("app log.txt"));
        h.app()->save_file_chooser = [&](const QString& suggested) {
            return suggested.startsWith(QStringLiteral("hilog-com.example.lab-")) ? saved : QString();
        };
        QTest::mouseClick(window->save_button(), Qt::LeftButton);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString eol = platform::saved_text_uses_crlf() ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QCOMPARE(QString::fromUtf8(file.readAll()), rows(window).join(eol) + eol);
        QVERIFY(window->footer()->text().contains(QStringLiteral("💾 已保存")));

        // "清空" offers both: this window only (the device keeps its buffer, which every app
        // shares), or the device's buffer, confirmed, and the window with it.
        QTest::mouseClick(window->clear_button(), Qt::LeftButton);
        QTRY_VERIFY(window->clear_menu()->isVisible());
        const QList<QAction*> choices = window->clear_menu()->actions();
        QCOMPARE(choices.size(), 2);
        QCOMPARE(choices[0]->text(), QStringLiteral("仅清空此窗口"));
        QCOMPARE(choices[1]->text(), QStringLiteral("清空设备日志缓冲区 (hilog -r)…"));
        const qsizetype seen_dialogs = h.dialogs().seen().size();
        choices[0]->trigger();
        window->clear_menu()->close();
        QCOMPARE(rows(window), QStringList{QStringLiteral("🧹 已清空此窗口（设备上的日志仍在）")});
        QCOMPARE(h.dialogs().seen().size(), seen_dialogs);  // nothing to confirm: nothing is lost
        QVERIFY(lab.sim.shell(QStringLiteral("dev-a"), QStringLiteral("hilog -x")).contains("disk full"));
        choices[1]->trigger();
        QTRY_COMPARE(rows(window), QStringList{QStringLiteral("🧹 设备日志已清空")});
        QCOMPARE(h.dialogs().seen().constLast().title, QStringLiteral("清空设备日志"));
        QVERIFY(!lab.sim.shell(QStringLiteral("dev-a"), QStringLiteral("hilog -x")).contains("disk full"));
        window->close();
    }

    // The app stops ("应用未运行") and starts again under a new PID: a line says so and its lines
    // follow. Pause holds the lines back until resumed.
    void a_restart_is_said_and_pause_holds_lines() {
        Lab lab(devices({QStringLiteral("dev-a")}));
        lab.sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000100, QStringLiteral("3.1.0"));
        lab.sim.start_app(QStringLiteral("dev-a"), kBundle);
        AppHarness& h = lab.start();
        ui::AppLogWindow* window = open_log(h);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(has_row(window, QStringLiteral("heartbeat")), 10000);

        lab.sim.stop_app(QStringLiteral("dev-a"), kBundle);
        QTRY_COMPARE_WITH_TIMEOUT(window->status_label()->text(), QStringLiteral("应用未运行"), 10000);
        QVERIFY(has_row(window, QStringLiteral("应用未运行")));
        lab.sim.start_app(QStringLiteral("dev-a"), kBundle);
        const qint32 second = lab.pid(QStringLiteral("dev-a"));
        QTRY_VERIFY_WITH_TIMEOUT(has_row(window, QStringLiteral("🔄 应用已重新启动，新的 PID: %1").arg(second)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(has_row(window, QStringLiteral("%1 D A00000/com.example.lab/testTag: heartbeat").arg(second, 5)), 10000);

        QTest::mouseClick(window->pause_button(), Qt::LeftButton);
        QCOMPARE(window->pause_button()->text(), QStringLiteral("▶ 继续"));
        const qsizetype held_at = window->view()->row_count();
        QTest::qWait(400);  // several heartbeats
        QCOMPARE(window->view()->row_count(), held_at);
        QTRY_VERIFY(window->footer()->text().contains(QStringLiteral("⏸ 已暂停")));
        QTest::mouseClick(window->pause_button(), Qt::LeftButton);
        QVERIFY(window->view()->row_count() > held_at);
        QCOMPARE(window->pause_button()->text(), QStringLiteral("⏸ 暂停"));
        window->close();
    }

    // hilog runs on the device while the window follows, on the chosen device only, and on none
    // once the window is closed.
    void the_follow_ends_with_the_window_and_moves_with_the_device() {
        Lab lab(devices({QStringLiteral("dev-a"), QStringLiteral("dev-b")}));
        for (const QString& key : {QStringLiteral("dev-a"), QStringLiteral("dev-b")}) {
            lab.sim.put_bundle(key, kBundle, 1000100, QStringLiteral("3.1.0"));
            lab.sim.start_app(key, kBundle);
        }
        AppHarness& h = lab.start();
        QTRY_COMPARE(h.app()->selected_device(), QStringLiteral("dev-a"));
        ui::AppLogWindow* window = open_log(h);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(has_row(window, QStringLiteral("heartbeat")), 10000);
        QCOMPARE(lab.readers_on(QStringLiteral("dev-a")), 1);
        // The device box names each device's model and system version beside its key.
        QComboBox* box = window->device_box();
        const QString facts = QStringLiteral("QLF-LAB0 · QLF-LAB0 5.0.0.100(SP1C00E100R4P1)");
        QTRY_COMPARE(box->itemText(1), QStringLiteral("dev-b  ·  ") + facts);
        QTRY_COMPARE(box->itemText(0), QStringLiteral("dev-a  ·  ") + facts);
        QCOMPARE(box->currentText(), QStringLiteral("dev-a  ·  ") + facts);
        QVERIFY(!rows(window).join(u'\n').contains(QStringLiteral("[dev-a]")));  // one device: no need to say

        h.app()->select_device(QStringLiteral("dev-b"));
        QVERIFY(has_row(window, QStringLiteral("📱 目标设备已改为 dev-b，在此设备上继续跟踪")));
        QCOMPARE(window->windowTitle(), QStringLiteral("📜 设备日志 - 实验室 (dev-b)"));
        QCOMPARE(box->currentText(), QStringLiteral("dev-b  ·  ") + facts);
        QTRY_COMPARE_WITH_TIMEOUT(lab.readers_on(QStringLiteral("dev-a")), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(lab.readers_on(QStringLiteral("dev-b")), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(has_row(window, QStringLiteral("%1 D A00000").arg(lab.pid(QStringLiteral("dev-b")), 5)), 10000);
        // Lines of both now: each says its device, on screen and in the saved file.
        QVERIFY(has_row(window, QStringLiteral("[dev-a] ")));
        QTRY_VERIFY(QRegularExpression(QStringLiteral("^\\[dev-b\\] \\d\\d-\\d\\d .* heartbeat"), QRegularExpression::MultilineOption)
                        .match(rows(window).join(u'\n'))
                        .hasMatch());
        for (const QString& row : rows(window)) QVERIFY2(row.startsWith(QStringLiteral("[dev-")), qPrintable(row));
        const QString saved = lab.home.filePath(QStringLiteral("both.txt"));
        h.app()->save_file_chooser = [&](const QString&) { return saved; };
        QTest::mouseClick(window->save_button(), Qt::LeftButton);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.startsWith("[dev-a] "));
        QVERIFY(written.contains("\n[dev-b] "));

        // The box moves the follow (and the main window's device) back.
        box->activated(0);
        QCOMPARE(h.app()->selected_device(), QStringLiteral("dev-a"));
        QTRY_COMPARE_WITH_TIMEOUT(lab.readers_on(QStringLiteral("dev-b")), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(lab.readers_on(QStringLiteral("dev-a")), 1, 10000);

        // Closed in the middle of the stream.
        window->close();
        QTRY_VERIFY(!h.app()->app_log_window);
        QTRY_COMPARE_WITH_TIMEOUT(lab.sim.live_readers().size(), 0, 5000);
    }

    // Ten thousand lines a second: the window keeps the last N (N from the settings) and says how
    // many it dropped.
    void the_window_keeps_the_last_lines_the_settings_allow() {
        Lab lab(devices({QStringLiteral("dev-a")}, 10, 100), {{"log_ring_lines", 1000}});
        lab.sim.put_bundle(QStringLiteral("dev-a"), kBundle, 1000100, QStringLiteral("3.1.0"));
        lab.sim.start_app(QStringLiteral("dev-a"), kBundle);
        AppHarness& h = lab.start();
        ui::AppLogWindow* window = open_log(h);
        QVERIFY(window);
        QCOMPARE(window->ring().capacity(), qsizetype(1000));
        QTRY_VERIFY_WITH_TIMEOUT(window->ring().dropped() > 0, 20000);
        QCOMPARE(window->ring().size(), qsizetype(1000));
        QVERIFY(window->view()->row_count() <= 1000);
        QTRY_VERIFY(window->footer()->text().contains(QStringLiteral("（最多保留 1000 行）")));
        // The newest lines are the ones kept, and in view.
        QVERIFY(window->view()->at_end());
        QVERIFY(window->view()->row_text(window->view()->row_count() - 1).contains(QStringLiteral("heartbeat")));
        window->close();
        QTRY_COMPARE_WITH_TIMEOUT(lab.sim.live_readers().size(), 0, 5000);
    }

    // A text filter over a full ring is taken in slices while the window keeps answering; lines
    // that arrive meanwhile are neither lost nor shown twice, and a second filter typed before the
    // first is through shows only its own matches.
    void a_filter_over_a_full_ring_shows_every_match_once() {
        ui::Theme theme(96.0);
        LogRing ring(60000);
        auto line = [](int n) {
            return decode_hilog_line(QStringLiteral("08-05 17:16:12.345 23456 23461 I A00000/com.example.lab/testTag: line %1 %2")
                                         .arg(n)
                                         .arg(n % 7 == 0 ? QStringLiteral("seven") : n % 5 == 0 ? QStringLiteral("five") : QString())
                                         .toUtf8());
        };
        for (int n = 0; n < 50000; ++n) ring.append(line(n));
        ui::AppLogView view(theme, ring);
        view.resize(600, 300);
        view.filter_slice_ns = 0;  // a slice of a few thousand lines at a time
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        view.set_filter({kAllLevels, QStringLiteral("five")});
        QVERIFY(view.filtering());
        view.set_filter({kAllLevels, QStringLiteral("seven")});
        for (int n = 50000; n < 70000; ++n) {  // the ring wraps meanwhile
            ring.append(line(n));
            if (n % 1000 == 0) {
                view.ring_grew();
                QCoreApplication::processEvents();
            }
        }
        view.ring_grew();
        QTRY_VERIFY(!view.filtering());
        QStringList expected;
        for (int n = 10000; n < 70000; ++n) {
            if (n % 7 == 0) expected.append(line(n).text());
        }
        QStringList shown;
        for (qsizetype i = 0; i < view.row_count(); ++i) shown.append(view.row_text(i));
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
        QVERIFY(view.at_end());
    }

    // Lines of 65 KB (an app that logs whole documents): the window keeps each cut, with its
    // length, and no more text than its bound, also while paused.
    void long_lines_are_kept_cut_and_the_text_bounded() {
        ui::Theme theme(96.0);
        ui::AppLogWindow window(nullptr, theme, kDefaultLogRingLines, {}, 16 * 1024 * 1024);
        window.set_target(QStringLiteral("实验室"), kBundle, QStringLiteral("dev-a"));
        const QByteArray head("08-05 17:16:12.345 23456 23456 I A00000/com.example.lab/testTag: ");
        auto feed = [&](int lines) {
            for (int sent = 0; sent < lines; sent += 100) {
                std::vector<LogEntry> batch;
                for (int i = 0; i < 100; ++i) batch.push_back(decode_hilog_line(head + QByteArray(65536 - head.size(), 'x')));
                window.append(std::move(batch));
            }
        };
        auto text_kept = [](const LogRing& ring) {
            qint64 bytes = 0;
            for (qsizetype i = 0; i < ring.size(); ++i) bytes += ring.at(i).utf8.size();
            return bytes;
        };
        feed(3000);
        QVERIFY2(text_kept(window.ring()) <= 16 * 1024 * 1024, qPrintable(QString::number(text_kept(window.ring()))));
        QVERIFY(window.ring().size() < 3000);
        QVERIFY(window.view()->row_text(window.view()->row_count() - 1).endsWith(QStringLiteral("xxx … [共 65536 字节]")));
        window.set_paused(true);
        feed(3000);
        QVERIFY(text_kept(window.held()) <= 16 * 1024 * 1024);
        window.set_paused(false);
        QVERIFY(text_kept(window.ring()) <= 16 * 1024 * 1024);
        QTRY_VERIFY(window.footer()->text().contains(QStringLiteral("（最多保留 16 MB 文本）")));
    }

    // A setting the settings dialog does not show survives a save of the others.
    void saving_the_settings_keeps_the_log_line_count() {
        Lab lab(devices({QStringLiteral("dev-a")}), {{"log_ring_lines", 5000}});
        AppHarness& h = lab.start();
        h.app()->save_local_settings();
        QFile file(h.settings_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const json saved = json::parse(file.readAll().toStdString(), nullptr, false);
        QCOMPARE(saved.value("log_ring_lines", 0), 5000);
    }
};

QTEST_MAIN(TestAppLogWindow)
#include "test_app_log_window.moc"
