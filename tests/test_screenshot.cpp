// A screenshot from the simulated device: taken, fetched and removed from the device; a refusal
// shown with the device tool's own line; a fetch that fails leaving no file behind.
#include "core_support.h"
#include "device/screenshot.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;

Q_DECLARE_METATYPE(ScreenshotResult::Outcome)

namespace {

const QString kDevice = QStringLiteral("dev-a");
const QString kRefusal = QStringLiteral("error: fileName /data/local/tmp/x.jpeg invalid, suffix must be .jpeg");

}  // namespace

class TestScreenshot final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_screenshot_ends_on_this_computer_and_nowhere_else_data() {
        QTest::addColumn<QByteArray>("fail");  // the device's forced failures, as JSON
        QTest::addColumn<ScreenshotResult::Outcome>("outcome");
        QTest::addColumn<QString>("device_line");
        QTest::newRow("taken") << QByteArray("{}") << ScreenshotResult::Outcome::Saved << QString();
        QTest::newRow("refused by snapshot_display") << QByteArray("{\"snapshot\": \"" + kRefusal.toUtf8() + "\"}")
                                                     << ScreenshotResult::Outcome::Refused << kRefusal;
        QTest::newRow("file recv fails") << QByteArray("{\"recv\": \"[Fail]Error opening file: no such file or directory, path:/x\"}")
                                         << ScreenshotResult::Outcome::NotReceived << QString();
    }
    void a_screenshot_ends_on_this_computer_and_nowhere_else() {
        QFETCH(QByteArray, fail);
        QFETCH(ScreenshotResult::Outcome, outcome);
        test::SimDevices sim(json{{"devices", {{{"key", kDevice.toStdString()}, {"fail", json::parse(fail.toStdString())}}}}});
        QTemporaryDir downloads;
        const QString file = QDir(screenshots_folder(downloads.path())).filePath(QStringLiteral("shot 截屏.jpeg"));
        test::LogRecorder log;
        HdcRunner runner;
        runner.hdc_path = test::SimDevices::hdc();
        runner.target = kDevice;
        runner.log = log.sink();

        const ScreenshotResult shot = take_screenshot(runner, file);
        QCOMPARE(shot.outcome, outcome);
        QTEST(shot.device_line, "device_line");
        if (outcome == ScreenshotResult::Outcome::Saved) {
            QCOMPARE(shot.file, file);
            QFile picture(file);
            QVERIFY(picture.open(QIODevice::ReadOnly));
            QCOMPARE(picture.read(2), QByteArray("\xFF\xD8", 2));
            QCOMPARE(shot.bytes, picture.size());
        } else {
            QVERIFY(!shot.error.isEmpty());
            QVERIFY(log.lines().join(u'\n').contains(shot.error));
        }
        // Nothing half-written here, nothing left on the device.
        const QStringList here = QDir(screenshots_folder(downloads.path())).entryList(QDir::Files);
        QCOMPARE(here, outcome == ScreenshotResult::Outcome::Saved ? QStringList{QFileInfo(file).fileName()} : QStringList());
        QCOMPARE(QDir(sim.device_file(kDevice, QStringLiteral("data/local/tmp"))).entryList(QDir::Files), QStringList());
    }

    void the_file_names_are_safe_and_unique() {
        const QDateTime time(QDate(2025, 3, 4), QTime(5, 6, 7));
        QCOMPARE(screenshot_file_name(QStringLiteral("127.0.0.1:5555@10.0.0.2:8710"), time),
                 QStringLiteral("screenshot-127.0.0.1_5555_10.0.0.2_8710-20250304-050607.jpeg"));
        const QString a = device_screenshot_path();
        QVERIFY(a.startsWith(QStringLiteral("/data/local/tmp/quillfern-")) && a.endsWith(QStringLiteral(".jpeg")));
        QVERIFY(a != device_screenshot_path());
    }
};

QTEST_GUILESS_MAIN(TestScreenshot)
#include "test_screenshot.moc"
