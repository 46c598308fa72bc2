// Finding hdc: the build for each system, what a bundled build's checks come to, and the installed
// hdc (the PATH, an SDK) that stands in for a missing bundled one. Real child processes: the
// device simulator, and a fake child as a tool that fails.
#include "core_support.h"
#include "device/hdc_detect.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <optional>

using namespace quillfern;

namespace {

const QString kFake = QStringLiteral(QUILLFERN_FAKE_CHILD);

}  // namespace

class TestHdcDetect final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builds_by_system_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("path");
        QTest::newRow("mac arm") << "Darwin" << "arm64" << "hdc_arm/hdc";
        QTest::newRow("mac intel") << "Darwin" << "x86_64" << "hdc_x86/hdc_x86";
        QTest::newRow("windows") << "Windows" << "AMD64" << "hdc_win/hdc_w.exe";
        QTest::newRow("linux arm") << "Linux" << "aarch64" << "hdc_arm/hdc";
        QTest::newRow("linux arm64 name") << "Linux" << "arm64" << "hdc_x86/hdc_x86";
        QTest::newRow("linux") << "Linux" << "x86_64" << "hdc_x86/hdc_x86";
        QTest::newRow("lower-case linux") << "linux" << "x86_64" << "";
        QTest::newRow("other") << "FreeBSD" << "amd64" << "";
    }
    void builds_by_system() {
        QFETCH(QString, system);
        QFETCH(QString, machine);
        QFETCH(QString, path);
        const auto build = hdc_build_for(system, machine);
        QCOMPARE(build ? build->folder + u'/' + build->file : QString(), path);
    }

    void detection_outcomes_data() {
        QTest::addColumn<QByteArray>("config");  // "<missing>": no build; "<broken>", "<crashing>", "<silent>": a failing tool
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<QString>("line");
        using O = Detection::Outcome;
        QTest::newRow("connected") << QByteArray("{}") << int(O::Connected) << "HDC已连接" << true << "";
        QTest::newRow("no device") << QByteArray("{\"devices\": []}") << int(O::NoDevice) << "设备未连接" << false << "";
        QTest::newRow("unauthorized") << QByteArray("{\"unauthorized\": true}") << int(O::Unauthorized) << "设备未授权" << false
                                      << "⚠️ 设备未授权: FMR0223C13000649，请在设备上确认 HDC 调试授权";
        QTest::newRow("two devices") << QByteArray("{\"devices\": [\"A\", {\"key\": \"B\", \"connection\": \"TCP\"}]}") << int(O::Connected)
                                     << "HDC已连接 (2台设备)" << true << "";
        QTest::newRow("probe hangs") << QByteArray("{\"hang\": [\"version\"]}") << int(O::TimedOut) << "HDC连接超时" << true
                                     << "⚠️ HDC工具响应超时，但文件存在";
        // hdc itself failing is no missing device: what failed and what to do.
        QTest::newRow("device check hangs") << QByteArray("{\"hang\": [\"list\"]}") << int(O::HdcFailed) << "HDC异常" << false
                                            << "❌ HDC 没有在规定时间内列出设备（hdc：命令执行超时）";
        QTest::newRow("hdc server out of reach") << QByteArray("{\"server\": \"127.0.0.1:18990\", \"connect_fail_ms\": 100}") << int(O::HdcFailed)
                                                 << "HDC异常" << false << "❌ 无法连接到本机的 HDC 服务器（hdc：Connect server failed）";
        QTest::newRow("broken tool") << QByteArray("<broken>") << int(O::Unusable) << "HDC不可用" << false
                                     << "❌ HDC工具测试失败: HDC版本检查失败: boom\n";
        QTest::newRow("crashing tool") << QByteArray("<crashing>") << int(O::Unusable) << "HDC不可用" << false
                                       << "❌ HDC工具测试失败: HDC版本检查失败: boom\n";
        QTest::newRow("broken tool, blank stderr") << QByteArray("<silent>") << int(O::Unusable) << "HDC不可用" << false
                                                   << "❌ HDC工具测试失败: HDC版本检查失败: 未知错误（退出码 3）";
        QTest::newRow("missing") << QByteArray("<missing>") << int(O::Missing) << "HDC未连接" << false << "";
    }
    void detection_outcomes() {
        QFETCH(QByteArray, config);
        QFETCH(int, outcome);
        QFETCH(QString, status);
        QFETCH(bool, buttons);
        QFETCH(QString, line);
        test::BundledSim device;
        std::optional<test::ScopedEnv> behaviour;  // a failing tool: the stand-in child under hdc's name
        if (config == "<missing>") {
            QFile::remove(device.path());
        } else if (config == "<broken>" || config == "<crashing>" || config == "<silent>") {
            QFile::remove(device.path());
            QVERIFY(QFile::copy(kFake, device.path()));
            behaviour.emplace("FAKE_CHILD_ARGS", QByteArray(config == "<broken>"   ? "--err\nboom\\n\n--exit\n3"
                                                            : config == "<silent>" ? "--err\n\\n\n--exit\n3"
                                                                                   : "--err\nboom\\n\n--kill"));
        } else {
            device.configure(config);
        }
        test::LogRecorder log;
        // Time enough for a slow start (Wine, a busy machine); the hanging rows wait it out.
        DetectionInput input{device.resources(), false, QStringLiteral("Linux"), QStringLiteral("x86_64"), 5000, 5000};
        const Detection found = detect_hdc(input, log.sink());
        QCOMPARE(int(found.outcome), outcome);
        QCOMPARE(found.status_text, status);
        QCOMPARE(found.buttons_enabled, buttons);
        QCOMPARE(found.hdc_path, std::optional<QString>(device.path()));
        const QStringList lines = log.lines();
        QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("🔍 检测HDC工具..."),
                                               QStringLiteral("🛠️ 运行在开发模式，基础路径: ") + device.resources(),
                                               QStringLiteral("💻 系统: Linux, 架构: x86_64")}));
        QCOMPARE(lines[3], QStringLiteral("🎯 预期HDC路径: ") + QDir::toNativeSeparators(device.path()));
        if (!line.isEmpty()) QVERIFY2(lines.contains(line), qPrintable(lines.join(u'|')));
        if (outcome == int(Detection::Outcome::Missing)) QCOMPARE(lines[lines.size() - 2], QStringLiteral("❌ HDC工具未找到: ") + QDir::toNativeSeparators(device.path()));
        if (outcome == int(Detection::Outcome::Connected)) QVERIFY(lines.contains(QStringLiteral("✅ HDC工具可用: Ver: 3.2.0f")));
    }

    // Without a bundled build: the hdc on the PATH, then an SDK's toolchains; the bundled one wins.
    void an_installed_hdc_stands_in_for_a_missing_bundled_one_data() {
        QTest::addColumn<QStringList>("hdcs");  // where an executable hdc lies, relative to a temporary folder
        QTest::addColumn<QString>("chosen");    // relative path, or "" for none
        QTest::addColumn<QString>("line");
        QTest::newRow("on the PATH") << QStringList{"bin/hdc", "sdk/toolchains/hdc"} << "bin/hdc" << "🔎 未找到内置HDC，使用 PATH 中的 HDC: ";
        QTest::newRow("SDK top level") << QStringList{"sdk/toolchains/hdc"} << "sdk/toolchains/hdc" << "🔎 未找到内置HDC，使用 SDK (";
        QTest::newRow("SDK, newest API level") << QStringList{"sdk/9/toolchains/hdc", "sdk/12/toolchains/hdc", "sdk/11/toolchains/hdc"}
                                               << "sdk/12/toolchains/hdc" << "🔎 未找到内置HDC，使用 SDK (";
        QTest::newRow("DevEco layout") << QStringList{"sdk/default/openharmony/toolchains/hdc"} << "sdk/default/openharmony/toolchains/hdc"
                                       << "🔎 未找到内置HDC，使用 SDK (";
        QTest::newRow("bundled wins") << QStringList{"<bundled>", "bin/hdc"} << "<bundled>" << "✅ HDC工具找到: ";
        QTest::newRow("none") << QStringList() << "" << "❌ HDC工具未找到: ";
    }
    void an_installed_hdc_stands_in_for_a_missing_bundled_one() {
        QFETCH(QStringList, hdcs);
        QFETCH(QString, chosen);
        QFETCH(QString, line);
        test::BundledSim device;
        QFile::remove(device.path());
        QTemporaryDir folder;
#ifdef Q_OS_WIN
        // What is looked for there: hdc.exe.
        hdcs.replaceInStrings(QRegularExpression(QStringLiteral("/hdc$")), QStringLiteral("/hdc.exe"));
        chosen.replace(QRegularExpression(QStringLiteral("/hdc$")), QStringLiteral("/hdc.exe"));
#endif
        for (const QString& place : hdcs) {
            const QString path = place == u"<bundled>" ? device.path() : folder.filePath(place);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QVERIFY(QFile::copy(test::tool_path(QStringLiteral("hdc-sim")), path));
        }
        DetectionInput input{device.resources(), false, QStringLiteral("Linux"), QStringLiteral("x86_64"), 5000, 5000};
        input.path_env = folder.filePath(QStringLiteral("empty")) + QDir::listSeparator() + folder.filePath(QStringLiteral("bin"));
        input.sdk_homes = {{QStringLiteral("OHOS_SDK_HOME"), folder.filePath(QStringLiteral("sdk"))}};
        test::LogRecorder log;
        const Detection found = detect_hdc(input, log.sink());
        const QString expected = chosen.isEmpty() ? QString() : chosen == u"<bundled>" ? device.path() : folder.filePath(chosen);
        if (chosen.isEmpty()) {
            QCOMPARE(int(found.outcome), int(Detection::Outcome::Missing));
        } else {
            QCOMPARE(found.hdc_path, std::optional<QString>(expected));
            QCOMPARE(int(found.outcome), int(Detection::Outcome::Connected));
        }
        bool logged = false;
        for (const QString& l : log.lines()) logged = logged || l.startsWith(line);
        QVERIFY2(logged, qPrintable(log.lines().join(u'|')));
    }

    // An hdc found nowhere: the line after "HDC工具未找到" names every other place looked at, and
    // how to point at one.
    void a_missing_hdc_names_every_place_looked_data() {
        QTest::addColumn<QString>("path_env");
        QTest::addColumn<QString>("ohos");
        QTest::addColumn<QString>("deveco");
        QTest::addColumn<QString>("override_path");
        QTest::addColumn<QString>("line");
        const QString hint = QStringLiteral("。请把 hdc 放到其中一处，或用 QUILLFERN_HDC 指定它的路径");
        const QString sep = QDir::listSeparator();
        QTest::newRow("nothing set") << QString() << QString() << QString() << QString()
                                     << QStringLiteral("💡 还查找了: PATH（未设置）、OHOS_SDK_HOME（未设置）、DEVECO_SDK_HOME（未设置）、QUILLFERN_HDC（未设置）") + hint;
        QTest::newRow("PATH and SDKs") << QStringLiteral("/a%1/b%1").arg(sep) << QStringLiteral("/opt/ohos") << QStringLiteral("/opt/deveco") << QString()
                                       << QStringLiteral("💡 还查找了: PATH（目录数: 2）、OHOS_SDK_HOME（%1）、DEVECO_SDK_HOME（%2）、QUILLFERN_HDC（未设置）")
                                                  .arg(QDir::toNativeSeparators(QStringLiteral("/opt/ohos")), QDir::toNativeSeparators(QStringLiteral("/opt/deveco"))) + hint;
        QTest::newRow("QUILLFERN_HDC names none") << QStringLiteral("/a") << QString() << QString() << QStringLiteral("/nowhere/hdc")
                                                  << QStringLiteral("💡 QUILLFERN_HDC 指定的 HDC 不存在；不设置它时，程序查找内置路径、PATH、OHOS_SDK_HOME 和 DEVECO_SDK_HOME");
    }
    void a_missing_hdc_names_every_place_looked() {
        QFETCH(QString, path_env);
        QFETCH(QString, ohos);
        QFETCH(QString, deveco);
        QFETCH(QString, override_path);
        QFETCH(QString, line);
        QTemporaryDir resources;
        DetectionInput input{resources.path(), false, QStringLiteral("Linux"), QStringLiteral("x86_64"), 5000, 5000};
        input.path_env = path_env;
        input.sdk_homes = {{QStringLiteral("OHOS_SDK_HOME"), ohos}, {QStringLiteral("DEVECO_SDK_HOME"), deveco}};
        input.override_path = override_path;
        test::LogRecorder log;
        const Detection found = detect_hdc(input, log.sink());
        QCOMPARE(int(found.outcome), int(Detection::Outcome::Missing));
        const QStringList lines = log.lines();
        QVERIFY(lines[lines.size() - 2].startsWith(QStringLiteral("❌ HDC工具未找到: ")));
        QCOMPARE(lines.last(), line);
    }

    void a_system_without_a_build_is_missing() {
        test::LogRecorder log;
        const Detection found = detect_hdc({QStringLiteral("/res"), true, QStringLiteral("Plan9"), QStringLiteral("mips")}, log.sink());
        QCOMPARE(int(found.outcome), int(Detection::Outcome::Missing));
        QVERIFY(!found.hdc_path);
        QVERIFY(log.lines()[1].startsWith(QStringLiteral("📦 运行在打包模式，基础路径: ")));
    }
};

QTEST_GUILESS_MAIN(TestHdcDetect)
#include "test_hdc_detect.moc"
