// The settings file and the API key in a real Secret Service (gnome-keyring on a private bus).
#include "core_support.h"
#include "device/hdc_runner.h"
#include "settings/settings_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLockFile>
#include <QtCore/QThread>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <nlohmann/json.hpp>

#include <thread>

using namespace quillfern;

namespace {

const QString kService = QStringLiteral("Quillfern-settings-test");

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestSettingsStore final : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    SettingsEnvironment environment_;
    KeyStore keys_{kService};

    SettingsStore store() const { return SettingsStore(environment_, keys_); }
    QString default_dir() const { return dir_.filePath(QStringLiteral("app/downloads")); }
    void write_file(const QByteArray& bytes) {
        const QString path = store().path();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A complete file with a member "x" of `lists` nested lists: the file nests one deeper.
    static QByteArray deep_file(int lists) {
        return "{\"server_base_url\": \"http://h\", \"download_dir\": \"/d\", \"x\": " + QByteArray(lists, '[') + QByteArray(lists, ']') + "}";
    }

private Q_SLOTS:
    void init() {
        environment_.os = OsKind::Other;
        const QString base = dir_.path();
        environment_.env = [base](const char* name) {
            if (qstrcmp(name, "XDG_CONFIG_HOME") == 0) return base + QStringLiteral("/config");
            if (qstrcmp(name, "XDG_DATA_HOME") == 0) return base + QStringLiteral("/data");
            return QString();
        };
        environment_.home = base + QStringLiteral("/home");
        environment_.app_dir = base + QStringLiteral("/app");
        QFile::remove(store().path());
        QDir(store().path()).removeRecursively();
        QDir(default_dir()).removeRecursively();
        QVERIFY(keys_.write(QString()).ok);
    }

    void loading_and_checking_data() {
        QTest::addColumn<QByteArray>("file");  // "<none>": no file, "<dir>": a directory in its place
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("dir");      // "<default>" for the default download directory
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("load_line");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("check_line");
        const QString loaded = QStringLiteral("⚙️ 已加载本地设置");
        const QString damaged = QStringLiteral("⚠️ 配置文件损坏，需要重新配置");
        const QString incomplete = QStringLiteral("⚠️ 配置不完整，需要重新配置");
        QTest::newRow("no file") << QByteArray("<none>") << "" << "<default>" << "" << QStringLiteral("📝 首次运行，需要配置")
                                 << false << QStringLiteral("⚠️ 首次运行，需要配置");
        // "{path}": the settings file's path, which an unreadable file's line names.
        QTest::newRow("array") << QByteArray("[]") << "" << "<default>" << ""
                               << QStringLiteral("⚠️ 设置加载失败，需要重新配置: {path}: 内容不是 JSON 对象") << false << damaged;
        QTest::newRow("invalid json") << QByteArray("{\"server_base_url\": \"http://h\",\n  \"download_dir\": /d}") << "" << "<default>" << ""
                                      << QStringLiteral("⚠️ 设置加载失败，需要重新配置: {path}: 不是有效的 JSON（第 2 行第 19 列）") << false << damaged;
        QTest::newRow("server null") << QByteArray("{\"server_base_url\": null}") << "" << "<default>" << "" << loaded << false << damaged;
        QTest::newRow("server number") << QByteArray("{\"server_base_url\": 8080}") << "" << "<default>" << "" << loaded << false << damaged;
        QTest::newRow("server blanks") << QByteArray("{\"server_base_url\": \"   \", \"download_dir\": \"/d\"}") << "   " << "/d" << ""
                                       << loaded << false << incomplete;
        QTest::newRow("no download_dir") << QByteArray("{\"server_base_url\": \"http://h\"}") << "http://h" << "<default>" << ""
                                         << loaded << true << "";
        for (const char* empty : {"false", "0", "[]", "{}", "null", "\"\""}) {
            QTest::addRow("download_dir %s", empty) << QByteArray("{\"server_base_url\": \"http://h\", \"download_dir\": ") + empty + "}"
                                                    << "http://h" << "<default>" << "" << loaded << true << "";
        }
        QTest::newRow("download_dir number") << QByteArray("{\"server_base_url\": \"http://h\", \"download_dir\": 7}") << "http://h"
                                             << "<default>" << "" << loaded << false << damaged;
        QTest::newRow("legacy key") << QByteArray("{\"server_base_url\": \"http://h\", \"download_dir\": \"/d\", \"api_key\": \"legacy\"}")
                                    << "http://h" << "/d" << "legacy" << loaded << true << "";
        QTest::newRow("chinese dir") << QStringLiteral("{\"server_base_url\": \"http://h\", \"download_dir\": \"/数据/下载\"}").toUtf8()
                                     << "http://h" << "/数据/下载" << "" << loaded << true << "";
        QTest::newRow("directory") << QByteArray("<dir>") << "" << "<default>" << "" << "<failed>" << false << damaged;
        // A member this build does not know is written back on save; nested this deep it would
        // take the program down there.
        QTest::newRow("an unknown member 100,000 deep") << deep_file(100000) << "" << "<default>" << ""
                                                       << QStringLiteral("⚠️ 设置加载失败，需要重新配置: {path}: 成员“x”嵌套超过 64 层") << false << damaged;
        QTest::newRow("an unknown member 64 deep") << deep_file(63) << "http://h" << "/d" << "" << loaded << true << "";
    }
    void loading_and_checking() {
        QFETCH(QByteArray, file);
        QFETCH(QString, server);
        QFETCH(QString, dir);
        QFETCH(QString, key);
        QFETCH(QString, load_line);
        QFETCH(bool, complete);
        QFETCH(QString, check_line);
        if (file == "<dir>") {
            QVERIFY(QDir().mkpath(store().path()));
        } else if (file != "<none>") {
            write_file(file);
        }
        test::LogRecorder load_log;
        const Settings settings = store().load(load_log.sink());
        QCOMPARE(settings.server_base_url, server);
        // Shown with the system's separators (backslashes on Windows).
        QCOMPARE(settings.download_dir, dir == u"<default>" ? default_dir() : QDir::toNativeSeparators(dir));
        // The default folder is chosen, never made here: the first download makes it.
        QVERIFY(!QFileInfo::exists(default_dir()));
        QCOMPARE(settings.api_key, key);
        QCOMPARE(load_log.lines().size(), 1);
        if (load_line == u"<failed>") {
            QVERIFY(load_log.lines()[0].startsWith(QStringLiteral("⚠️ 设置加载失败，需要重新配置: ")));
        } else {
            QCOMPARE(load_log.lines()[0], QString(load_line).replace(QStringLiteral("{path}"), QDir::toNativeSeparators(store().path())));
        }
        test::LogRecorder check_log;
        QCOMPARE(store().check_initial_config(check_log.sink()), complete);
        QCOMPARE(check_log.lines(), check_line.isEmpty() ? QStringList() : QStringList{check_line});
        // Reading never changes the file.
        if (file != "<none>" && file != "<dir>") QCOMPARE(read_all(store().path()), file);
    }

    void saved_file_has_the_exact_format() {
        test::LogRecorder log;
        const Settings settings{QStringLiteral("http://h:8/"), QStringLiteral("/数据/下载 \"x\"\\y\t\x01"), QStringLiteral("k-123")};
        QVERIFY(store().save(settings, log.sink()));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("💾 设置已保存")});
        const QByteArray expected = QStringLiteral(
                                        "{\n  \"server_base_url\": \"http://h:8/\",\n"
                                        "  \"download_dir\": \"/数据/下载 \\\"x\\\"\\\\y\\t\\u0001\",\n"
                                        "  \"api_key\": \"\"\n}")
                                        .toUtf8();
        QCOMPARE(read_all(store().path()), expected);
        QCOMPARE(keys_.read().key, QStringLiteral("k-123"));
        // Reloaded: the key comes back from the credential store.
        test::LogRecorder reload;
        QCOMPARE(store().load(reload.sink()).api_key, QStringLiteral("k-123"));
        // An empty key removes the stored one.
        QVERIFY(store().save({QStringLiteral("http://h"), QStringLiteral("/d"), QString()}, log.sink()));
        QCOMPARE(keys_.read().key, QString());
        QCOMPARE(store().load(reload.sink()).api_key, QString());
    }

    // A file that cannot be read is never written over: a save keeps its bytes in a copy beside
    // it first (and says where), a change of the remembered devices leaves it alone.
    void an_unreadable_file_is_kept_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a member nested too deep") << QByteArray("{\"server_base_url\": \"http://kept\", \"network_devices\": [\"10.0.0.7:5555\"], \"x\": ") + QByteArray(100000, '[')
                                                   << QStringLiteral("成员“x”嵌套超过 64 层");
        QTest::newRow("a typing slip") << QByteArray("{\"server_base_url\": \"http://kept\",}") << QStringLiteral("不是有效的 JSON（第 1 行第 35 列）");
        QTest::newRow("no object") << QByteArray("[\"http://kept\"]") << QStringLiteral("内容不是 JSON 对象");
    }
    void an_unreadable_file_is_kept() {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        write_file(file);
        const QString path = store().path();
        // Said with the system's separators (backslashes on Windows).
        const QString shown = QDir::toNativeSeparators(path);
        QCOMPARE(store().unreadable(), std::optional<QString>(shown + QStringLiteral(": ") + problem));
        const QString copy = store().unreadable_copy_path();
        QCOMPARE(copy, path + QStringLiteral(".unreadable"));

        test::LogRecorder log;
        QVERIFY(!store().remember_network_device({QStringLiteral("192.168.1.30:5555"), {}}, log.sink()));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("❌ 设置保存失败: %1: %2").arg(shown, problem)});
        QCOMPARE(read_all(path), file);

        log.clear();
        QVERIFY(store().save({QStringLiteral("http://h"), QStringLiteral("/d"), QString()}, log.sink()));
        QCOMPARE(log.lines(), (QStringList{QStringLiteral("📋 无法读取的设置文件已另存为: %1").arg(QDir::toNativeSeparators(copy)), QStringLiteral("💾 设置已保存")}));
        QCOMPARE(read_all(copy), file);
        QCOMPARE(read_all(path), QByteArray("{\n  \"server_base_url\": \"http://h\",\n  \"download_dir\": \"/d\",\n  \"api_key\": \"\"\n}"));
        QVERIFY(store().check_initial_config(log.sink()));
        QCOMPARE(store().unreadable(), std::nullopt);

        // A second unreadable file goes beside the first copy, never over it.
        write_file(file);
        log.clear();
        QCOMPARE(store().unreadable_copy_path(), path + QStringLiteral(".unreadable-2"));
        QVERIFY(store().save({QStringLiteral("http://h"), QStringLiteral("/d"), QString()}, log.sink()));
        QCOMPARE(read_all(copy), file);
        QCOMPARE(read_all(path + QStringLiteral(".unreadable-2")), file);
        QFile::remove(copy);
        QFile::remove(path + QStringLiteral(".unreadable-2"));
    }

    // Written after the three members older builds read (they ignore it), and only when set.
    void the_hdc_server_is_kept_when_valid() {
        test::LogRecorder log;
        QVERIFY(store().save({QStringLiteral("http://h"), QStringLiteral("/d"), QString(), QStringLiteral("192.168.1.20:8710")}, log.sink()));
        QCOMPARE(read_all(store().path()),
                 QByteArray("{\n  \"server_base_url\": \"http://h\",\n  \"download_dir\": \"/d\",\n  \"api_key\": \"\",\n"
                            "  \"hdc_server\": \"192.168.1.20:8710\"\n}"));
        QCOMPARE(store().load(log.sink()).hdc_server, QStringLiteral("192.168.1.20:8710"));
        write_file("{\"server_base_url\": \"http://h\", \"hdc_server\": \"lab pc; reboot\"}");
        test::LogRecorder load;
        QCOMPARE(store().load(load.sink()).hdc_server, QString());
        QCOMPARE(load.lines().first(), QStringLiteral("⚠️ HDC 服务器地址无效，已忽略: lab pc; reboot"));
        QVERIFY(store().check_initial_config(load.sink()));
    }

    // Several hdc servers in one member, as older builds ignore it when they cannot read it.
    void several_hdc_servers() {
        test::LogRecorder log;
        write_file("{\"server_base_url\": \"http://h\", \"hdc_server\": \"lab-a:8710, lab-b:8710\"}");
        QCOMPARE(store().load(log.sink()).hdc_server, QStringLiteral("lab-a:8710, lab-b:8710"));
        QCOMPARE(parse_hdc_servers(QStringLiteral("lab-a:8710, lab-b:8710;lab-a:8710 [fe80::1]:8710")),
                 std::optional<QStringList>({QStringLiteral("lab-a:8710"), QStringLiteral("lab-b:8710"), QStringLiteral("[fe80::1]:8710")}));
        QCOMPARE(parse_hdc_servers(QStringLiteral("lab-a:8710, lab-b")), std::nullopt);
        QCOMPARE(parse_hdc_servers(QString()), std::optional<QStringList>(QStringList()));
    }

    // Remembered network devices: a list after the other members while it is not empty; each
    // change reads the file afresh (the window and the command line both write it), and a save of
    // the settings keeps it.
    void remembered_network_devices() {
        test::LogRecorder log;
        const DeviceRef tablet{QStringLiteral("192.168.1.30:5555"), {}};
        const DeviceRef lab{QStringLiteral("10.0.0.7:5555"), QStringLiteral("lab-b:8710")};
        QVERIFY(store().save({QStringLiteral("http://h"), QStringLiteral("/d"), QString()}, log.sink()));
        const QByteArray plain = read_all(store().path());
        QVERIFY(store().remember_network_device(tablet, log.sink()));
        QVERIFY(store().remember_network_device(lab, log.sink()));
        QVERIFY(store().remember_network_device(tablet, log.sink()));  // the latest first
        QCOMPARE(store().network_devices(), (std::vector<DeviceRef>{tablet, lab}));
        QCOMPARE(read_all(store().path()),
                 plain.chopped(2) + QByteArray(",\n  \"network_devices\": [\n    \"192.168.1.30:5555\",\n    \"10.0.0.7:5555@lab-b:8710\"\n  ]\n}"));
        // The settings dialog's save keeps them.
        QVERIFY(store().save({QStringLiteral("http://other"), QStringLiteral("/d"), QString(), QStringLiteral("lab-b:8710")}, log.sink()));
        QCOMPARE(store().network_devices().size(), size_t(2));
        QCOMPARE(store().load(log.sink()).server_base_url, QStringLiteral("http://other"));
        QVERIFY(store().forget_network_device(tablet, log.sink()));
        QVERIFY(store().forget_network_device(lab, log.sink()));
        QVERIFY(!read_all(store().path()).contains("network_devices"));
        // What is no address is not used.
        write_file("{\"server_base_url\": \"http://h\", \"network_devices\": [\"192.168.1.30\", 7, \"a b:1\", \"192.168.1.31:5555\"]}");
        QCOMPARE(store().network_devices(), (std::vector<DeviceRef>{{QStringLiteral("192.168.1.31:5555"), {}}}));
    }

    // A change takes out this device's entries and puts a new one first, in the list as the file
    // holds it: entries this build does not read (a newer build's form, an address it refuses)
    // stay where they are.
    void a_change_keeps_the_entries_it_does_not_understand() {
        test::LogRecorder log;
        write_file("{\"server_base_url\": \"http://h\", \"network_devices\": [\"[fe80::1%eth0]:5555\", {\"address\": \"10.0.0.9:5555\", \"v\": 2},"
                   " \"192.168.1.30:5555\", \"192.168.1.31:5555\"], \"later\": 1}");
        QVERIFY(store().remember_network_device({QStringLiteral("192.168.1.31:5555"), {}}, log.sink()));
        QVERIFY(store().forget_network_device({QStringLiteral("192.168.1.30:5555"), {}}, log.sink()));
        const nlohmann::json document = nlohmann::json::parse(read_all(store().path()).toStdString());
        QCOMPARE(QString::fromStdString(document["network_devices"].dump()),
                 QStringLiteral("[\"192.168.1.31:5555\",\"[fe80::1%eth0]:5555\",{\"address\":\"10.0.0.9:5555\",\"v\":2}]"));
        QCOMPARE(document.value("later", 0), 1);
    }

    // Two programs changing the file at once: the one that comes second waits for the first to
    // write, and edits what it wrote instead of writing over it.
    void a_change_waits_for_another_programs_change() {
        test::LogRecorder log;
        write_file("{\"server_base_url\": \"http://h\"}");
        // The other program (the window saving, or a second command line) is at work on the file.
        QLockFile other(store().path() + QStringLiteral(".lock"));
        QVERIFY(other.tryLock(0));
        std::thread second([&] { store().remember_network_device({QStringLiteral("192.168.1.30:5555"), {}}, log.sink()); });
        QThread::msleep(300);
        write_file("{\"server_base_url\": \"http://h\", \"network_devices\": [\"10.0.0.7:5555\"]}");
        other.unlock();
        second.join();
        QCOMPARE(store().network_devices(),
                 (std::vector<DeviceRef>{{QStringLiteral("192.168.1.30:5555"), {}}, {QStringLiteral("10.0.0.7:5555"), {}}}));
    }

    // The choice of app and version: after the members older builds read, only when set.
    void the_last_choice_is_kept_beside_the_settings() {
        test::LogRecorder log;
        Settings settings{QStringLiteral("http://h"), QStringLiteral("/d"), QString()};
        settings.selected_app_id = QStringLiteral("7");
        settings.selected_version_id = QStringLiteral("9007199254740993");
        QVERIFY(store().save(settings, log.sink()));
        QCOMPARE(read_all(store().path()),
                 QByteArray("{\n  \"server_base_url\": \"http://h\",\n  \"download_dir\": \"/d\",\n  \"api_key\": \"\",\n"
                            "  \"selected_app_id\": \"7\",\n  \"selected_version_id\": \"9007199254740993\"\n}"));
        const Settings loaded = store().load(log.sink());
        QCOMPARE(loaded.selected_app_id, QStringLiteral("7"));
        QCOMPARE(loaded.selected_version_id, QStringLiteral("9007199254740993"));

        // A choice alone: every other member stays as it is (also one this build does not know),
        // and the credential store is not asked.
        QVERIFY(keys_.write(QStringLiteral("kept-key")).ok);
        write_file("{\"server_base_url\": \"http://h\", \"language\": \"en\", \"api_key\": \"\"}");
        QString error;
        QVERIFY(store().save_choice(QStringLiteral("2"), QStringLiteral("245"), &error));
        QCOMPARE(read_all(store().path()),
                 QByteArray("{\n  \"server_base_url\": \"http://h\",\n  \"language\": \"en\",\n  \"api_key\": \"\",\n"
                            "  \"selected_app_id\": \"2\",\n  \"selected_version_id\": \"245\"\n}"));
        QVERIFY(store().save_choice(QStringLiteral("3"), QString(), &error));  // an app without versions
        QCOMPARE(read_all(store().path()),
                 QByteArray("{\n  \"server_base_url\": \"http://h\",\n  \"language\": \"en\",\n  \"api_key\": \"\",\n"
                            "  \"selected_app_id\": \"3\"\n}"));
        QCOMPARE(keys_.read().key, QStringLiteral("kept-key"));

        // No file, or a damaged one: nothing written.
        const QByteArray damaged = "{\"server_base_url\": ";
        write_file(damaged);
        QVERIFY(!store().save_choice(QStringLiteral("2"), QString(), &error));
        QCOMPARE(read_all(store().path()), damaged);
        QFile::remove(store().path());
        QVERIFY(!store().save_choice(QStringLiteral("2"), QString(), &error));
        QVERIFY(!QFileInfo::exists(store().path()));
    }

    // The interface language: the last member, written only when chosen, so a file that never
    // chose one stays as older builds wrote it; what this build does not know reads as automatic.
    void the_interface_language_is_kept_only_when_chosen() {
        test::LogRecorder log;
        Settings settings{QStringLiteral("http://h"), QStringLiteral("/d"), QString()};
        settings.selected_app_id = QStringLiteral("7");
        settings.language = LanguageChoice::English;
        QVERIFY(store().save(settings, log.sink()));
        QCOMPARE(read_all(store().path()),
                 QByteArray("{\n  \"server_base_url\": \"http://h\",\n  \"download_dir\": \"/d\",\n  \"api_key\": \"\",\n"
                            "  \"selected_app_id\": \"7\",\n  \"language\": \"en\"\n}"));
        QCOMPARE(store().load(log.sink()).language, LanguageChoice::English);
        QCOMPARE(stored_language_choice(store().path()), LanguageChoice::English);
        settings.language = LanguageChoice::Automatic;
        QVERIFY(store().save(settings, log.sink()));
        QVERIFY(!read_all(store().path()).contains("language"));
        QCOMPARE(stored_language_choice(store().path()), LanguageChoice::Automatic);
        for (const auto& [text, choice] : {std::pair{"\"zh\"", LanguageChoice::Chinese}, std::pair{"\"fr\"", LanguageChoice::Automatic},
                                           std::pair{"1", LanguageChoice::Automatic}}) {
            write_file(QByteArray("{\"server_base_url\": \"http://h\", \"language\": ") + text + "}");
            QCOMPARE(stored_language_choice(store().path()), choice);
            QCOMPARE(store().load(log.sink()).language, choice);
        }
        write_file("{\"language\": ");
        QCOMPARE(stored_language_choice(store().path()), LanguageChoice::Automatic);
    }

    // The numbers the file keeps (the log window's line count, the launch check's seconds, the
    // new-build check's minutes):
    // written only when they differ from the default; a value out of range or of the wrong type
    // reads as the default, with a warning.
    void the_numbers_are_kept_and_checked_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("warned");
        const QByteArray lines = "log_ring_lines";
        const QByteArray check = "launch_check_seconds";
        const QByteArray builds = "new_build_check_minutes";
        QTest::newRow("lines absent") << lines << QByteArray() << qint64(kDefaultLogRingLines) << false;
        QTest::newRow("lines set") << lines << QByteArray("50000") << qint64(50000) << false;
        QTest::newRow("too few lines") << lines << QByteArray("10") << qint64(kDefaultLogRingLines) << true;
        QTest::newRow("too many lines") << lines << QByteArray("99999999999") << qint64(kDefaultLogRingLines) << true;
        QTest::newRow("lines as text") << lines << QByteArray("\"many\"") << qint64(kDefaultLogRingLines) << true;
        QTest::newRow("check absent") << check << QByteArray() << qint64(kDefaultLaunchCheckSeconds) << false;
        QTest::newRow("check off") << check << QByteArray("0") << qint64(0) << false;
        QTest::newRow("the longest check") << check << QByteArray("60") << qint64(60) << false;
        QTest::newRow("too long a check") << check << QByteArray("61") << qint64(kDefaultLaunchCheckSeconds) << true;
        QTest::newRow("a negative check") << check << QByteArray("-1") << qint64(kDefaultLaunchCheckSeconds) << true;
        QTest::newRow("a check of 2.5 s") << check << QByteArray("2.5") << qint64(kDefaultLaunchCheckSeconds) << true;
        QTest::newRow("new builds absent") << builds << QByteArray() << qint64(kDefaultNewBuildCheckMinutes) << false;
        QTest::newRow("new builds off") << builds << QByteArray("0") << qint64(0) << false;
        QTest::newRow("new builds once a day") << builds << QByteArray("1440") << qint64(1440) << false;
        QTest::newRow("new builds more than a day apart") << builds << QByteArray("1441") << qint64(kDefaultNewBuildCheckMinutes) << true;
        QTest::newRow("new builds as text") << builds << QByteArray("\"5\"") << qint64(kDefaultNewBuildCheckMinutes) << true;
    }
    void the_numbers_are_kept_and_checked() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, member);
        const auto value_of = [&name](const Settings& settings) {
            if (name == "log_ring_lines") return qint64(settings.log_ring_lines);
            return name == "launch_check_seconds" ? qint64(settings.launch_check_seconds) : qint64(settings.new_build_check_minutes);
        };
        write_file("{\"server_base_url\": \"http://h\"" + (member.isEmpty() ? QByteArray() : ", \"" + name + "\": " + member) + "}");
        test::LogRecorder log;
        const Settings settings = store().load(log.sink());
        QTEST(value_of(settings), "value");
        QTEST(!log.lines().filter(QStringLiteral("⚠️")).isEmpty(), "warned");
        QVERIFY(store().save(settings, log.sink()));
        QCOMPARE(read_all(store().path()).contains(name), value_of(settings) != value_of(Settings{}));
        QCOMPARE(value_of(store().load(log.sink())), value_of(settings));
    }

    void a_legacy_key_moves_to_the_store_on_save() {
        write_file("{\"server_base_url\": \"http://h\", \"download_dir\": \"/d\", \"api_key\": \"legacy-key\"}");
        test::LogRecorder log;
        Settings settings = store().load(log.sink());
        QCOMPARE(settings.api_key, QStringLiteral("legacy-key"));
        QVERIFY(store().save(settings, log.sink()));
        QVERIFY(read_all(store().path()).contains("\"api_key\": \"\""));
        QVERIFY(!read_all(store().path()).contains("legacy-key"));
        QCOMPARE(store().load(log.sink()).api_key, QStringLiteral("legacy-key"));
    }

    // The remembered choice rewrites the file: a key an older build left in it moves to the
    // credential store on that write.
    void a_legacy_key_moves_to_the_store_when_the_choice_is_written() {
        write_file("{\"server_base_url\": \"http://h\", \"api_key\": \"legacy-key\", \"language\": \"en\"}");
        test::LogRecorder log;
        QString error;
        QVERIFY(store().save_choice(QStringLiteral("2"), QStringLiteral("245"), &error, log.sink()));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("🔑 设置文件中的 API Key 已移到系统凭据存储")});
        QCOMPARE(read_all(store().path()),
                 QByteArray("{\n  \"server_base_url\": \"http://h\",\n  \"api_key\": \"\",\n  \"language\": \"en\",\n"
                            "  \"selected_app_id\": \"2\",\n  \"selected_version_id\": \"245\"\n}"));
        QCOMPARE(keys_.read().key, QStringLiteral("legacy-key"));
        QCOMPARE(store().load(log.sink()).api_key, QStringLiteral("legacy-key"));
    }

    void a_save_that_cannot_write_reports_and_keeps_the_fields() {
        QVERIFY(QDir().mkpath(store().path()));  // a directory where the file should be
        test::LogRecorder log;
        QVERIFY(!store().save({QStringLiteral("http://h"), QStringLiteral("/d"), QString()}, log.sink()));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines()[0].startsWith(QStringLiteral("❌ 设置保存失败: ")));
    }

    void a_key_the_store_will_not_delete_fails_the_save() {
        QVERIFY(keys_.write(QStringLiteral("old-key")).ok);
        const QByteArray before = "{\"server_base_url\": \"http://old\", \"download_dir\": \"/d\", \"api_key\": \"\"}";
        write_file(before);
        // A folder in place of the keyring's file: gnome-keyring still answers, but can keep no change.
        const QString keyring =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/keyrings/login.keyring");
        if (!QFileInfo(keyring).isFile()) QSKIP("no gnome-keyring login keyring in this session");
        QVERIFY(QFile::rename(keyring, keyring + QStringLiteral(".aside")));
        QVERIFY(QDir().mkpath(keyring + QStringLiteral("/in-the-way")));
        test::LogRecorder log;
        const bool saved = store().save({QStringLiteral("http://new"), QStringLiteral("/d"), QString()}, log.sink());
        QVERIFY(QDir(keyring).removeRecursively());
        QVERIFY(QFile::rename(keyring + QStringLiteral(".aside"), keyring));
        QVERIFY(!saved);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith(QStringLiteral("❌ 设置保存失败: 无法从系统凭据存储删除旧的 API Key: ")), qPrintable(log.lines()[0]));
        QCOMPARE(read_all(store().path()), before);  // the old key would come back with any file
        QCOMPARE(keys_.read().key, QStringLiteral("old-key"));
    }

    void a_key_saved_by_one_process_is_read_by_the_next() {
        const QString probe = QStringLiteral(QUILLFERN_PROBE);
        QCOMPARE(QProcess::execute(probe, {QStringLiteral("write"), kService, QStringLiteral("from-another-process")}), 0);
        QCOMPARE(keys_.read().key, QStringLiteral("from-another-process"));
        QVERIFY(keys_.write(QStringLiteral("from-this-process")).ok);
        QProcess reader;
        reader.start(probe, {QStringLiteral("read"), kService});
        QVERIFY(reader.waitForFinished(20000));
        QCOMPARE(reader.exitCode(), 0);
        QCOMPARE(reader.readAllStandardOutput(), QByteArray("from-this-process"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
