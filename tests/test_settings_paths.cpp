// Where settings and downloads go on each system.
#include "settings/settings_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;

Q_DECLARE_METATYPE(quillfern::OsKind)

namespace {

SettingsEnvironment environment(OsKind os, QHash<QString, QString> vars, const QString& home, const QString& app_dir = {}) {
    SettingsEnvironment e;
    e.os = os;
    e.env = [vars](const char* name) { return vars.value(QString::fromLatin1(name)); };
    e.home = home;
    e.app_dir = app_dir;
    return e;
}

}  // namespace

class TestSettingsPaths final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void per_system_paths_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QHash<QString, QString>>("vars");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("downloads");
        const QString win_home = QStringLiteral("C:\\Users\\li");
        QTest::newRow("windows") << OsKind::Windows
                                 << QHash<QString, QString>{{QStringLiteral("APPDATA"), QStringLiteral("C:\\Users\\li\\AppData\\Roaming")},
                                                            {QStringLiteral("LOCALAPPDATA"), QStringLiteral("D:\\Local")}}
                                 << win_home << QStringLiteral("C:\\Users\\li\\AppData\\Roaming\\Quillfern\\settings.json")
                                 << QStringLiteral("D:\\Local\\Quillfern\\downloads");
        QTest::newRow("windows, variables unset") << OsKind::Windows << QHash<QString, QString>{} << win_home
                                                  << QStringLiteral("C:\\Users\\li\\Quillfern\\settings.json")
                                                  << QStringLiteral("C:\\Users\\li\\AppData\\Local\\Quillfern\\downloads");
        QTest::newRow("windows, variables empty")
            << OsKind::Windows << QHash<QString, QString>{{QStringLiteral("APPDATA"), QString()}} << win_home
            << QStringLiteral("C:\\Users\\li\\Quillfern\\settings.json")
            << QStringLiteral("C:\\Users\\li\\AppData\\Local\\Quillfern\\downloads");
        QTest::newRow("macos") << OsKind::MacOS << QHash<QString, QString>{{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/x")}}
                               << QStringLiteral("/Users/li")
                               << QStringLiteral("/Users/li/Library/Application Support/Quillfern/settings.json")
                               << QStringLiteral("/Users/li/Library/Application Support/Quillfern/downloads");
        QTest::newRow("linux") << OsKind::Other
                               << QHash<QString, QString>{{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/cfg")},
                                                          {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/data")}}
                               << QStringLiteral("/home/li") << QStringLiteral("/cfg/Quillfern/settings.json")
                               << QStringLiteral("/data/Quillfern/downloads");
        QTest::newRow("linux, variables unset") << OsKind::Other << QHash<QString, QString>{} << QStringLiteral("/home/li")
                                                << QStringLiteral("/home/li/.config/Quillfern/settings.json")
                                                << QStringLiteral("/home/li/.local/share/Quillfern/downloads");
    }
    void per_system_paths() {
        QFETCH(OsKind, os);
        using Vars = QHash<QString, QString>;
        QFETCH(Vars, vars);
        QFETCH(QString, home);
        QFETCH(QString, settings);
        QFETCH(QString, downloads);
        const SettingsEnvironment e = environment(os, vars, home);
        QCOMPARE(settings_file_path(e), settings);
        QCOMPARE(system_download_dir(e), downloads);
    }

    // Chosen, not made: the first download makes it, so a program that never downloaded leaves
    // no empty folder behind (one that outlived the uninstaller); the probe leaves nothing either.
    void downloads_beside_the_program_when_writable() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("app"))));
        const SettingsEnvironment e = environment(current_os(), {}, dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("app")));
        const QString chosen = default_download_dir(e);
        QCOMPARE(chosen, QDir::toNativeSeparators(dir.filePath(QStringLiteral("app/downloads"))));
        QVERIFY(!QFileInfo::exists(chosen));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("app"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Windows paths as Windows writes them, also where a part came from Qt with forward slashes.
    void windows_paths_take_backslashes_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("joined");
        QTest::newRow("the program's folder from Qt") << QStringLiteral("C:/Users/li/AppData/Local/Programs/Quillfern")
                                                      << QStringLiteral("C:\\Users\\li\\AppData\\Local\\Programs\\Quillfern\\downloads");
        QTest::newRow("native already") << QStringLiteral("D:\\Tools\\Quillfern") << QStringLiteral("D:\\Tools\\Quillfern\\downloads");
        QTest::newRow("a drive's root") << QStringLiteral("E:/") << QStringLiteral("E:\\downloads");
    }
    void windows_paths_take_backslashes() {
        QFETCH(QString, base);
        QFETCH(QString, joined);
        QCOMPARE(join_path(OsKind::Windows, base, {QStringLiteral("downloads")}), joined);
    }

    void otherwise_the_per_user_folder_which_is_not_created() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("app")));  // a file where the program folder would be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const SettingsEnvironment e = environment(OsKind::Other, {{QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data"))}},
                                                  dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("app")));
        const QString chosen = default_download_dir(e);
        QCOMPARE(chosen, dir.filePath(QStringLiteral("data/Quillfern/downloads")));
        QVERIFY(!QFileInfo::exists(chosen));
        QVERIFY(!is_dir_writable(dir.filePath(QStringLiteral("app/downloads"))));
    }
};

QTEST_GUILESS_MAIN(TestSettingsPaths)
#include "test_settings_paths.moc"
