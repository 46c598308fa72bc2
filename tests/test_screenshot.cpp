// A screenshot from the simulated device: taken, fetched and removed from the device; a refusal
// shown with the device tool's own line; a fetch that fails, a picture that is not whole, one too
// large and a device that does not answer, each leaving no file behind and saying what happened.
#include "core_support.h"
#include "device/screenshot.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;

Q_DECLARE_METATYPE(ScreenshotResult::Outcome)

namespace {

const QString kDevice = QStringLiteral("dev-a");
const QString kRefusal = QStringLiteral("error: fileName /data/local/tmp/x.jpeg invalid, suffix must be .jpeg");

QByteArray device_screen() {
    QFile file(QDir(QFileInfo(test::SimDevices::hdc()).absolutePath()).filePath(QStringLiteral("hdc-sim-screen.jpeg")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList files_under(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) files.append(QDir(folder).relativeFilePath(it.next()));
    return files;
}

}  // namespace

class TestScreenshot final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_screenshot_ends_on_this_computer_and_nowhere_else_data() {
        QTest::addColumn<QByteArray>("device");  // the device's switches (forced failures, hangs), as JSON
        QTest::addColumn<QByteArray>("screen");  // what snapshot_display writes; empty: the simulated screen
        QTest::addColumn<QString>("name");       // the local file's name
        QTest::addColumn<ScreenshotResult::Outcome>("outcome");
        QTest::addColumn<QString>("device_line");
        QTest::addColumn<QString>("said");  // in the error
        const QByteArray screen = device_screen();
        QVERIFY(screen.size() > 10000);
        const QString name = QStringLiteral("shot 截屏.jpeg");
        QTest::newRow("taken") << QByteArray("{}") << QByteArray() << name << ScreenshotResult::Outcome::Saved << QString() << QString();
        QTest::newRow("refused by snapshot_display") << QByteArray("{\"fail\": {\"snapshot\": \"" + kRefusal.toUtf8() + "\"}}") << QByteArray()
                                                     << name << ScreenshotResult::Outcome::Refused << kRefusal << kRefusal;
        QTest::newRow("file recv fails") << QByteArray("{\"fail\": {\"recv\": \"[Fail]Error opening file: no such file or directory, path:/x\"}}")
                                         << QByteArray() << name << ScreenshotResult::Outcome::NotReceived << QString()
                                         << QStringLiteral("[Fail]Error opening file");
        // hdc splits its arguments at double quotes: the picture would land under another name.
        QTest::newRow("a double quote in the local path") << QByteArray("{}") << QByteArray() << QStringLiteral("q\"x.jpeg")
                                                          << ScreenshotResult::Outcome::Failed << QString() << QStringLiteral("双引号");
        QTest::newRow("only the first four bytes of a JPEG") << QByteArray("{}") << QByteArray("\xFF\xD8\xFF\xE0", 4) << name
                                                             << ScreenshotResult::Outcome::NotReceived << QString() << QStringLiteral("JPEG");
        QTest::newRow("start and end but no frame") << QByteArray("{}") << QByteArray("\xFF\xD8\xFF\xD9", 4) << name
                                                    << ScreenshotResult::Outcome::NotReceived << QString() << QStringLiteral("帧头");
        QTest::newRow("cut short") << QByteArray("{}") << screen.left(screen.size() / 2) << name << ScreenshotResult::Outcome::NotReceived
                                   << QString() << QStringLiteral("不完整");
        QTest::newRow("larger than a screenshot can be") << QByteArray("{}") << screen + QByteArray(40 * 1024 * 1024, '\0') << name
                                                         << ScreenshotResult::Outcome::NotReceived << QString() << QStringLiteral("过大");
        // A device that does not answer is a time-out, not a refusal.
        QTest::newRow("snapshot_display never ends") << QByteArray(R"({"hang": ["snapshot"]})") << QByteArray() << name
                                                     << ScreenshotResult::Outcome::Failed << QString() << QStringLiteral("超时");
        QTest::newRow("file recv never ends") << QByteArray(R"({"hang": ["recv"]})") << QByteArray() << name
                                              << ScreenshotResult::Outcome::NotReceived << QString() << QStringLiteral("超时");
    }
    void a_screenshot_ends_on_this_computer_and_nowhere_else() {
        QFETCH(QByteArray, device);
        QFETCH(QByteArray, screen);
        QFETCH(QString, name);
        QFETCH(ScreenshotResult::Outcome, outcome);
        QFETCH(QString, said);
        json config = json::parse(device.toStdString());
        config["key"] = kDevice.toStdString();
        test::SimDevices sim(json{{"devices", {config}}});
        QTemporaryDir downloads;
        std::unique_ptr<test::ScopedEnv> screen_env;
        if (!screen.isEmpty()) {
            QFile given(downloads.filePath(QStringLiteral("given-screen")));
            QVERIFY(given.open(QIODevice::WriteOnly) && given.write(screen) == screen.size());
            given.close();
            screen_env = std::make_unique<test::ScopedEnv>("HDC_SIM_SCREEN", given.fileName().toUtf8());
        }
        const QString folder = screenshots_folder(downloads.filePath(QStringLiteral("d")));
        const QString file = QDir(folder).filePath(name);
        test::LogRecorder log;
        HdcRunner runner;
        runner.hdc_path = test::SimDevices::hdc();
        runner.target = kDevice;
        runner.log = log.sink();
        runner.timeout_ms = 2000;

        const ScreenshotResult shot = take_screenshot(runner, file);
        QCOMPARE(shot.outcome, outcome);
        QTEST(shot.device_line, "device_line");
        if (outcome == ScreenshotResult::Outcome::Saved) {
            QCOMPARE(shot.file, file);
            QFile picture(file);
            QVERIFY(picture.open(QIODevice::ReadOnly));
            QCOMPARE(picture.readAll(), device_screen());
            QCOMPARE(shot.bytes, picture.size());
            QVERIFY(log.lines().join(u'\n').contains(QStringLiteral("✅ 截图已保存")));
        } else {
            QVERIFY2(shot.error.contains(said), qPrintable(shot.error));
            QVERIFY2(!shot.error.contains(QStringLiteral("设备拒绝截屏")) || outcome == ScreenshotResult::Outcome::Refused, qPrintable(shot.error));
            QVERIFY(log.lines().join(u'\n').contains(shot.error));
            QVERIFY(!log.lines().join(u'\n').contains(QStringLiteral("✅")));
        }
        // Nothing half-written here (under no name at all), nothing left on the device.
        QCOMPARE(files_under(downloads.filePath(QStringLiteral("d"))),
                 outcome == ScreenshotResult::Outcome::Saved ? QStringList{QStringLiteral("screenshots/") + name} : QStringList());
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
