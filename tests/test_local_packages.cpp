// Packages from this computer: sets of HAP/HSP files read, refused with their reason, or
// installed on the simulated device by the job the window and the command line share.
#include "core_support.h"
#include "install/install_job.h"
#include "install/package_reader.h"
#include "package_writer.h"
#include "raw_zip.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;
using nlohmann::json;

namespace {

// One file of a row: "NAME" with ":BUNDLE:TYPE:MODULE", or ":notzip", ":nomodule", ":bigmodule",
// ":nobundle".
bool write_file(const QString& folder, const QString& row_file) {
    const QStringList parts = row_file.split(u':');
    const QString path = QDir(folder).filePath(parts[0]);
    if (parts.value(1) == u"notzip") {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("PK but not really a zip archive") > 0;
    }
    tools::PackageDescription package;
    package.bundle_name = QStringLiteral("com.example.local");
    package.main_element = QStringLiteral("EntryAbility");
    if (parts.value(1) == u"nomodule") {
        package.has_module_json = false;
    } else if (parts.value(1) == u"bigmodule") {
        package.raw_module_json = QByteArray(kMaxModuleJsonBytes + 1, ' ');  // tiny once compressed
    } else if (parts.value(1) == u"nobundle") {
        package.raw_module_json =
            R"({"app": {"versionCode": 1, "versionName": "1.0"}, "module": {"name": "entry", "type": "entry", "mainElement": "EntryAbility"}})";
    } else {
        package.bundle_name = parts.value(1);
        package.module_type = parts.value(2);
        package.module_name = parts.value(3);
        if (package.module_type == u"shared") package.main_element.clear();
        if (package.module_type == u"feature")
            package.main_element = QStringLiteral("FeatureAbility");
    }
    return tools::write_package(path, package);
}

const QByteArray kModuleJson =
    R"({"app": {"bundleName": "com.example.local", "versionCode": 1, "versionName": "1.0"}, "module": {"name": "entry", "type": "entry", "mainElement": "EntryAbility"}})";

// Archives as no zip library writes them, by the name of a row.
tools::RawZip hostile_archive(const QString& kind) {
    tools::RawZip zip;
    zip.files = {{"module.json", kModuleJson}, {"resources/base/media/icon.png", QByteArray(100, 'x')}};
    if (kind.startsWith(u"zip64")) zip.zip64 = true;
    if (kind == u"zip64, 1,000,001 entries claimed") zip.claimed_entries = 1000001;
    if (kind == u"100,001 entries behind an end record that claims 2") {
        zip.directory_copies = 99999;
        zip.claimed_entries = 2;
    }
    if (kind == u"100,000 entries") zip.directory_copies = 99998;
    if (kind == u"a directory of 40 MiB") zip.hole_bytes = 40 * 1024 * 1024;
    if (kind == u"module.json twice") zip.files.push_back({"module.json", QByteArray(kModuleJson).replace("local", "other")});
    if (kind == u"a wrong checksum") zip.files[0].wrong_checksum = true;
    return zip;
}

// The job the window and the command line share, on the simulated device kept in
// `work`/device; each dialog as "title/message".
JobReport install_on_simulator(const PackageSet& set, const QString& work, QStringList& dialogs, test::LogRecorder& log) {
    const QString state_dir = QDir(work).filePath(QStringLiteral("device"));
    QDir().mkpath(state_dir);
    test::ScopedEnv state("HDC_SIM_STATE", state_dir.toUtf8());
    InstallContext context;
    context.download_dir = QDir(work).filePath(QStringLiteral("downloads"));
    context.hdc_path = test::tool_path(QStringLiteral("hdc-sim"));
    context.verify_delay_ms = 0;
    context.launch_check_ms = 0;
    context.ui.log = log.sink();
    context.ui.show_error = context.ui.show_warning = context.ui.show_success = [&](const QString& title, const QString& message) {
        dialogs.append(title + u'/' + message);
    };
    return install_packages(context, set);
}

}  // namespace

class TestLocalPackages final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void package_sets_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("refused");  // what the reason says; empty: installed
        const QString b = QStringLiteral("com.example.local");
        QTest::newRow("a HAP and an HSP")
            << QStringList{"app.hap:" + b + ":entry:entry", "lib.hsp:" + b + ":shared:library"}
            << QString();
        QTest::newRow("a HAP alone") << QStringList{"app.hap:" + b + ":entry:entry"} << QString();
        QTest::newRow("entry, feature and two HSPs")
            << QStringList{"feature.hap:" + b + ":feature:camera", "app.hap:" + b + ":entry:phone",
                           "a.hsp:" + b + ":shared:liba", "b.hsp:" + b + ":shared:libb"}
            << QString();
        QTest::newRow("blanks and Chinese in a name")
            << QStringList{"我的 应用 (测试).hap:" + b + ":entry:entry",
                           "公共 库.hsp:" + b + ":shared:library"}
            << QString();
        QTest::newRow("two entries")
            << QStringList{"one.hap:" + b + ":entry:entry", "two.hap:" + b + ":entry:other"}
            << QStringLiteral("入口 HAP 不止一个：one.hap 和 two.hap");
        QTest::newRow("no entry") << QStringList{"lib.hsp:" + b + ":shared:library"}
                                  << QStringLiteral("缺少入口 HAP");
        QTest::newRow("bundles that differ")
            << QStringList{"app.hap:" + b + ":entry:entry",
                           "lib.hsp:com.example.other:shared:library"}
            << QStringLiteral(
                   "安装包属于不同的应用：app.hap 的包名是 com.example.local，lib.hsp 的包名是 "
                   "com.example.other");
        QTest::newRow("not a zip")
            << QStringList{"app.hap:" + b + ":entry:entry", "broken.hsp:notzip"}
            << QStringLiteral("broken.hsp 不是有效的安装包：它不是 zip 压缩包");
        QTest::newRow("a zip without module.json")
            << QStringList{"empty.hap:nomodule"}
            << QStringLiteral("empty.hap 不是有效的安装包：其中没有 module.json");
        QTest::newRow("an oversized module.json")
            << QStringList{"big.hap:bigmodule"} << QStringLiteral("big.hap 的 module.json 过大");
        QTest::newRow("module.json without bundleName")
            << QStringList{"app.hap:nobundle"}
            << QStringLiteral("app.hap 的 module.json 缺少 app.bundleName");
        QTest::newRow("a bundle name that leaves the folder")
            << QStringList{"app.hap:com.x/../../etc:entry:entry"}
            << QStringLiteral("app.hap 的包名无效：com.x/../../etc");
        QTest::newRow("not a package") << QStringList{"notes.txt:" + b + ":entry:entry"}
                                       << QStringLiteral("notes.txt 不是 HAP/HSP 安装包");
    }
    // Refused before anything reaches a device, or installed with one `bm install` holding every
    // file and started twice by the entry module's main ability.
    void package_sets() {
        QFETCH(QStringList, files);
        QFETCH(QString, refused);
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("packages"));
        QDir().mkpath(folder);
        QStringList paths;
        QStringList names;
        for (const QString& row_file : files) {
            QVERIFY(write_file(folder, row_file));
            names.append(row_file.section(u':', 0, 0));
            paths.append(QDir(folder).filePath(names.constLast()));
        }
        const PackageSetRead read = read_package_set(paths);
        if (!refused.isEmpty()) {
            QVERIFY(!read.set);
            QVERIFY2(read.error.contains(refused), qPrintable(read.error));
            return;
        }
        QVERIFY2(read.set, qPrintable(read.error));

        const QString state_dir = work.filePath(QStringLiteral("device"));
        QStringList dialogs;
        test::LogRecorder log;
        const JobReport report = install_on_simulator(*read.set, work.path(), dialogs, log);
        QVERIFY2(report.end == JobReport::End::DeviceSteps, qPrintable(dialogs.join(u'|')));
        QCOMPARE(int(report.outcomes.at(0).kind), int(DeviceOutcome::Kind::Installed));
        QCOMPARE(
            dialogs,
            QStringList{QStringLiteral("安装成功/应用版本 1.0.0 安装成功！\n\n请在设备上验证")});
        QCOMPARE(log.lines().count(QStringLiteral("App started successfully")), 1);

        // One bm install with every file from the bundle's folder; the app started twice.
        QFile records(QDir(state_dir).filePath(QStringLiteral("log.jsonl")));
        QVERIFY(records.open(QIODevice::ReadOnly));
        QList<json> installs;
        for (const QByteArray& line : records.readAll().split('\n')) {
            const json record = json::parse(line.toStdString(), nullptr, false);
            if (record.is_object() && record.contains("words") && record["words"].size() > 1 &&
                record["words"][1] == "install")
                installs.append(record);
        }
        QCOMPARE(installs.size(), 1);
        QStringList sent;
        const json& words = installs[0]["words"];
        for (std::size_t i = 2; i + 1 < words.size(); i += 2) {
            QCOMPARE(QString::fromStdString(words[i].get<std::string>()), QStringLiteral("-p"));
            sent.append(QString::fromStdString(words[i + 1].get<std::string>()));
        }
        QStringList expected;
        for (const PackageInfo& p : read.set->packages)
            expected.append(QStringLiteral("data/local/tmp/com.example.local/") + p.file_name);
        QCOMPARE(sent, expected);
        names.sort();
        QStringList on_device = QDir(test::sim_device_folder(state_dir) +
                                     QStringLiteral("/files/data/local/tmp/com.example.local"))
                                    .entryList(QDir::Files, QDir::Name);
        QCOMPARE(on_device, names);

        QFile device_state(test::sim_device_folder(state_dir) + QStringLiteral("/state.json"));
        QVERIFY(device_state.open(QIODevice::ReadOnly));
        const json installed =
            json::parse(device_state.readAll().toStdString())["installed"]["com.example.local"];
        QCOMPARE(installed.value("starts", 0), 2);
        QCOMPARE(installed["files"].size(), std::size_t(files.size()));
    }

    // The bundle's device folder holds only this install's packages when bm install runs: the
    // previous version's files (other names) are gone.
    void only_this_installs_files_are_in_the_device_folder() {
        QTemporaryDir work;
        const QString b = QStringLiteral("com.example.local");
        QStringList dialogs;
        test::LogRecorder log;
        for (const char* version : {"1.0.3", "1.0.4"}) {
            const QString folder = work.filePath(QLatin1String(version));
            QDir().mkpath(folder);
            QVERIFY(write_file(folder, QStringLiteral("notes-%1.hap:").arg(QLatin1String(version)) + b + ":entry:entry"));
            QVERIFY(write_file(folder, QStringLiteral("notes-%1.hsp:").arg(QLatin1String(version)) + b + ":shared:library"));
            const PackageSetRead read = read_package_set({folder});
            QVERIFY2(read.set, qPrintable(read.error));
            const JobReport report = install_on_simulator(*read.set, work.path(), dialogs, log);
            QCOMPARE(int(report.outcomes.at(0).kind), int(DeviceOutcome::Kind::Installed));
        }
        const QString device_folder = test::sim_device_folder(work.filePath(QStringLiteral("device"))) +
                                      QStringLiteral("/files/data/local/tmp/com.example.local");
        QCOMPARE(QDir(device_folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("notes-1.0.4.hap"), QStringLiteral("notes-1.0.4.hsp")}));
    }

    // Archives that claim or hold more than a package has, or are ambiguous: refused by what
    // their end record and directory say, before any file in them is read.
    void hostile_archives_data() {
        QTest::addColumn<QString>("refused");  // empty: read
        QTest::newRow("zip64") << QString();
        QTest::newRow("100,000 entries") << QString();
        QTest::newRow("zip64, 1,000,001 entries claimed") << QStringLiteral("app.hap 不是有效的安装包：压缩包内有 1000001 个文件，超过上限 100000 个。");
        QTest::newRow("100,001 entries behind an end record that claims 2")
            << QStringLiteral("app.hap 不是有效的安装包：压缩包内的文件超过上限 100000 个。");
        QTest::newRow("a directory of 40 MiB") << QStringLiteral("app.hap 不是有效的安装包：压缩包的目录有 41943172 字节，超过上限 33554432 字节。");
        QTest::newRow("module.json twice")
            << QStringLiteral("app.hap 不是有效的安装包：其中有 2 个 module.json，设备可能读取的不是本程序读取的那一个。");
        QTest::newRow("a wrong checksum") << QStringLiteral("app.hap 的 module.json 无法读取：校验和不符");
    }
    void hostile_archives() {
        QFETCH(QString, refused);
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("app.hap"));
        QVERIFY(tools::write_raw_zip(path, hostile_archive(QString::fromUtf8(QTest::currentDataTag()))));
        const PackageRead read = read_package(path);
        if (refused.isEmpty()) {
            QVERIFY2(read.package, qPrintable(read.error));
            QCOMPARE(read.package->bundle_name, QStringLiteral("com.example.local"));
        } else {
            QVERIFY(!read.package);
            QCOMPARE(read.error, refused);
        }
    }

    // module.json's texts are shown, logged and sent to the device: a control character (a line
    // break among them) or an endless text is refused with the member that holds it.
    void module_json_texts_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refused");  // empty: read
        QTest::newRow("a line feed after the bundle name") << "bundleName" << QStringLiteral("com.example.local\n")
                                                           << QStringLiteral("app.hap 的 module.json 中 app.bundleName 含有控制字符（U+000A）：com.example.local\\u000a");
        QTest::newRow("a line separator in the version") << "versionName" << QStringLiteral("1.0\u2028x")
                                                         << QStringLiteral("app.hap 的 module.json 中 app.versionName 含有控制字符（U+2028）：1.0\\u2028x");
        QTest::newRow("DEL in the module name") << "name" << QStringLiteral("entry\x7f")
                                                << QStringLiteral("app.hap 的 module.json 中 module.name 含有控制字符（U+007F）：entry\\u007f");
        QTest::newRow("U+0001 in the main ability") << "mainElement" << QStringLiteral("Entry") + QChar(1) + QStringLiteral("Ability")
                                                    << QStringLiteral("app.hap 的 module.json 中 module.mainElement 含有控制字符（U+0001）：Entry\\u0001Ability");
        QTest::newRow("a version of 256 characters") << "versionName" << QString(256, u'1')
                                                     << QStringLiteral("app.hap 的 module.json 中 app.versionName 过长（256 个字符，上限 255 个）。");
        QTest::newRow("a version of 255 characters") << "versionName" << QString(255, u'1') << QString();
        QTest::newRow("Chinese in the version") << "versionName" << QStringLiteral("1.0 测试版 📦") << QString();
    }
    void module_json_texts() {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QString, refused);
        json module_json = json::parse(kModuleJson.toStdString());
        (member == u"bundleName" || member == u"versionName" ? module_json["app"] : module_json["module"])[member.toStdString()] = value.toStdString();
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("app.hap"));
        tools::PackageDescription package;
        package.raw_module_json = QByteArray::fromStdString(module_json.dump());
        QVERIFY(tools::write_package(path, package));
        const PackageRead read = read_package(path);
        if (refused.isEmpty()) {
            QVERIFY2(read.package, qPrintable(read.error));
            QCOMPARE(read.package->version_name, value);
        } else {
            QVERIFY(!read.package);
            QCOMPARE(read.error, refused);
        }
    }

    // hdc splits the arguments of `file send` at double quotes; a control character would break
    // the lines that name the file. Both are refused before anything reaches a device.
    void paths_hdc_cannot_take_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("refused");
        QTest::newRow("a double quote in a folder") << QStringLiteral("say \"hi\"/app.hap") << QStringLiteral("app.hap 的路径中有双引号（\"）");
        QTest::newRow("a double quote in the name") << QStringLiteral("a\"b.hap") << QStringLiteral("a\"b.hap 的路径中有双引号（\"）");
        QTest::newRow("a line feed in the name") << QStringLiteral("app\n.hap") << QStringLiteral("app\\u000a.hap 的路径中有控制字符（U+000A）");
        QTest::newRow("a tab in a folder") << QStringLiteral("a\tb/app.hap") << QStringLiteral("app.hap 的路径中有控制字符（U+0009）");
    }
    void paths_hdc_cannot_take() {
        QFETCH(QString, relative);
        QFETCH(QString, refused);
#ifdef Q_OS_WIN
        QSKIP("no Windows file system allows such a name");
#endif
        QTemporaryDir work;
        const QString path = work.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        tools::PackageDescription package;
        package.bundle_name = QStringLiteral("com.example.local");
        QVERIFY(tools::write_package(path, package));
        const PackageSetRead read = read_package_set({path});
        QVERIFY(!read.set);
        QVERIFY2(read.error.startsWith(refused), qPrintable(read.error));
        // The whole path is named, its control characters as visible escapes.
        const QString shown = QString(path).replace(u'\n', QStringLiteral("\\u000a")).replace(u'\t', QStringLiteral("\\u0009"));
        QVERIFY2(read.error.contains(shown), qPrintable(read.error));
    }

    // A folder stands for its packages, not those of its subfolders; one given with a file of it
    // counts that file once; a folder without packages is refused.
    void folders_are_searched_one_level() {
        QTemporaryDir work;
        const QString b = QStringLiteral("com.example.local");
        QDir().mkpath(work.filePath(QStringLiteral("build/old")));
        QVERIFY(
            write_file(work.filePath(QStringLiteral("build")), "app.hap:" + b + ":entry:entry"));
        QVERIFY(
            write_file(work.filePath(QStringLiteral("build")), "lib.hsp:" + b + ":shared:library"));
        QVERIFY(write_file(work.filePath(QStringLiteral("build/old")),
                           "old.hap:" + b + ":entry:entry"));
        const PackageSetRead read =
            read_package_set({work.filePath(QStringLiteral("build")),
                              work.filePath(QStringLiteral("build/app.hap"))});
        QVERIFY2(read.set, qPrintable(read.error));
        QCOMPARE(read.set->packages.size(), std::size_t(2));
        QCOMPARE(read.set->packages[0].file_name,
                 QStringLiteral("lib.hsp"));  // HSPs are sent first
        QCOMPARE(read.set->entry().file_name, QStringLiteral("app.hap"));

        QDir().mkpath(work.filePath(QStringLiteral("nothing")));
        const PackageSetRead empty = read_package_set({work.filePath(QStringLiteral("nothing"))});
        QVERIFY(!empty.set);
        QVERIFY2(empty.error.contains(QStringLiteral("中没有 HAP/HSP 安装包")),
                 qPrintable(empty.error));
    }
};

QTEST_GUILESS_MAIN(TestLocalPackages)
#include "test_local_packages.moc"
