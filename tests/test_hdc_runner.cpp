// The hdc runner, the readers of what hdc printed, quoting and the error explainer, with real
// child processes: a fake child for exact outputs and the device simulator for hdc's own behaviour.
#include "core_support.h"
#include "device/device_list.h"
#include "device/hdc_child.h"
#include "device/hdc_error.h"
#include "device/hdc_runner.h"
#include "device/hdc_stream.h"
#include "device/network_devices.h"
#include "device/shell_batch.h"
#include "device/shell_quote.h"
#include "sim_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <thread>

using namespace quillfern;
using namespace Qt::StringLiterals;

namespace {

// The build passes the fake child's path in as a macro. It stands in for hdc wherever a test must
// dictate the exact bytes and exit status.
const QString kFake = QStringLiteral(QUILLFERN_FAKE_CHILD);

}  // namespace

// Qt Test runs each private slot as a test, except that a slot named X_data runs before X and
// fills its table, after which X runs once per row. QFETCH finds a column by name and type, so a
// column and its fetch must change together. Tests share nothing but kFake: each builds its own
// runner, log, and simulator or fake command. Three layers are covered: the runner with real
// children, the parsers fed with literal text, and quoting checked against real or simulated
// shells.
class TestHdcRunner final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The backslash escapes in "out" and "err" are doubled, so they reach the fake child as plain
    // text and it turns them into bytes. That lets a row ask for a byte such as 0xFF that is not
    // valid UTF-8. "text" is what the runner must return after decoding.
    void classification_data() {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");  // the runner's last line, when it writes one
        QTest::addColumn<bool>("shell");    // run as a device-shell command; exit code -1: killed by a signal
        // A successful result keeps its final line end, whereas the failure rows below expect it
        // trimmed.
        QTest::newRow("ok") << "install bundle successfully.\\n" << "" << 0 << true << "install bundle successfully.\n" << "✅ 命令执行成功" << false;
        // Exit status 0 does not mean success: hdc can print its failure and still exit with 0, so
        // the text decides. A failure recognised that way writes no fourth log line, hence the
        // empty "line".
        QTest::newRow("need connect-key, exit 0") << "[Fail]ExecuteCommand need connect-key? please confirm a device by help info\\r\\n"
                                                   << "" << 0 << false
                                                   << "[Fail]ExecuteCommand need connect-key? please confirm a device by help info" << "" << false;
        // Without "shell", the word offline anywhere in the output counts as a lost device, even
        // inside a bundle name. The shell rows further down expect the opposite for the same kind
        // of listing.
        QTest::newRow("offline outside a device shell") << "ID: 100:\\n\\tcom.offline.reader\\n" << "" << 0 << false
                                                  << "ID: 100:\n\tcom.offline.reader" << "" << false;
        QTest::newRow("unauthorized") << "FMR0223\\tUnauthorized\\r\\n" << "" << 0 << false << "FMR0223\tUnauthorized" << "" << false;
        QTest::newRow("error text") << "error: failed to install bundle.\\ncode:9568332\\nerror: install sign info inconsistent.\\n" << ""
                                    << 0 << false << "error: failed to install bundle.\ncode:9568332\nerror: install sign info inconsistent."
                                    << "" << false;
        // With text on both streams the reason comes from standard error, and "out" is dropped
        // from the result.
        QTest::newRow("stderr preferred") << "out" << "error: from stderr\\n" << 0 << false << "error: from stderr" << "" << false;
        // Blank lines on standard error are no reason: the exit status or the crash is.
        QTest::newRow("exit 1, blank stderr") << "" << "  \\n " << 1 << false << "未知错误（退出码 1）" << "❌ 执行失败: 未知错误（退出码 1）"
                                              << false;
        // Standard output is not offered as the reason for a non-zero exit. Blank but non-empty
        // standard error gives the message with the exit code; the next row, with nothing on
        // standard error, gives it without one.
        QTest::newRow("exit 3, blank stderr, output") << "some output" << "\\n\\n" << 3 << false << "未知错误（退出码 3）"
                                                      << "❌ 执行失败: 未知错误（退出码 3）" << false;
        QTest::newRow("exit 1, empty stderr") << "some output" << "" << 1 << false << "未知错误" << "❌ 执行失败: 未知错误" << false;
        QTest::newRow("exit 2, stderr") << "" << "boom\\n" << 2 << false << "boom" << "❌ 执行失败: boom" << false;
        // Output that matches no failure marker is a success whatever it says, and CR LF becomes a
        // single LF.
        QTest::newRow("list targets any word") << "whatever\\r\\n" << "" << 0 << true << "whatever\n" << "✅ 命令执行成功" << false;
        QTest::newRow("bad utf-8 and lone cr") << "a\\xffb\\rc" << "" << 0 << true << QStringLiteral("a\uFFFDb\nc") << "✅ 命令执行成功" << false;
        // Device-shell commands: hdc's markers count only in hdc's own lines and standard error.
        QTest::newRow("shell: bundles named offline and timeout") << "ID: 100:\\n\\tcom.example.offlinemaps\\n\\tcom.timeout.app\\n" << ""
                                                               << 0 << true << "ID: 100:\n\tcom.example.offlinemaps\n\tcom.timeout.app\n"
                                                               << "✅ 命令执行成功" << true;
        // Output printed before the device was lost stays in the result, ahead of hdc's own line;
        // only the line end at the very end is trimmed.
        QTest::newRow("shell: device lost") << "partial\\n[Fail][E001005] Device not found or connected\\r\\n" << "" << 0 << false
                                            << "partial\n[Fail][E001005] Device not found or connected" << "" << true;
        QTest::newRow("shell: need connect-key") << "[Fail]ExecuteCommand need connect-key? please confirm a device by help info\\r\\n"
                                                 << "" << 0 << false
                                                 << "[Fail]ExecuteCommand need connect-key? please confirm a device by help info" << ""
                                                 << true;
        // Standard error is checked for markers in a shell run too, so "ok" on standard output
        // with exit status 0 does not save it.
        QTest::newRow("shell: offline on stderr") << "ok\\n" << "device offline\\n" << 0 << false << "device offline" << "" << true;
        QTest::newRow("shell: device error text") << "error: failed to get udid\\n" << "" << 0 << false << "error: failed to get udid"
                                                  << "" << true;
        // Killed by a signal: judged by what it printed first.
        QTest::newRow("killed after [Fail]") << "[Fail]Transfer Stop at:10/20(Bytes)\\r\\n" << "" << -1 << false
                                             << "[Fail]Transfer Stop at:10/20(Bytes)" << "" << false;
        // A crash that left a reason on standard error is reported like an ordinary failed exit.
        // Only when standard error is empty or blank, as in the next two rows, does the text
        // become "Process crashed" with the other log prefix.
        QTest::newRow("killed with stderr") << "" << "boom\\n" << -1 << false << "boom" << "❌ 执行失败: boom" << false;
        QTest::newRow("killed silently") << "some output" << "" << -1 << false << "Process crashed" << "❌ 执行异常: Process crashed"
                                         << false;
        QTest::newRow("killed, blank stderr") << "" << " \\n" << -1 << false << "Process crashed" << "❌ 执行异常: Process crashed"
                                              << false;
    }
    // Runs one row through the fake child and checks the three results a caller can see: the
    // verdict, the text and the exact log.
    void classification() {
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, exit_code);
        QFETCH(bool, success);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QFETCH(bool, shell);
        test::LogRecorder log;
        HdcRunner runner;
        runner.hdc_path = kFake;
        runner.log = log.sink();
        QStringList command{QStringLiteral("--out"), out, QStringLiteral("--err"), err};
        // A negative exit code cannot be asked of a child, so -1 in the table selects --kill,
        // which makes the child die instead of exit.
        command += exit_code < 0 ? QStringList{QStringLiteral("--kill")} : QStringList{QStringLiteral("--exit"), QString::number(exit_code)};
        // The runner picks its rules for shell output from the command's first word, so "shell"
        // has to go in front. It is added before the run because the log check below compares
        // against the same list.
        if (shell) command.prepend(QStringLiteral("shell"));  // the fake child ignores it
        const HdcResult result = runner.run(command);
        QCOMPARE(result.success, success);
        QCOMPARE(result.output, text);
        const QStringList lines = log.lines();
        QCOMPARE(lines[0], QStringLiteral("⚡ 执行: ") + command.join(u' '));
        QCOMPARE(lines[1], QStringLiteral("𝓋 HDC路径: ") + QDir::toNativeSeparators(kFake));
        QCOMPARE(lines[2], QStringLiteral("𝓋 HDC存在: True"));
        // Three lines come before the result of every run: the command, the path and whether it
        // exists. A fourth is expected only where the row names one, so an extra line fails the
        // test as surely as a missing one.
        QCOMPARE(lines.size(), line.isEmpty() ? 3 : 4);
        if (!line.isEmpty()) QCOMPARE(lines[3], line);
    }

    // The second argument of run() drops only the closing result line; the three opening lines
    // remain, hence 3.
    void no_output_line_when_asked_for_none() {
        test::LogRecorder log;
        HdcRunner runner;
        runner.hdc_path = kFake;
        runner.log = log.sink();
        QVERIFY(runner.run({QStringLiteral("--out"), QStringLiteral("x")}, false).success);
        QCOMPARE(log.lines().size(), 3);
    }

    // Two ways to have no tool: no path set at all, and a path where nothing exists. Both give the
    // same text, and neither may log even the opening lines, since no command was started.
    void a_missing_tool_is_unavailable_without_a_line() {
        test::LogRecorder log;
        HdcRunner runner;
        runner.log = log.sink();
        QCOMPARE(runner.run({QStringLiteral("list"), QStringLiteral("targets")}).output, QStringLiteral("HDC工具不可用"));
        runner.hdc_path = QStringLiteral("/nonexistent/hdc");
        QCOMPARE(runner.run({QStringLiteral("list"), QStringLiteral("targets")}).output, QStringLiteral("HDC工具不可用"));
        QVERIFY(log.lines().isEmpty());
    }

    // A run that hangs is killed at its time-out, and one the user cancels at once; only the
    // client is killed: the hdc server it started lies in its process group and serves every
    // other program's session too.
    void a_hung_run_is_ended_and_the_hdc_server_lives_on_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("time-out") << false;
        QTest::newRow("cancel") << true;
    }
    // The simulated client starts a server process, then hangs on "list". The test ends that
    // client by time-out or by cancel, checks that only the client died, then runs the same
    // command again and expects the first server to answer it.
    void a_hung_run_is_ended_and_the_hdc_server_lives_on() {
        QFETCH(bool, cancel);
        test::BundledSim device;
        device.configure(R"({"server_process": true, "server_lifetime_ms": 30000, "hang": ["list"]})");
        // Gives 0 when the file cannot be opened or holds no number, so the check for pids above 0
        // also catches a simulator that never got as far as writing them.
        auto pid_in = [&](const char* file) {
            QFile f(device.file(QStringLiteral("state/") + QLatin1String(file)));
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        };
        test::LogRecorder log;
        HdcRunner runner;
        runner.hdc_path = device.path();
        runner.log = log.sink();
        // Ended once the client hangs (it says so in hung.pid), however long it took to start.
        runner.timeout_ms = cancel ? 60000 : 3000;
        // The flag is shared between the runner and the cancelling thread; the thread captures its
        // own shared pointer, so resetting the runner's copy later leaves nothing dangling.
        runner.cancel = std::make_shared<CancelFlag>();
        std::thread canceller;
        // Waits up to 300 times 100 ms, that is 30 s, for the client to report that it hangs, then
        // 200 ms more. This stays below the 60 s time-out set for this row, so the run ends by the
        // cancel and not by the clock.
        if (cancel) canceller = std::thread([flag = runner.cancel, hung = device.file(QStringLiteral("state/hung.pid"))] {
            for (int i = 0; i < 300 && !QFileInfo::exists(hung); ++i) QThread::msleep(100);
            QThread::msleep(200);
            flag->cancel();
        });
        const HdcResult result = runner.run({QStringLiteral("list"), QStringLiteral("targets")});
        // The join has to come before the first check: a failing QCOMPARE returns from the
        // function, and destroying a std::thread that is still joinable terminates the whole
        // program.
        if (canceller.joinable()) canceller.join();
        QCOMPARE(result.output, cancel ? QStringLiteral("已取消") : QStringLiteral("命令执行超时"));
        const qint64 client = pid_in("hung.pid");
        const qint64 server = pid_in("server.pid");
        QVERIFY(client > 0 && server > 0);
        // The process may vanish a moment after run() returns, so this polls instead of checking
        // once.
        QTRY_VERIFY(test::process_gone(client));
        // Gives a kill that wrongly reached the server time to show before the server is checked;
        // without the pause a dying server could still pass as alive.
        QTest::qWait(100);
        QVERIFY(!test::process_gone(server));
        // The next run is served by the same server.
        device.configure(R"({"server_process": true, "server_lifetime_ms": 30000})");
        // In the cancel row this flag is already raised, so the second run goes without one.
        runner.cancel.reset();
        QVERIFY(runner.run({QStringLiteral("list"), QStringLiteral("targets")}).success);
        // An equal pid shows that the server survived and was used again, not that a new one was
        // started in its place.
        QCOMPARE(pid_in("server.pid"), server);
        // The simulated server has a lifetime of 30 s and would otherwise outlive the test.
        test::end_process(server);
    }

    // What a run may return is bounded: past the limit the child is ended and the run fails
    // saying so, in the log and in its result; capture() keeps the whole lines that came first.
    void an_answer_past_the_limit_is_cut_data() {
        // The limit used below is 1,048,576 bytes. 1,000 lines make 1,000,000 bytes and fit; 3,000
        // lines make 3,000,000 and do not.
        QTest::addColumn<int>("lines");  // of 1,000 bytes each; -1: printed without end
        QTest::addColumn<bool>("cut");
        QTest::newRow("within the limit") << 1000 << false;
        QTest::newRow("past the limit") << 3000 << true;
        QTest::newRow("without end") << -1 << true;
    }
    void an_answer_past_the_limit_is_cut() {
        QFETCH(int, lines);
        QFETCH(bool, cut);
        // 999 letters and the line end make exactly 1,000 bytes, which keeps the sums below
        // simple.
        const QString line(999, u'x');
        const QStringList command{QStringLiteral("--lines"), QString::number(lines), line};
        test::LogRecorder log;
        HdcRunner runner;
        runner.hdc_path = kFake;
        runner.log = log.sink();
        runner.max_output_bytes = 1 << 20;
        // The same command goes through both entry points, because they treat an overlong answer
        // differently: run() replaces the output with a message, capture() hands back what
        // arrived.
        const HdcResult result = runner.run(command);
        const HdcOutput output = runner.capture(command);
        if (!cut) {
            QVERIFY(result.success);
            // The line ends are counted too, so nothing was dropped or added on the way: 1,000
            // lines give 1,000,000 characters.
            QCOMPARE(result.output.size(), 1000 * lines);
            QVERIFY(output.finished);
            return;
        }
        QVERIFY(!result.success);
        QCOMPARE(int(result.cut), int(HdcResult::Cut::TooLong));
        QCOMPARE(result.output, QStringLiteral("输出超过 1.00 MiB 的上限，已截断"));
        // One warning from run() and one from capture(), hence 2.
        QCOMPARE(log.lines().count(QStringLiteral("⚠️ 输出超过 1.00 MiB 的上限，已截断并结束命令")), 2);
        QVERIFY(!output.finished);
        QCOMPARE(int(output.cut), int(HdcResult::Cut::TooLong));
        // Integer division leaves whole lines: 1,048,576 / 1,000 is 1,048, so 1,048,000 characters
        // remain and the 576 bytes of the line that was cut are dropped.
        QCOMPARE(output.out.size(), (1 << 20) / 1000 * 1000);
        // Compares every line kept with the original, which also catches a cut in the middle or
        // lines run together.
        QCOMPARE(output.out.split(u'\n', Qt::SkipEmptyParts), QStringList(output.out.size() / 1000, line));
    }

    // The clients that stream (a log follow) are among those the program ends on its way out
    // (a second Ctrl+C, the window's SIGTERM).
    void ending_the_running_clients_ends_a_stream_too() {
        // One simulated device writes a log line every 50 ms, and an app is started on it, so the
        // follow has a steady stream to read.
        test::SimDevices sim(nlohmann::json{{"devices", {"dev-a"}}, {"hilog_interval_ms", 50}});
        sim.put_bundle(QStringLiteral("dev-a"), QStringLiteral("com.example.lab"), 1, QStringLiteral("1.0"));
        sim.start_app(QStringLiteral("dev-a"), QStringLiteral("com.example.lab"));
        HdcRunner runner;
        runner.hdc_path = test::SimDevices::hdc();
        runner.target = QStringLiteral("dev-a");
        // Both values are shared between this thread and the follower, hence atomic. They are
        // declared before the thread so that they outlive it.
        std::atomic<bool> give_up{false};
        std::atomic<int> lines{0};
        // stream_hdc() blocks until the stream ends, so it gets a thread of its own. The first
        // callback counts line ends as chunks arrive; the second is the caller's way to ask for a
        // stop.
        std::thread follow([&] {
            stream_hdc(runner, {QStringLiteral("shell"), QStringLiteral("exec hilog")},
                       [&](const QByteArray& chunk) { lines += int(chunk.count('\n')); }, [&] { return give_up.load(); });
        });
        // The checks below return early when they fail, and the thread must be joined on that path
        // too. The stop is requested before the join, otherwise the join could wait for a stream
        // that does not end.
        const auto join = qScopeGuard([&] {
            give_up = true;
            follow.join();
        });
        // Waits until lines have arrived and the device counts one reader. Killing earlier might
        // find no client running and prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(lines > 0 && sim.live_readers().size() == 1, 20000);
        kill_running_clients();
        // give_up is still false here, so the reader can only have gone because its client was
        // ended, not because the follower was asked to stop.
        QTRY_VERIFY_WITH_TIMEOUT(sim.live_readers().isEmpty(), 5000);
    }

    // The fake child writes the arguments it received to a file, and the test compares them with
    // those it sent. The path holds a blank, double quotes and letters outside ASCII, the things
    // most easily lost when a command line is put together and split again.
    void arguments_arrive_intact() {
        QTemporaryDir dir;
        const QString args_file = dir.filePath(QStringLiteral("args"));
        HdcRunner runner;
        runner.hdc_path = kFake;
        // hdc reads its arguments in the system's ANSI code page (README: a folder name outside it
        // cannot reach hdc): letters of that page, blanks and quotes arrive as they were.
        QString folder = QStringLiteral("下载 目录");
#ifdef Q_OS_WIN
        // Code page 936 is the one for Simplified Chinese. Under any other page the Chinese folder
        // name may not be representable, so a name with accented Latin letters takes its place.
        if (GetACP() != 936) folder = QStringLiteral("Téléchargements récents");
#endif
        const QString spaced = QStringLiteral("/tmp/%1/app \"1\"/a.hap").arg(folder);
        QVERIFY(runner.run({QStringLiteral("--args-file"), args_file, QStringLiteral("file"), QStringLiteral("send"), spaced,
                            QStringLiteral("data/local/tmp/1"), QString()})
                    .success);
        QFile f(args_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The arguments are separated by the control character 0x1F, which none of them contains,
        // so blanks and quotes cannot be mistaken for separators.
        const QStringList received = QString::fromUtf8(f.readAll()).split(QChar(0x1f));
        // Positions 0 and 1 hold --args-file and its value; the four words of the command follow
        // at 2 to 5, and the empty argument has position 6.
        QCOMPARE(received.mid(2, 4), (QStringList{QStringLiteral("file"), QStringLiteral("send"), spaced, QStringLiteral("data/local/tmp/1")}));
        QCOMPARE(received.value(6), QString());  // the empty argument too
    }

    // Real listings: `list targets -v` with USB and TCP devices, devices that cannot be used, the
    // plain form of older clients, and hdc's own lines, which name no device.
    void device_listings_data() {
        // "devices" is everything a listing should show and "usable" the keys that commands may be
        // sent to. The second is a subset of the first, so a device can be listed and still
        // refused.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("devices");  // key|connection|state
        QTest::addColumn<QStringList>("usable");
        QTest::newRow("USB") << "FMR0223C13000649\t\tUSB\tConnected\tlocalhost\thdc\n"
                             << QStringList{"FMR0223C13000649|USB|Connected"} << QStringList{"FMR0223C13000649"};
        QTest::newRow("two TCP") << "127.0.0.1:18711\t\tTCP\tConnected\tlocalhost\thdc\n127.0.0.1:18712\t\tTCP\tConnected\tlocalhost\thdc\n"
                                 << QStringList{"127.0.0.1:18711|TCP|Connected", "127.0.0.1:18712|TCP|Connected"}
                                 << QStringList{"127.0.0.1:18711", "127.0.0.1:18712"};
        // One device being offline must not hide it, nor affect the usable one listed after it.
        QTest::newRow("offline stays listed") << "127.0.0.1:18711\t\tTCP\tOffline\tlocalhost\thdc\nFMR1\t\tUSB\tConnected\tlocalhost\thdc\n"
                                              << QStringList{"127.0.0.1:18711|TCP|Offline", "FMR1|USB|Connected"} << QStringList{"FMR1"};
        QTest::newRow("unauthorized, verbose") << "FMR0223\t\tUSB\tUnauthorized\tlocalhost\thdc\n"
                                               << QStringList{"FMR0223|USB|Unauthorized"} << QStringList();
        // The plain form has no connection column, so that field stays empty. The word after the
        // key is taken as the state; a key standing alone, as in the next row, counts as
        // Connected.
        QTest::newRow("unauthorized, plain") << "FMR0223\tUnauthorized\n" << QStringList{"FMR0223||Unauthorized"} << QStringList();
        QTest::newRow("plain keys") << "FMR0223C13000649\nFMR0223C13000650\n"
                                    << QStringList{"FMR0223C13000649||Connected", "FMR0223C13000650||Connected"}
                                    << QStringList{"FMR0223C13000649", "FMR0223C13000650"};
        // hdc joins its options with blanks and splits them again: such keys are shown, never used.
        QTest::newRow("a key with a blank") << "lab device 7\t\tUSB\tConnected\tlocalhost\thdc\n" << QStringList{"lab device 7|USB|Connected"}
                                            << QStringList();
        // Passed to hdc as a device key, "-t" would be read as an option, so the key is shown but
        // not usable.
        QTest::newRow("a key that reads as an option") << "-t\t\tUSB\tConnected\tlocalhost\thdc\n" << QStringList{"-t|USB|Connected"}
                                                       << QStringList();
        // The literal is split after \x01 on purpose: a hex escape takes in every hex digit that
        // follows, so "\x010223" would not be the byte 1 followed by 0223.
        QTest::newRow("a key with a control character") << "FMR\x01" "0223\nFMR0224\n" << QStringList{"FMR\x01" "0223||Connected", "FMR0224||Connected"}
                                                        << QStringList{"FMR0224"};
        QTest::newRow("a key that reads as another server's device") << "x@10.0.0.9:8710\nlab@7\n"
                                                                     << QStringList{"x@10.0.0.9:8710||Connected", "lab@7||Connected"} << QStringList{"lab@7"};
        // The blank is part of the key and must not be trimmed: "FMR0223" would be a different key
        // from the one hdc listed.
        QTest::newRow("a key with a blank at its end") << "FMR0223 \n" << QStringList{"FMR0223 ||Connected"} << QStringList();
        // A leading bracket does not make a line one of hdc's own: this is a device, while "[F]",
        // "[Empty]" and "[Fail]" in the rows below are not.
        QTest::newRow("an IPv6 device") << "[::1]:5555\t\tTCP\tConnected\tvm\thdc\n" << QStringList{"[::1]:5555|TCP|Connected"}
                                        << QStringList{"[::1]:5555"};
        QTest::newRow("the client's log line") << "[F][2024-05-01 10:00:00.000] SendWithCmd hChannel nullptr channelId:3\n" << QStringList()
                                               << QStringList();
        // The real client's bytes: its "\thdc" lands after the CR of "[Empty]".
        QTest::newRow("none, verbose") << "[Empty]\r\thdc\n" << QStringList() << QStringList();
        QTest::newRow("none, plain") << "[Empty]\r\n" << QStringList() << QStringList();
        QTest::newRow("a TCP device") << "127.0.0.1:19711\t\tTCP\tConnected\tvm\thdc\n" << QStringList{"127.0.0.1:19711|TCP|Connected"}
                                      << QStringList{"127.0.0.1:19711"};
        // The address is listed although nothing was reached there; its state Offline is what
        // keeps it from being used.
        QTest::newRow("an address tconn did not reach") << "127.0.0.1:19799\t\tTCP\tOffline\tunknown...\thdc\n"
                                                        << QStringList{"127.0.0.1:19799|TCP|Offline"} << QStringList();
        // The Windows client's bytes under Wine: CR LF, and in the verbose form the serial ports,
        // which are no devices.
        QTest::newRow("Windows, verbose") << "127.0.0.1:19931\t\tTCP\tConnected\tvm\thdc\r\nCOM1\t\tUART\tReady\tunknown...\thdc\r\n"
                                          << QStringList{"127.0.0.1:19931|TCP|Connected"} << QStringList{"127.0.0.1:19931"};
        QTest::newRow("Windows, only a serial port") << "COM1\t\tUART\tReady\tunknown...\thdc\r\n" << QStringList() << QStringList();
        QTest::newRow("Windows, plain") << "127.0.0.1:19931\r\n" << QStringList{"127.0.0.1:19931||Connected"} << QStringList{"127.0.0.1:19931"};
        QTest::newRow("hdc's own failure") << "[Fail]ExecuteCommand need connect-key? please confirm a device by help info\n" << QStringList()
                                           << QStringList();
    }
    // Each listing goes through decode_output() before it is parsed, so the CR LF rows test the
    // two steps together. The order of the devices is compared as well.
    void device_listings() {
        QFETCH(QString, output);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, usable);
        QStringList parsed;
        QStringList parsed_usable;
        for (const DeviceInfo& d : parse_device_list(decode_output(output.toUtf8()))) {
            parsed.append(d.key + u'|' + d.connection + u'|' + d.state);
            if (d.usable()) parsed_usable.append(d.key);
        }
        QCOMPARE(parsed, devices);
        QCOMPARE(parsed_usable, usable);
    }

    // Ids as a person writes them: split at the last "@" only where an hdc server's address
    // follows; what every listed device's id reads back as; the forms a remembered network
    // device may take.
    void device_ids_data() {
        // "key" and "server" are the two halves expected from from_id(), with an empty server when
        // the id names none. "network" says whether the key itself has the form of a network
        // address.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("network");
        QTest::newRow("a serial") << "FMR0223C13000649" << "FMR0223C13000649" << "" << false;
        QTest::newRow("a network device") << "192.168.1.30:5555" << "192.168.1.30:5555" << "" << true;
        QTest::newRow("on another server") << "10.0.0.7:5555@lab-b:8710" << "10.0.0.7:5555" << "lab-b:8710" << true;
        QTest::newRow("a USB serial with @") << "lab@7" << "lab@7" << "" << false;
        // Splitting at the first "@" would give the key "lab" and the server "7@lab-b:8710".
        // Splitting at the last gives "lab@7" on "lab-b:8710". The row is not a network device,
        // because that depends on the key and not on the server.
        QTest::newRow("a USB serial with @, on another server") << "lab@7@lab-b:8710" << "lab@7" << "lab-b:8710" << false;
        // What follows "@" is no server address here or in the next row, so the whole text stays
        // the key and nothing is cut off.
        QTest::newRow("nothing after @") << "h:1@" << "h:1@" << "" << false;
        QTest::newRow("an option after @") << "h:1@-s:8710" << "h:1@-s:8710" << "" << false;
        QTest::newRow("IPv6") << "[::1]:5555@[fe80::2]:8710" << "[::1]:5555" << "[fe80::2]:8710" << true;
    }
    void device_ids() {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(QString, server);
        QFETCH(bool, network);
        const DeviceRef ref = DeviceRef::from_id(id);
        QCOMPARE(ref.key, key);
        QCOMPARE(ref.server, server);
        // Joining key and server again must give the id unchanged, so an id can be stored and read
        // back without turning into another device.
        QCOMPARE(ref.id(), id);
        QCOMPARE(parse_network_device_id(id).has_value(), network);
    }

    // What `tconn` answered: the real client's words; a failure beside a success is a failure.
    void connect_answers_data() {
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("outcome");
        using O = ConnectResult::Outcome;
        QTest::newRow("connected") << "Connect OK\r\n" << int(O::Connected);
        QTest::newRow("again") << "[Info]Target is connected, repeat operation\r\n" << int(O::AlreadyConnected);
        QTest::newRow("nothing listening") << "[Fail]Connect failed\r\n" << int(O::NoAnswer);
        QTest::newRow("no port") << "[Fail]CreateConnect failed\r\n" << int(O::Failed);
        // This row and the next put the success on either side of the failure, so neither the
        // first line nor the last may decide. The kind of failure still counts: "Connect failed"
        // is NoAnswer, "CreateConnect failed" is Failed.
        QTest::newRow("a failure, then OK") << "[Fail]Connect failed\r\nConnect OK\r\n" << int(O::NoAnswer);
        QTest::newRow("OK, then another failure") << "Connect OK\r\n[Fail]CreateConnect failed\r\n" << int(O::Failed);
    }
    // No child process is needed: the output is built by hand as that of a run that finished, and
    // only the reader of the answer is under test.
    void connect_answers() {
        QFETCH(QString, out);
        QFETCH(int, outcome);
        HdcOutput output;
        output.finished = true;
        output.out = decode_output(out.toUtf8());
        QCOMPARE(int(read_connect_answer(output).outcome), outcome);
    }

    // An address is a host and a port, both required. The rejected rows cover a missing half, a
    // port outside 1 to 65535, and text that hdc or a shell could take for something else.
    void hdc_server_addresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a host that reads as an option") << "-lab:8710" << false;
        QTest::newRow("ipv4") << "192.168.1.20:8710" << true;
        QTest::newRow("host name") << "lab-pc.example.com:8710" << true;
        QTest::newRow("ipv6") << "[fe80::1]:8710" << true;
        QTest::newRow("no port") << "192.168.1.20" << false;
        QTest::newRow("no host") << ":8710" << false;
        QTest::newRow("port 0") << "lab:0" << false;
        QTest::newRow("port too big") << "lab:65536" << false;
        QTest::newRow("port not a number") << "lab:87a" << false;
        QTest::newRow("blank") << "lab pc:8710" << false;
        QTest::newRow("url") << "http://lab:8710" << false;
        // Without brackets the last colon could belong to the address as well as start the port,
        // so an IPv6 host is accepted only in brackets.
        QTest::newRow("bare ipv6") << "fe80::1:8710" << false;
        // Digits of other scripts are digits to Qt, not to hdc.
        QTest::newRow("arabic-indic digit in brackets") << QStringLiteral("[\u0661]:8710") << false;
        QTest::newRow("fullwidth digits in brackets") << QStringLiteral("[\uFF10\uFF11]:8710") << false;
        QTest::newRow("fullwidth port") << QStringLiteral("lab:\uFF18\uFF17\uFF11\uFF10") << false;
    }
    void hdc_server_addresses() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(is_hdc_server_address(address), valid);
    }

    // "quoted" is the exact text expected. A word of harmless characters stays as it is; others
    // are put in single quotes, inside which a POSIX shell expands nothing.
    void quoting_matches_the_shell_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "com.example.app_1" << "com.example.app_1";
        // An empty value needs the quotes most: left bare it would disappear from the command line
        // and shift the words after it.
        QTest::newRow("empty") << "" << "''";
        QTest::newRow("blank") << "a b" << "'a b'";
        // A single quote cannot stand inside single quotes, so the word is closed, an escaped
        // quote added and the word opened again. Without the C++ escapes the result reads
        // 'it'\''s', which a shell joins to it's.
        QTest::newRow("single quote") << "it's" << "'it'\\''s'";
        QTest::newRow("substitution") << "x $(touch /tmp/pwned) y" << "'x $(touch /tmp/pwned) y'";
        QTest::newRow("backquotes") << "`id`" << "'`id`'";
        QTest::newRow("double quotes") << "a\"b\"" << "'a\"b\"'";
        QTest::newRow("newline") << "a\nrm -rf /" << "'a\nrm -rf /'";
        QTest::newRow("semicolon") << "a; reboot" << "'a; reboot'";
        QTest::newRow("chinese") << "应用" << "'应用'";
    }
    // Checks the quoting in up to three ways: against the expected text, by letting a real shell
    // read it, and by sending it through the simulated device.
    void quoting_matches_the_shell() {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(shell_quote(value), quoted);
#ifndef Q_OS_WIN  // no /bin/sh there; the device's shell below reads it all the same
        // /bin/sh itself reads the quoted word back as the value.
        QProcess sh;
        // printf with '%s' adds no line end, so what the shell prints can be compared with the
        // value character for character, including values that contain a line end.
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + quoted});
        QVERIFY(sh.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), value);
#endif
        // So does the device behind hdc, as one word, with nothing injected.
        test::BundledSim device;
        HdcRunner runner;
        runner.hdc_path = device.path();
        // device_shell() gets the value already quoted, as the fourth word; the quoting is the
        // caller's task and not done again there.
        runner.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-n"), quoted}));
        const nlohmann::json record = device.last_record();
        QVERIFY(!record.contains("injected"));
        // Word 3 must be the bare value, the quotes gone again. The count in the next check shows
        // that a blank or semicolon in the value did not split it into further words.
        QCOMPARE(QString::fromStdString(record["words"][3].get<std::string>()), value);
        QCOMPARE(record["words"].size(), 4u);
    }

    // Commands that share a round trip: what each printed is told apart, also a part that
    // printed no line end. A run that stopped early leaves the part in progress unended (a device
    // lost half-way, hdc's own failure, a time-out) and the parts after it unrun.
    void a_shared_round_trip_is_told_apart_data() {
        // "parts" lists only the parts that were reached, so it can be shorter than the number of
        // commands sent. "ended" tells whether every one of them finished.
        QTest::addColumn<QString>("out");  // what the whole run printed; empty with finished false: cut by the time-out
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<bool>("ended");
        // This text must be the same as the marker batch_command() prints after each part; the
        // test that runs every part shows where it falls.
        const QString m = QStringLiteral("quillfern:part-end\n");
        // Three parts were asked for. The one marker closes "a", the rest is the unfinished second
        // part, and the third does not appear: two parts, not ended.
        QTest::newRow("lost in the second part") << u"a\n"_s + m + u"half of b"_s << true << QStringList{u"a\n"_s, u"half of b"_s} << false;
        // Two markers close "a" and "b". What comes after the second marker is the third part,
        // begun but empty, so three parts are listed and the batch still has not ended.
        QTest::newRow("lost before the third") << u"a\n"_s + m + u"b\n"_s + m << true << QStringList{u"a\n"_s, u"b\n"_s, QString()} << false;
        QTest::newRow("hdc's own failure") << u"[Fail][E001005] Device not found or connected\n"_s << true
                                           << QStringList{u"[Fail][E001005] Device not found or connected\n"_s} << false;
        // With no output at all there is still one part, so the failure has somewhere to go and
        // callers can read the last part without checking for an empty list.
        QTest::newRow("time-out") << QString() << false << QStringList{QString()} << false;
    }
    void a_shared_round_trip_is_told_apart() {
        QFETCH(QString, out);
        QFETCH(bool, finished);
        QFETCH(QStringList, parts);
        QFETCH(bool, ended);
        HdcOutput whole;
        whole.finished = finished;
        whole.out = out;
        whole.failure = finished ? QString() : QStringLiteral("命令执行超时");
        // The 3 is the number of commands sent. Without it a run that stopped after its second
        // marker could not be told from a complete run of two.
        const BatchAnswers answers = split_batch(whole, 3);
        QStringList texts;
        for (const HdcOutput& part : answers.parts) texts.append(part.out);
        QCOMPARE(texts, parts);
        QCOMPARE(answers.ended, ended);
        // The last part listed carries the outcome of the whole run, here both the finished flag
        // and the failure text.
        QCOMPARE(answers.parts.back().finished, finished);
        QCOMPARE(answers.parts.back().failure, whole.failure);
    }
    // Builds a batch, lets a real shell run it and splits the result again, so that the script and
    // the reader are tested against each other. The three parts are chosen for their endings: no
    // line end, several lines, and no output.
    void a_shared_round_trip_runs_every_part() {
        const QStringList command = batch_command({QStringLiteral("printf 'no line end'"), QStringLiteral("echo two; echo lines"), QStringLiteral("true")});
        // The two elements are the device-shell word and one script that holds all the parts; the
        // script alone is what /bin/sh is given below.
        QCOMPARE(command.size(), 2);
        HdcOutput whole;
        whole.finished = true;
#ifndef Q_OS_WIN
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command[1]});
        QVERIFY(sh.waitForFinished(10000));
        whole.out = decode_output(sh.readAllStandardOutput());
#else
        // Written out by hand as a shell would print it. The first marker follows "no line end" on
        // the same line, so the reader has to find it in mid-line as well.
        whole.out = QStringLiteral("no line endquillfern:part-end\ntwo\nlines\nquillfern:part-end\nquillfern:part-end\n");
#endif
        whole.err = QStringLiteral("client's last words\n");
        const BatchAnswers answers = split_batch(whole, 3);
        QVERIFY(answers.ended);
        QCOMPARE(answers.parts.size(), size_t(3));
        // No line end is added to a part that printed none, while the next part keeps the one it
        // printed.
        QCOMPARE(answers.parts[0].out, QStringLiteral("no line end"));
        QCOMPARE(answers.parts[1].out, QStringLiteral("two\nlines\n"));
        QCOMPARE(answers.parts[2].out, QString());
        // What the client said on its own goes with the last part.
        QVERIFY(answers.parts[0].err.isEmpty());
        QCOMPARE(answers.parts[2].err, whole.err);
    }

    // What the simulated device's shell does not run is recorded as injected, so that a word the
    // program failed to quote shows.
    void what_would_have_been_injected_is_recorded_data() {
        // Each row is a command whose last word contains something a shell would expand. They show
        // that the simulator notices, which the quoting test relies on when it finds nothing
        // recorded.
        QTest::addColumn<QStringList>("command");
        // The old form, each word its own argument: hdc wraps the blank one in double quotes.
        QTest::newRow("separate arguments") << QStringList{QStringLiteral("shell"), QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-n"),
                                                           shell_quote(QStringLiteral("x $(id)"))};
        // The shell runs a follow's `$(pidof …)` and its loop's `$p`, nothing else of the kind.
        QTest::newRow("another substitution") << device_shell({QStringLiteral("pidof"), QStringLiteral("$(id)")});
        QTest::newRow("a variable no loop sets") << device_shell({QStringLiteral("echo"), QStringLiteral("$HOME")});
        // A pidof substitution is accepted only when it stands as a word of its own; with a letter
        // in front of it, it counts as injected.
        QTest::newRow("a substitution inside a word") << device_shell({QStringLiteral("echo"), QStringLiteral("a$(pidof x)")});
    }
    void what_would_have_been_injected_is_recorded() {
        QFETCH(QStringList, command);
        test::BundledSim device;
        HdcRunner runner;
        runner.hdc_path = device.path();
        const HdcResult result = runner.run(command);
        QVERIFY(!result.success);
        // A missing entry reads as false, so the test fails if the simulator recorded nothing.
        QVERIFY(device.last_record().value("injected", false));
    }


    // The rows also fix the order of the rules where more than one could match a text. The
    // ellipsis at the end of an expected text marks a prefix and is not itself compared.
    void explanations_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");  // a prefix, when it ends with "…"
        const QString generic = QStringLiteral("HDC 执行失败，请确认设备连接与授权后重试。");
        QTest::newRow("absent") << QString() << generic;
        QTest::newRow("blank") << "  \n " << generic;
        // The missing connect-key is recognised before the general rule that strips "[Fail]" and
        // repeats the rest, so the user gets advice instead of hdc's words.
        QTest::newRow("need connect-key and no device") << "[Fail]ExecuteCommand need connect-key? no device"
                                                        << QStringLiteral("未检测到已授权的设备连接。…");
        QTest::newRow("no targets") << "No targets found" << QStringLiteral("未检测到设备连接。…");
        // Nothing is left once "[Fail]" is taken off, so the general advice is used, as for an
        // empty text.
        QTest::newRow("fail alone") << "[Fail]" << generic;
        QTest::newRow("FAIL words") << "[FAIL] Transfer Stop" << QStringLiteral("HDC 执行失败：Transfer Stop");
        // Here "[Fail]" wins over the signature rule: the same words without it get the long
        // signature explanation, as a later row shows.
        QTest::newRow("fail before signature") << "[Fail]install sign info inconsistent" << QStringLiteral("HDC 执行失败：install sign info inconsistent");
        // Only the spellings "[Fail]" and "[FAIL]" are taken off; any other stays in the message.
        QTest::newRow("mixed case fail stays") << "[fAIL]x" << QStringLiteral("HDC 执行失败：[fAIL]x");
        QTest::newRow("missing bundle") << "error: failed to uninstall bundle.\ncode:9568386\nerror: uninstall missing installed bundle."
                                        << QStringLiteral("卸载失败：设备上未安装该应用。…");
        // Without the code or the line about a missing bundle the cause is unknown, so the text
        // comes back as it was, only trimmed at both ends.
        QTest::newRow("uninstall failed only") << "  Error: Failed To Uninstall Bundle.  " << "Error: Failed To Uninstall Bundle.";
        QTest::newRow("not installed") << "bundle is not installed" << QStringLiteral("操作失败：设备上未安装该应用。…");
        QTest::newRow("signature") << "error: install sign info inconsistent." << QStringLiteral("安装失败：签名不一致。…");
        // The runner's own messages are already meant for the user and pass through without a
        // prefix.
        QTest::newRow("timeout text") << QStringLiteral("命令执行超时") << QStringLiteral("命令执行超时");
        QTest::newRow("unavailable") << QStringLiteral("HDC工具不可用") << QStringLiteral("HDC工具不可用");
    }
    void explanations() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        const QString explained = format_hdc_error(raw);
        // chopped(1) takes the ellipsis off before the comparison. Such rows check only how the
        // explanation begins and print the full text when it differs.
        if (expected.endsWith(u'…')) {
            QVERIFY2(explained.startsWith(expected.chopped(1)), qPrintable(explained));
        } else {
            QCOMPARE(explained, expected);
        }
    }

    // The table checks only the start of the long explanations. This one pins down a line in the
    // middle, with its indent and line ends, and the closing words. It also shows that "connect
    // key" without the hyphen is recognised.
    void the_signature_explanation_is_exact() {
        const QString text = format_hdc_error(QStringLiteral("install sign info inconsistent"));
        QVERIFY(text.contains(QStringLiteral("\n   - 说明安装包签名确实不一致（HAP/HSP 不同证书或不是同一次构建）\n")));
        QVERIFY(text.endsWith(QStringLiteral("可以进一步判断是哪一种冲突。")));
        QVERIFY(format_hdc_error(QStringLiteral("need connect key")).endsWith(QStringLiteral("点击“刷新”后重试")));
    }

};

// Creates a QCoreApplication without a GUI, which is enough for processes and the waits that run
// an event loop. The include after it is needed because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestHdcRunner)
#include "test_hdc_runner.moc"
