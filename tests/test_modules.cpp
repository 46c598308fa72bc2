// The modules loaded on demand: a copy of the command line outside the build (on another
// machine, say) uses only the modules beside it, and only those built for its own interface
// version; a program of the build tree still finds the build's own.
#include "settings/key_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;

class TestModules final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_copied_program_loads_only_its_own_modules_data() {
        QTest::addColumn<QString>("beside");  // the planted module placed beside the copy, if any
        QTest::addColumn<bool>("used");
        QTest::newRow("nothing beside it") << "" << false;
        QTest::newRow("a module of another interface version") << QUILLFERN_PLANTED_OTHER << false;
        QTest::newRow("a module that names no version") << QUILLFERN_PLANTED_NONE << false;
        QTest::newRow("a module of its own version") << QUILLFERN_PLANTED_CURRENT << true;
    }
    void a_copied_program_loads_only_its_own_modules() {
        QFETCH(QString, beside);
        QFETCH(bool, used);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("app"))));
        const QString program = dir.filePath(QStringLiteral("app/") + QFileInfo(QStringLiteral(QUILLFERN_CLI)).fileName());
        QVERIFY(QFile::copy(QStringLiteral(QUILLFERN_CLI), program));
        if (!beside.isEmpty()) QVERIFY(QFile::copy(beside, dir.filePath(QStringLiteral("app/" QUILLFERN_KEYSTORE_MODULE))));
        // A settings file whose key lies in the credential store: the command reads it. The
        // program's own texts (Windows reads the interface language from its settings or its own).
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("config/Quillfern"))));
        QFile settings(dir.filePath(QStringLiteral("config/Quillfern/settings.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("{\"server_base_url\": \"http://127.0.0.1:9\", \"api_key\": \"\", \"language\": \"zh\"}");
        settings.close();

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(dir.filePath(QStringLiteral("config"))));
        env.insert(QStringLiteral("HOME"), dir.path());
#ifndef Q_OS_WIN  // the program's own texts; Windows reads its language from its own settings
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_ALL"));
#endif
        env.remove(QStringLiteral("QUILLFERN_API_KEY"));
        cli.setProcessEnvironment(env);
        cli.start(program, {QStringLiteral("apps")});
        QVERIFY(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("⚠️ 无法读取系统凭据存储，本次不使用 API Key: ")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("the planted module answered")) == used, qPrintable(err));
        if (!used) QVERIFY2(err.contains(QStringLiteral("系统凭据存储不可用（缺少模块 quillfern_keystore）")), qPrintable(err));
    }

    // This test runs from the build tree, where the modules lie in the programs' folder.
    void a_program_of_the_build_tree_finds_the_build_modules() {
        const KeyStore::Result result = KeyStore(QStringLiteral("Quillfern-modules-test"), QStringLiteral("api_key"), 2000, 2000).read();
        QVERIFY2(!result.error.contains(QStringLiteral("缺少模块")), qPrintable(result.error));
    }
};

QTEST_GUILESS_MAIN(TestModules)
#include "test_modules.moc"
