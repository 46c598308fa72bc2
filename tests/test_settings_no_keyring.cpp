// Without any credential store: loading goes on without a key, saving a key fails loudly.
#include "core_support.h"
#include "settings/settings_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;

class TestSettingsNoKeyring final : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    SettingsStore store() const {
        SettingsEnvironment e;
        const QString base = dir_.path();
        e.os = OsKind::Other;
        e.env = [base](const char* name) {
            return qstrcmp(name, "XDG_CONFIG_HOME") == 0 ? base + QStringLiteral("/config") : QString();
        };
        e.home = base;
        e.app_dir = base + QStringLiteral("/app");
        return SettingsStore(e, KeyStore(QStringLiteral("Quillfern-no-keyring-test")));
    }

private Q_SLOTS:
    void load_goes_on_without_a_key() {
        SettingsStore s = store();
        QDir().mkpath(QFileInfo(s.path()).absolutePath());
        QFile f(s.path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"server_base_url\": \"http://h\", \"download_dir\": \"/d\", \"api_key\": \"\"}");
        f.close();
        test::LogRecorder log;
        const Settings loaded = s.load(log.sink());
        QCOMPARE(loaded.api_key, QString());
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines()[0].startsWith(QStringLiteral("⚠️ 无法读取系统凭据存储，本次不使用 API Key: ")));
        QCOMPARE(log.lines()[1], QStringLiteral("⚙️ 已加载本地设置"));
    }

    void saving_a_key_fails_and_leaves_the_file_alone() {
        SettingsStore s = store();
        const QByteArray before = "{\"server_base_url\": \"http://old\", \"download_dir\": \"/d\", \"api_key\": \"\"}";
        QFile f(s.path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(before);
        f.close();
        test::LogRecorder log;
        QVERIFY(!s.save({QStringLiteral("http://new"), QStringLiteral("/d"), QStringLiteral("secret-key")}, log.sink()));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines()[0].startsWith(QStringLiteral("❌ 设置保存失败: 无法写入系统凭据存储: ")));
        QVERIFY(!log.lines()[0].contains(QStringLiteral("secret-key")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // A key an older build left in the file stays there when no store takes it, and the log says so.
    void a_legacy_key_stays_in_the_file_when_no_store_takes_it() {
        SettingsStore s = store();
        QDir().mkpath(QFileInfo(s.path()).absolutePath());
        QFile f(s.path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"server_base_url\": \"http://h\", \"api_key\": \"legacy-key\"}");
        f.close();
        test::LogRecorder log;
        QString error;
        QVERIFY(s.save_choice(QStringLiteral("2"), QString(), &error, log.sink()));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith(QStringLiteral("⚠️ 无法写入系统凭据存储，API Key 仍保存在设置文件中: ")), qPrintable(log.lines()[0]));
        QVERIFY(!log.lines()[0].contains(QStringLiteral("legacy-key")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("{\n  \"server_base_url\": \"http://h\",\n  \"api_key\": \"legacy-key\",\n  \"selected_app_id\": \"2\"\n}"));
    }

    void saving_without_a_key_still_writes_the_file() {
        SettingsStore s = store();
        test::LogRecorder log;
        QVERIFY(s.save({QStringLiteral("http://new"), QStringLiteral("/d"), QString()}, log.sink()));
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines()[0].startsWith(QStringLiteral("⚠️ 未能从系统凭据存储删除旧的 API Key: ")));
        QCOMPARE(log.lines()[1], QStringLiteral("💾 设置已保存"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsNoKeyring)
#include "test_settings_no_keyring.moc"
