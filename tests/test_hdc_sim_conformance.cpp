// The device simulator held to the real tool: what it prints for every call recorded on the device
// lab (tools/hdc-conformance), and the files it keeps on the simulated device.
#include "conformance.h"
#include "core_support.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace quillfern;

// Compares the simulator with the real hdc in two ways. First the whole conformance table is run
// on the simulator while the rows are being built, and the test itself just compares each recorded
// result with the simulated one. Then short series of calls run on a fresh simulator per row, and
// the last output and the simulated device's folder are inspected. Declaring Result as a metatype
// lets it travel in a table column; that has to happen at global scope, before the first use.
Q_DECLARE_METATYPE(quillfern::conformance::Result)

class TestHdcSimConformance final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The simulator stands in for the real tool: every row of the conformance table, run on the
    // simulator, prints what the real client printed on the device lab (tools/hdc-conformance).
    void the_simulator_answers_as_the_real_tool_does_data() {
        QTest::addColumn<conformance::Result>("real");
        QTest::addColumn<conformance::Result>("simulated");
        QTest::addColumn<QString>("known_difference");
        QFile recorded(test::source_path(QStringLiteral("tools/hdc-conformance/real-hdc-3.2.0f.json")));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const std::vector<conformance::Result> real = conformance::from_json(recorded.readAll());
        // Rows are paired by index across the recording, the table and the simulated results, so a
        // table that has grown without a new recording must stop here.
        QVERIFY(real.size() == conformance::table().size());
        QTemporaryDir dir;
        QString error;
        QVERIFY2(conformance::write_local_packages(dir.filePath(QStringLiteral("local")), &error, 256 * 1024), qPrintable(error));
        conformance::SimWorld world(test::tool_path(QStringLiteral("hdc-sim")), dir.filePath(QStringLiteral("state")), 300);
        // All calls are made here, before the first row is compared. The rows carry copies of the
        // results, so nothing depends on `dir`, which is deleted when this function returns.
        std::vector<conformance::Result> simulated = conformance::run_table(world, dir.filePath(QStringLiteral("local")));
#ifdef Q_OS_WIN
        conformance::to_linux_line_ends(simulated);  // the simulator speaks as the Windows client there
#endif
        for (size_t i = 0; i < real.size(); ++i) {
            QTest::newRow(qPrintable(real[i].name)) << real[i] << simulated.at(i) << conformance::table().at(i).known_difference;
        }
    }
    void the_simulator_answers_as_the_real_tool_does() {
        QFETCH(conformance::Result, real);
        QFETCH(conformance::Result, simulated);
        QFETCH(QString, known_difference);
        // Checked before the skip below, so that even a row with a known difference reveals a
        // recording and a table that have fallen out of step.
        QCOMPARE(simulated.name, real.name);
        if (!known_difference.isEmpty()) QSKIP(qPrintable(known_difference));
        // The recorded result decides through matches() whether the simulated output fits. The
        // four texts go into one arg() call, which fills the places in a single pass: a "%1"
        // inside the printed text is then not taken for a place.
        QVERIFY2(real.matches(simulated.printed), qPrintable(QStringLiteral("simulated \"%1\" / \"%2\", real \"%3\" / \"%4\"")
                                                                .arg(conformance::visible(simulated.printed.out), conformance::visible(simulated.printed.err),
                                                                     conformance::visible(real.printed.out), conformance::visible(real.printed.err))));
        QCOMPARE(simulated.printed.exit_code, real.printed.exit_code);
    }

    // What the simulated device keeps after a call: files and folders as the real device keeps them.
    void the_simulated_device_keeps_files_as_the_real_one_does_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("folders");  // on the device before the calls
        QTest::addColumn<QList<QStringList>>("calls");  // {local} is a 6-byte local file a.hsp
        QTest::addColumn<QString>("out");  // the last call's standard output, a regular expression
        QTest::addColumn<QString>("device_path");
        QTest::addColumn<QString>("holds");  // what is there afterwards: "file:N", "dir", "none"
        // Time and rate differ from run to run and are matched as digits. The size is fixed at the
        // 6 bytes of the local file.
        const QString finish = QStringLiteral("FileTransfer finish, Size:6, File count = 1, time:\\d+ms rate:\\d+kB/s\r\n");
        const QStringList send{QStringLiteral("file"), QStringLiteral("send"), QStringLiteral("{local}")};
        // The same call is made twice: the first creates a file named 7, and the second must
        // replace it, since the file still has 6 bytes and not 12.
        QTest::newRow("send into a missing folder writes a file of its name")
            << QByteArray("{}") << QStringList() << QList<QStringList>{send + QStringList{"data/local/tmp/7"}, send + QStringList{"data/local/tmp/7"}}
            << finish << "data/local/tmp/7" << "file:6";
        // The slash says that 7 is a folder. As it is missing, the file's own name is appended to
        // the path, opening fails, and no folder is created along the way.
        QTest::newRow("send into a missing folder with a slash")
            << QByteArray("{}") << QStringList() << QList<QStringList>{send + QStringList{"data/local/tmp/7/"}}
            << "\\[Fail\\]Error opening file: no such file or directory, path:data/local/tmp/7/a\\.hsp\r\n" << "data/local/tmp/7" << "none";
        QTest::newRow("send into an existing folder") << QByteArray("{}") << QStringList{"/data/local/tmp/7"}
                                                     << QList<QStringList>{send + QStringList{"data/local/tmp/7"}} << finish
                                                     << "data/local/tmp/7/a.hsp" << "file:6";
        // Half of the 6 bytes stay on the device, so a file being there does not prove that the
        // transfer was complete. The client prints just its log line and still exits with 0.
        QTest::newRow("the device is lost half-way")
            << QByteArray("{\"drop_during_send\": 1}") << QStringList{"data/local/tmp/7"} << QList<QStringList>{send + QStringList{"data/local/tmp/7"}}
            << "\\[F\\]\\[[^]]+\\] SendWithCmd hChannel nullptr channelId:\\d+\n" << "data/local/tmp/7/a.hsp" << "file:3";
        // The device is lost during mkdir, so the folder must not exist afterwards. The expected
        // output belongs to the second call, which names the device and is refused.
        QTest::newRow("and refuses commands") << QByteArray("{\"drop_during\": {\"mkdir\": 1}}") << QStringList()
                                              << QList<QStringList>{{"shell", "mkdir -p data/local/tmp/8"}, {"-t", "FMR0223C13000649", "shell", "ls"}}
                                              << "\\[Fail\\]\\[E001005\\] Device not found or connected\r\n" << "data/local/tmp/8" << "none";
        QTest::newRow("a fresh device has data/local/tmp") << QByteArray("{}") << QStringList()
                                                          << QList<QStringList>{{"shell", "[ -d /data/local/tmp ] && echo yes"}} << "yes\n"
                                                          << "data/local/tmp" << "dir";
    }
    // Sets up the device's folders and a local file, runs the calls in order, then checks the last
    // output and what lies at device_path.
    void the_simulated_device_keeps_files_as_the_real_one_does() {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, folders);
        QFETCH(QList<QStringList>, calls);
        QFETCH(QString, out);
        QFETCH(QString, device_path);
        QFETCH(QString, holds);
        test::BundledSim device;
        device.configure(config);
        const QString files = test::sim_device_folder(device.file(QStringLiteral("state"))) + QStringLiteral("/files/");
        // The folders are made directly on disk, without a call to hdc, so no output or state of
        // the simulator comes from the preparation.
        for (const QString& folder : folders) QVERIFY(QDir().mkpath(files + folder));
        const QString local = device.file(QStringLiteral("a.hsp"));
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abcdef");
        // Closing writes out the buffered bytes. Without it the simulator, a separate process,
        // could find an empty file.
        file.close();
        QByteArray printed;
        // `call` is a copy, so filling in {local} leaves the fetched row alone. `printed` is
        // overwritten on each round and ends up holding the last call's output.
        for (QStringList call : calls) {
            call.replaceInStrings(QStringLiteral("{local}"), local);
            QProcess hdc;
            hdc.start(device.path(), call);
            QVERIFY(hdc.waitForFinished(10000));
            // Holds for the refused calls too: their failure shows in the text and not in the exit
            // status.
            QCOMPARE(hdc.exitCode(), 0);
            printed = hdc.readAllStandardOutput();
#ifdef Q_OS_WIN
            // Text mode turns the "\r\n" of an answer into "\r\r\n", and this brings it back to
            // the "\r\n" the patterns expect.
            printed.replace("\r\n", "\n");  // the Windows client's text-mode output, read as the Linux client's
#endif
        }
        // The anchored pattern has to cover the whole output, so an additional line before or
        // after the expected one fails the row.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(out)).match(QString::fromUtf8(printed)).hasMatch(), printed.constData());
        if (device_path.isEmpty()) return;
        const QFileInfo there(files + device_path);
        if (holds == u"dir") QVERIFY(there.isDir());
        else if (holds == u"none") QVERIFY(!there.exists());
        else QCOMPARE(QStringLiteral("file:%1").arg(there.isFile() ? there.size() : -1), holds);
    }

};

QTEST_GUILESS_MAIN(TestHdcSimConformance)
#include "test_hdc_sim_conformance.moc"
