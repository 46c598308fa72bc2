// The main job end to end: the real start-up path, the demo catalogue served by the catalogue
// server, the simulated device found by detection, and the user's clicks on the real widgets.
#include "app/startup.h"
#include "common/ui_thread.h"
#include "common/workers.h"
#include "app_support.h"
#include "device/hdc_detect.h"
#include "ui/list_views.h"
#include "ui/workspace.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QSemaphore>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <atomic>

using namespace quillfern;
using nlohmann::json;

// Drives the installer's real widgets with synthetic mouse and drag events, then judges the result
// by widget texts, the dialogs recorded while the test runs and the simulated device's saved
// state. The first test assembles its own home folder, catalogue server and application; the
// others leave that to test::AppHarness and replace the application's file chooser or package
// reader with lambdas. Work finishes asynchronously, so a step that depends on an earlier one
// first waits for it with a QTRY macro. Dialogs are counted just before an action, which keeps
// those from start-up from passing as its result.
class TestEndToEnd final : public QObject {
    Q_OBJECT
private:
    // "📂 安装本地包…" then chooses a text file in the harness's home; its path.
    static QString choose_a_text_file(test::AppHarness& harness) {
        // Returns an empty path, and leaves the chooser as it was, unless all five bytes are
        // accepted. The lambda holds its own copy of the path, and the file is closed when this
        // function returns, so the content is on disk before the caller clicks the button.
        const QString notes = QDir(harness.home()).filePath(QStringLiteral("notes.txt"));
        QFile text(notes);
        if (!text.open(QIODevice::WriteOnly) || text.write("hello") != 5) return {};
        harness.app()->local_package_chooser = [notes] { return QStringList{notes}; };
        return notes;
    }

private Q_SLOTS:
    void install_the_third_version_of_the_second_app() {
        const QString catalogue = QStringLiteral(QUILLFERN_DEMO_CATALOGUE);
        test::CatalogueServer server(catalogue);
        // The server has to be up first, because its base URL goes into the settings that start-up
        // reads.
        QVERIFY(server.running());

        // A private home: settings, data and the device; the program folder with the simulator
        // where detection looks for this system's hdc.
        QTemporaryDir home;
        const QString program = home.filePath(QStringLiteral("program"));
        const auto build = hdc_build_for(system_name(), machine_name());
        // There may be no build for this system and machine; the check must precede the
        // dereferences that form the folder and file name.
        QVERIFY(build);
        QDir().mkpath(program + QStringLiteral("/resources/") + build->folder);
        QVERIFY(QFile::copy(test::tool_path(QStringLiteral("hdc-sim")), program + QStringLiteral("/resources/") + build->folder + u'/' + build->file));
        // Declared after home, so it is destroyed before the temporary folder is removed.
        const test::PrivateFolders folders(home.path());
        // Set before start-up so that the simulator processes inherit it; the same folder is read
        // back further down to see what the device recorded.
        test::ScopedEnv device("HDC_SIM_STATE", home.filePath(QStringLiteral("device")).toUtf8());
        const QString downloads = home.filePath(QStringLiteral("downloads"));
        test::AppHarness::write_settings(home.filePath(QStringLiteral("config/Quillfern/settings.json")), server.base_url(), downloads);

        // Comes before start_application and is matched by UiThread::shutdown at the end of the
        // test.
        UiThread::install();
        test::DialogAnswerer dialogs;
        Application running = start_application({program});
        MainWindow* root = running.root.get();
        QTRY_VERIFY(root->window_visible);
        root->resize(1280, 864);  // the offscreen screen is small; the user enlarges the window
        ModernDesignInstaller* app = running.controller;
        QTRY_COMPARE_WITH_TIMEOUT(app->status_text->text(), QStringLiteral("HDC已连接"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(app->app_tree->topLevelItemCount(), 4, 20000);

        // The second app, then its third version.
        ui::AppListView* apps = app->app_tree;
        // Item views take mouse events on their viewport, and visualItemRect is in viewport
        // coordinates. Rows count from zero, so row 1 is the second app.
        QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(apps->topLevelItem(1)).center());
        // The version rows appear only after the click has been handled; without this wait
        // topLevelItem(2) could be null.
        QTRY_COMPARE(app->version_tree->topLevelItemCount(), 6);
        ui::VersionTableView* versions = app->version_tree;
        // Kept from the list before installing, to be compared with the version name the device
        // reports afterwards.
        const QString third = versions->topLevelItem(2)->text(1);
        QTest::mouseClick(versions->viewport(), Qt::LeftButton, {}, versions->visualItemRect(versions->topLevelItem(2)).center());
        QTRY_VERIFY(app->app_info_text->toPlainText().contains(QStringLiteral("选中版本: ") + third));

        const int before = dialogs.seen().size();
        QTest::mouseClick(app->install_button, Qt::LeftButton);
        // The size is tested before last() is called, both in the condition and in the failure
        // text, since last() on an empty list is not allowed.
        QTRY_VERIFY2_WITH_TIMEOUT(dialogs.seen().size() > before && dialogs.seen().last().title == u"安装成功",
                                  qPrintable(dialogs.seen().size() > before ? dialogs.seen().last().title + u'/' + dialogs.seen().last().message
                                                                            : QStringLiteral("no dialog yet")),
                                  60000);
        // The success dialog can be recorded while the install is still winding down, so the
        // button gets a wait of its own before its text is compared.
        QTRY_VERIFY_WITH_TIMEOUT(app->install_button->isEnabled(), 30000);
        QCOMPARE(app->install_button->text(), QStringLiteral("🚀 安装选中版本"));

        // The device: bundle installed, started twice, both files sent, nothing injected.
        QFile state_file(test::sim_device_folder(home.filePath(QStringLiteral("device"))) + QStringLiteral("/state.json"));
        QVERIFY(state_file.open(QIODevice::ReadOnly));
        const json state = json::parse(state_file.readAll().toStdString());
        const json& notes = state["installed"]["com.quillfern.demo.notes"];
        QVERIFY(notes["starts"] == 2);
        QVERIFY(notes["versionName"] == third.toStdString());
        QVERIFY(state["sent"].size() == 2u);
        QVERIFY(!state.contains("injections"));

        // The downloaded files are byte for byte what the server holds.
        QFile catalogue_file(catalogue + QStringLiteral("/catalogue.json"));
        QVERIFY(catalogue_file.open(QIODevice::ReadOnly));
        const json document = json::parse(catalogue_file.readAll().toStdString());
        // The same zero-based positions as the rows clicked above: apps[1] is the second app and
        // versions[2] its third version. The test therefore relies on the lists keeping the
        // catalogue's order.
        const json& version = document["apps"][1]["versions"][2];
        const QString vid = QString::number(version["id"].get<int>());
        for (const char* kind : {"hap", "hsp"}) {
            const QString name = QString::fromStdString(version["files"][kind].get<std::string>());
            const QString served = catalogue + QStringLiteral("/packages/%1/%2").arg(vid, name);
            // Locally there is one more folder level, 2, above the version id; the server keeps
            // the packages directly under the id.
            const QString local = downloads + QStringLiteral("/2/%1/%2").arg(vid, name);
            QCOMPARE(test::sha256_of_file(local), test::sha256_of_file(served));
            // Two empty hashes would also compare equal, so the match above proves something only
            // if the hash has content.
            QVERIFY(!test::sha256_of_file(local).isEmpty());
        }

        root->close();
        UiThread::shutdown();
        // Workers get up to ten seconds to finish while the home folder, the server and the other
        // locals still exist.
        QVERIFY(wait_for_workers(10000));
    }

    // A HAP and an HSP of the demo catalogue dropped on the shown window: the confirmation lists
    // them, "安装" installs them and the app is started twice. A file that is no package, chosen
    // with "📂 安装本地包…", is refused with its name.
    void drop_a_hap_and_an_hsp_on_the_window() {
        test::AppHarness::Options options;
        options.device_config = QByteArray("{}");
        test::AppHarness harness(options);
        ModernDesignInstaller* app = harness.app();
        app->install_verify_delay_ms = 0;
        QTRY_COMPARE_WITH_TIMEOUT(app->status_text->text(), QStringLiteral("HDC已连接"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!harness.dialogs().seen().isEmpty(), 20000);  // the unreachable catalogue's dialog
        // Taken once the start-up dialog is in, so the later positions are fixed. If before is 1,
        // the refusal is entry 1, the confirmation entry 2 and the success entry 3, which is why
        // the last wait asks for before + 3, that is 4 dialogs.
        const int before = harness.dialogs().seen().size();

        const QString notes = choose_a_text_file(harness);
        QTest::mouseClick(app->local_install_button, Qt::LeftButton);
        QTRY_COMPARE(harness.dialogs().seen().size(), before + 1);
        QCOMPARE(harness.dialogs().seen().last().title, QStringLiteral("无法安装本地包"));
        QVERIFY(harness.dialogs().seen().last().message.contains(QStringLiteral("notes.txt 不是 HAP/HSP 安装包")));

        const QDir packages(QStringLiteral(QUILLFERN_DEMO_CATALOGUE "/packages/101"));
        const QStringList files = packages.entryList(QDir::Files, QDir::Name);
        // Guards the two indexed accesses below; sorting by name makes their order repeatable.
        QCOMPARE(files.size(), 2);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(packages.filePath(files[0])), QUrl::fromLocalFile(packages.filePath(files[1]))});
        QStringList confirmation;
        // Registered before the drop that opens the dialog. The label texts are copied while it is
        // open, because the checks run after it has been answered.
        harness.dialogs().handle([&confirmation](QDialog* dialog) {
            for (QLabel* label : dialog->findChildren<QLabel*>()) confirmation.append(label->text());
            QTest::mouseClick(test::DialogAnswerer::find_button(dialog, QStringLiteral("安装")), Qt::LeftButton);
        });
        // Over the version list, as a user drops files on the middle of the window.
        QWidget* target = app->version_tree->viewport();
        const QPoint at = target->rect().center();
        // A drop is preceded by a drag enter, as in a real drag. sendEvent returns only after
        // delivery, so acceptance and the hint can be checked at once; both events merely point to
        // data, which must outlive them.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        const QWidget* hint = harness.root()->findChild<QWidget*>(QStringLiteral("drop_hint"));
        QVERIFY(hint && hint->isVisible());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(!hint->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(harness.dialogs().seen().size() >= before + 3, 60000);
        QCOMPARE(harness.dialogs().seen()[before + 1].title, QStringLiteral("安装本地包"));
        for (const QString& shown : {QStringLiteral("com.quillfern.demo.weather"), QStringLiteral("1.0.1 (1000100)"), files[0], files[1],
                                     QStringLiteral("HAP · entry"), QStringLiteral("HSP · shared"), QStringLiteral("FMR0223C13000649 (USB)")}) {
            // contains on a string list matches whole entries, so every expected text must be the
            // full text of one label. On failure all collected labels are printed.
            QVERIFY2(confirmation.contains(shown), qPrintable(shown + u'\n' + confirmation.join(u'|')));
        }
        QCOMPARE(harness.dialogs().seen()[before + 2].title, QStringLiteral("安装成功"));
        QTRY_VERIFY_WITH_TIMEOUT(!app->install_running(), 30000);

        // The state is fetched again on each try, and an entry without a start count reads as 0,
        // so the wait lasts until the second start is recorded.
        QTRY_COMPARE_WITH_TIMEOUT(harness.device_state()["installed"]["com.quillfern.demo.weather"].value("starts", 0), 2, 10000);
        const json installed = harness.device_state()["installed"]["com.quillfern.demo.weather"];
        QVERIFY(installed["versionName"] == "1.0.1");
        QVERIFY(installed["files"].size() == 2u);
    }

    // With several devices the confirmation offers the device the main window has chosen, both
    // for "📂 安装本地包…" and for a drop; "全部设备" is a choice, not the default.
    void local_packages_go_to_the_device_chosen_in_the_window_data() {
        // Qt Test runs the slot of the same name without _data once per row, so each way of
        // handing over the files gets a fresh harness.
        QTest::addColumn<bool>("dropped");
        QTest::newRow("chosen") << false;
        QTest::newRow("dropped") << true;
    }
    void local_packages_go_to_the_device_chosen_in_the_window() {
        QFETCH(bool, dropped);
        test::AppHarness::Options options;
        options.device_config = QByteArray(R"({"devices": ["LAB-A", "LAB-B"]})");
        test::AppHarness harness(options);
        ModernDesignInstaller* app = harness.app();
        QTRY_VERIFY_WITH_TIMEOUT(app->install_all_button->isVisible(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!harness.dialogs().seen().isEmpty(), 20000);  // the unreachable catalogue's dialog
        // LAB-B is the second configured device, so finding it offered cannot come from simply
        // taking the first entry. The choices are then "全部设备", LAB-A and LAB-B, three in all.
        app->select_device(QStringLiteral("LAB-B"));
        QCOMPARE(app->selected_device(), QStringLiteral("LAB-B"));

        const QDir packages(QStringLiteral(QUILLFERN_DEMO_CATALOGUE "/packages/101"));
        QStringList files;
        for (const QString& name : packages.entryList(QDir::Files, QDir::Name)) files.append(packages.filePath(name));
        QString offered;
        QStringList choices;
        harness.dialogs().handle([&](QDialog* dialog) {
            auto* devices = dialog->findChild<QComboBox*>(QStringLiteral("local_device_choice"));
            // A failed QVERIFY leaves only this lambda, not the test; the failure is still
            // recorded, but the click on "取消" is skipped.
            QVERIFY(devices);
            offered = devices->currentData().toString();
            for (int i = 0; i < devices->count(); ++i) choices.append(devices->itemText(i));
            QTest::mouseClick(test::DialogAnswerer::find_button(dialog, QStringLiteral("取消")), Qt::LeftButton);
        });
        const int before = harness.dialogs().seen().size();
        if (dropped) {
            // Lives only to the end of this block, while the dialog is awaited after it, so the
            // paths have to be taken from it during the drop event.
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& file : files) urls.append(QUrl::fromLocalFile(file));
            data.setUrls(urls);
            QWidget* target = app->version_tree->viewport();
            QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDropEvent drop(QPointF(target->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
        } else {
            app->local_package_chooser = [files] { return files; };
            QTest::mouseClick(app->local_install_button, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(harness.dialogs().seen().size() > before, 20000);
        QCOMPARE(harness.dialogs().seen().last().title, QStringLiteral("安装本地包"));
        QCOMPARE(offered, QStringLiteral("LAB-B"));
        QCOMPARE(choices.first(), QStringLiteral("全部设备"));
        QCOMPARE(choices.size(), 3);
        QVERIFY(!app->install_running());
    }

    // The packages are read on a worker, however long that takes: the window meanwhile says it is
    // checking and keeps answering (its clock ticks), and takes no second set until then.
    void packages_are_read_while_the_window_answers() {
        test::AppHarness::Options options;
        options.device_config = QByteArray("{}");
        test::AppHarness harness(options);
        ModernDesignInstaller* app = harness.app();
        QTRY_COMPARE_WITH_TIMEOUT(app->status_text->text(), QStringLiteral("HDC已连接"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!harness.dialogs().seen().isEmpty(), 20000);  // the unreachable catalogue's dialog
        const int before = harness.dialogs().seen().size();

        QSemaphore go_on;
        // Atomic because the reader counts on a worker while the test reads the value on its own
        // thread.
        std::atomic<int> reads{0};
        app->local_package_reader = [&go_on, &reads](const QStringList& paths) {
            ++reads;
            // Holds the read open until the test releases it. The ten-second limit keeps a failed
            // test from blocking the worker for good; either way the real reader then supplies the
            // result.
            go_on.tryAcquire(1, 10000);
            return read_package_set(paths);
        };
        const QString notes = choose_a_text_file(harness);
        QTest::mouseClick(app->local_install_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app->local_install_button->text(), QStringLiteral("⏳ 正在检查安装包…"), 2000);
        QVERIFY(!app->local_install_button->isEnabled());
        QVERIFY(harness.wait_for_log(QStringLiteral("🔍 正在检查本地包: notes.txt"), 2000));
        const QString time = app->time_label->text();
        // The label can change only if the event loop keeps running while the reader is held,
        // which shows that the read does not block the window.
        QTRY_VERIFY_WITH_TIMEOUT(app->time_label->text() != time, 3000);
        // Called directly because the button is disabled. The count of 1 below shows that the
        // second set never reached the reader while the first was held.
        app->offer_local_packages({notes});
        QVERIFY(harness.wait_for_log(QStringLiteral("⏳ 仍在检查上一批安装包，请稍候再试"), 2000));
        QCOMPARE(reads.load(), 1);

        go_on.release();
        // Exactly one more dialog: the refusal of the first set, with none for the set turned
        // away.
        QTRY_COMPARE_WITH_TIMEOUT(harness.dialogs().seen().size(), before + 1, 10000);
        QCOMPARE(harness.dialogs().seen().last().title, QStringLiteral("无法安装本地包"));
        QVERIFY(harness.dialogs().seen().last().message.contains(QStringLiteral("notes.txt 不是 HAP/HSP 安装包")));
        // Neither button check waits, so the button must be restored by the time the dialog has
        // been noticed.
        QCOMPARE(app->local_install_button->text(), QStringLiteral("📂 安装本地包…"));
        QVERIFY(app->local_install_button->isEnabled());
    }
};

// Creates the QApplication the widgets need and runs the test slots. The .moc include that follows
// is required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
