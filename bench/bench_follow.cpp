// `logs --follow` (plain and --json) against the bare `hdc shell "exec hilog -P PID"` it runs,
// on a simulated device whose buffer holds a burst of 500,000 lines of the app's: how fast the
// lines come out and the processor time per line (from the program's start to the last line,
// and the stream alone from its first line), medians of alternating rounds. The
// simulated client does the device's work too (it reads and filters the buffer), so it costs far
// more than the real client, and the comparison with it is lenient; quillfern's own share is
// given apart, against twice what the real client costs per line here on the device lab (so that
// with its client the follow would cost at most 3x).
// QUILLFERN_BENCH_FOLLOW_LINES and QUILLFERN_BENCH_FOLLOW_ROUNDS change the burst and the rounds.
//
// On the device lab with the real client: QUILLFERN_BENCH_HDC (the client to run, for example the
// lab's world/hdc), QUILLFERN_BENCH_DEVICE (its key), QUILLFERN_BENCH_DEVICE_BUFFER (the device's
// log buffer as the host sees it, which the burst replaces), QUILLFERN_BENCH_PID and
// QUILLFERN_BENCH_BUNDLE (the running app's). The real client's own cost per line is then what
// quillfern's share is held to.
#include "bench_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <nlohmann/json.hpp>

#include <csignal>
#include <map>
#include <tuple>
#include <unistd.h>

using namespace quillfern;
using json = nlohmann::json;

namespace {

const QString kSimDevice = QStringLiteral("BENCH-FOLLOW");
const QString kSimBundle = QStringLiteral("com.bench.follow");
constexpr qint32 kSimPid = 23456;
// The real client's processor time per line, start-up included, for this burst on the device lab
// (hdc 3.2.0f, `hdc shell "exec hilog -P PID"`, measured by this program in its lab mode: 0.06,
// where the clock ticks of /proc said 0.04).
constexpr double kRealClientUsPerLine = 0.06;

// Processor time of a process, in seconds, from /proc (0 when it is gone): its threads' run
// time in nanoseconds (the clock ticks of /proc/PID/stat are 10 ms, half of what the real client
// spends on a whole burst); with `reaped`, that of its children that ended too (the short hdc
// questions before a follow), which /proc gives in ticks only.
double cpu_seconds(qint64 pid, bool reaped = false) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15) return 0;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double seconds = 0;
    bool timed = false;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task));
        if (!schedstat.open(QIODevice::ReadOnly)) continue;
        seconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        timed = true;
    }
    if (!timed) seconds = (fields[11].toDouble() + fields[12].toDouble()) / tick;
    if (reaped) seconds += (fields[13].toDouble() + fields[14].toDouble()) / tick;
    return seconds;
}

QList<qint64> children_of(qint64 pid) {
    QList<qint64> out;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : file.readAll().split(' ')) {
            if (child.trimmed().toLongLong() > 0) out.append(child.trimmed().toLongLong());
        }
    }
    return out;
}

// A line of a chatty app: its own words, numbers, now and then Chinese text, a quote or a path.
QByteArray app_line(qint64 n, const QDateTime& start, qint32 pid) {
    static const char* const kTags[] = {"testTag", "Ace::Render", "NetStack", "AbilityDelegator"};
    static const char kLevels[] = {'D', 'D', 'I', 'I', 'I', 'W', 'E', 'D'};
    QByteArray line = start.addMSecs(n / 50).toString(QStringLiteral("MM-dd HH:mm:ss.zzz")).toLatin1();
    line += ' ';
    line += QByteArray::number(pid).rightJustified(5, ' ');
    line += ' ';
    line += QByteArray::number(pid + n % 7).rightJustified(5, ' ');
    line += ' ';
    line += kLevels[n % 8];
    line += " A00000/com.bench.follow/";
    line += kTags[n % 4];
    line += ": ";
    if (n % 50 == 0) line += "请求完成 status=200 耗时 " + QByteArray::number(n % 97) + " ms";
    else if (n % 31 == 0) line += "open \"/data/storage/el2/base/files/cache_" + QByteArray::number(n) + ".db\" failed: \\errno 2";
    else line += "heartbeat " + QByteArray::number(n) + " frame=" + QByteArray::number(n % 60) + " mem=" + QByteArray::number(40000 + n % 5000) + "KB";
    return line;
}

// The burst, as the device's log buffer: the app's lines, and another process's now and then.
void write_buffer(const QString& path, qint64 lines, qint32 pid) {
    QFile buffer(path);
    buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    QByteArray chunk;
    for (qint64 n = 0; n < lines; ++n) {
        chunk += app_line(n, start, pid);
        chunk += '\n';
        if (n % 1000 == 999) {  // another process's line now and then, which -P leaves out
            chunk += start.addMSecs(n / 50).toString(QStringLiteral("MM-dd HH:mm:ss.zzz")).toLatin1() + "   612   612 I C01800/samgr/SAMGR: other\n";
        }
        if (chunk.size() > (1 << 20)) {
            buffer.write(chunk);
            chunk.clear();
        }
    }
    buffer.write(chunk);
}

// A simulated device running the app; its buffer's path.
QString make_sim_device(const QString& state) {
    QFile config(QDir(state).filePath(QStringLiteral("config.json")));
    config.open(QIODevice::WriteOnly);
    // The follow's heartbeats come seldom: the burst is what is measured.
    config.write(json{{"devices", {kSimDevice.toStdString()}}, {"hilog_interval_ms", 5000}}.dump().c_str());
    config.close();
    const QString folder = QDir(state).filePath(QStringLiteral("devices/") + kSimDevice);
    QDir().mkpath(folder);
    QFile device_state(QDir(folder).filePath(QStringLiteral("state.json")));
    device_state.open(QIODevice::WriteOnly);
    const json installed = {{"versionCode", 1}, {"versionName", "1.0"}, {"mainElement", "EntryAbility"},
                            {"modules", {{{"name", "entry"}, {"type", "entry"}, {"mainElement", "EntryAbility"}}}}};
    device_state.write(
        json{{"installed", {{kSimBundle.toStdString(), installed}}}, {"running", {{kSimBundle.toStdString(), kSimPid}}}}.dump().c_str());
    return QDir(folder).filePath(QStringLiteral("hilog.buf"));
}

// A follow's figures, over the whole run (from its start to its last line, start-up and every hdc
// question included) and over the stream alone (from its first line to its last).
struct Round {
    double lines_per_s = 0;      // whole run
    double us_per_line = 0;      // whole run: the program and its children
    double own_us_per_line = 0;  // whole run: the program alone
    double stream_lines_per_s = 0;
    double stream_us_per_line = 0;
    bool complete = false;
};

// Runs a follow until `lines` lines came out; times the stream from its first line to its last.
Round follow(const QString& program, const QStringList& args, qint64 lines, bool interrupt) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, args);
    Round round;
    if (!process.waitForStarted(10000)) return round;
    QElapsedTimer since_start;
    since_start.start();
    const qint64 pid = process.processId();
    auto tree_cpu = [&](double* own) {
        const double self = cpu_seconds(pid);
        double all = cpu_seconds(pid, true);
        for (const qint64 child : children_of(pid)) all += cpu_seconds(child);
        if (own) *own = self;
        return all;
    };
    qint64 seen = 0;
    QElapsedTimer clock;
    double cpu_at_first = 0, own_at_first = 0;
    QElapsedTimer limit;
    limit.start();
    while (seen < lines && limit.elapsed() < 120000) {
        if (!process.waitForReadyRead(5000)) {
            if (process.state() == QProcess::NotRunning) break;
            continue;
        }
        const QByteArray chunk = process.readAllStandardOutput();
        if (seen == 0 && !chunk.isEmpty()) {
            clock.start();
            cpu_at_first = tree_cpu(&own_at_first);
        }
        seen += chunk.count('\n');
    }
    const double seconds = clock.isValid() ? clock.nsecsElapsed() / 1e9 : 0;
    const double whole_seconds = since_start.nsecsElapsed() / 1e9;
    double own_at_last = 0;
    const double cpu_at_last = tree_cpu(&own_at_last);
    if (interrupt) ::kill(static_cast<pid_t>(pid), SIGINT);
    else process.kill();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    round.complete = seen >= lines;
    if (!round.complete || seconds <= 0) return round;
    round.lines_per_s = lines / whole_seconds;
    round.us_per_line = cpu_at_last * 1e6 / lines;
    round.own_us_per_line = own_at_last * 1e6 / lines;
    round.stream_lines_per_s = lines / seconds;
    round.stream_us_per_line = (cpu_at_last - cpu_at_first) * 1e6 / lines;
    (void)own_at_first;
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 lines = qEnvironmentVariableIntValue("QUILLFERN_BENCH_FOLLOW_LINES") > 0 ? qEnvironmentVariableIntValue("QUILLFERN_BENCH_FOLLOW_LINES") : 500000;
    const int rounds = qEnvironmentVariableIntValue("QUILLFERN_BENCH_FOLLOW_ROUNDS") > 0 ? qEnvironmentVariableIntValue("QUILLFERN_BENCH_FOLLOW_ROUNDS") : 5;
    QTemporaryDir state;
    QTemporaryDir home;
    const bool lab = qEnvironmentVariableIsSet("QUILLFERN_BENCH_HDC");
    const QString hdc = lab ? qEnvironmentVariable("QUILLFERN_BENCH_HDC") : QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(QStringLiteral("hdc-sim"));
    const QString device = lab ? qEnvironmentVariable("QUILLFERN_BENCH_DEVICE") : kSimDevice;
    const QString bundle = lab ? qEnvironmentVariable("QUILLFERN_BENCH_BUNDLE") : kSimBundle;
    const qint32 pid = lab ? qEnvironmentVariableIntValue("QUILLFERN_BENCH_PID") : kSimPid;
    write_buffer(lab ? qEnvironmentVariable("QUILLFERN_BENCH_DEVICE_BUFFER") : make_sim_device(state.path()), lines, pid);
    qputenv("HDC_SIM_STATE", state.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    const QString cli = QStringLiteral(QUILLFERN_CLI);

    const QStringList bare = {QStringLiteral("-t"), device, QStringLiteral("shell"), QStringLiteral("exec hilog -P %1").arg(pid)};
    const QStringList plain = {QStringLiteral("--hdc"), hdc, QStringLiteral("logs"), QStringLiteral("--bundle"), bundle,
                               QStringLiteral("--device"), device, QStringLiteral("--follow")};
    const QStringList with_json = QStringList{QStringLiteral("--json")} + plain;
    // Each figure's rounds: the bare client's under "hdc", the program's under "plain" and "json".
    std::map<QString, std::vector<Round>> runs;
    bool complete = true;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& [name, program, args] : {std::tuple{QStringLiteral("hdc"), hdc, bare}, std::tuple{QStringLiteral("plain"), cli, plain},
                                                  std::tuple{QStringLiteral("json"), cli, with_json}}) {
            const Round round = follow(program, args, lines, name != u"hdc");
            complete = complete && round.complete;
            runs[name].push_back(round);
        }
    }
    if (!complete) std::fprintf(stderr, "a follow did not show all %lld lines\n", static_cast<long long>(lines));
    auto median_of = [&](const QString& name, double Round::*field) {
        std::vector<double> values;
        for (const Round& round : runs[name]) values.push_back(round.*field);
        return bench::median(values);
    };
    const double hdc_rate = median_of(QStringLiteral("hdc"), &Round::lines_per_s);
    const double hdc_us = median_of(QStringLiteral("hdc"), &Round::us_per_line);
    const double hdc_stream_rate = median_of(QStringLiteral("hdc"), &Round::stream_lines_per_s);
    const QString client = lab ? QStringLiteral("hdc") : QStringLiteral("hdc-sim");
    bench::report("follow_hdc_lines_per_s", hdc_rate, "lines/s",
                  QStringLiteral("%1 shell \"exec hilog -P\": a %2-line burst, start to last line, median of %3").arg(client).arg(lines).arg(rounds));
    bench::report("follow_hdc_cpu_per_line", hdc_us, "us",
                  lab ? QStringLiteral("the real client, start-up included")
                      : QStringLiteral("the simulated client, which also reads the device's buffer"));
    bench::report("follow_hdc_stream_lines_per_s", hdc_stream_rate, "lines/s", QStringLiteral("first line to last"));
    // quillfern's own share, held to twice the real client's cost per line on the lab: with its
    // client, then, at most 3x.
    const double own_limit = 2 * (lab ? hdc_us : kRealClientUsPerLine);
    for (const QString& name : {QStringLiteral("plain"), QStringLiteral("json")}) {
        const QByteArray key = name.toLatin1();
        const double r = median_of(name, &Round::lines_per_s);
        const double c = median_of(name, &Round::us_per_line);
        const double o = median_of(name, &Round::own_us_per_line);
        const double sr = median_of(name, &Round::stream_lines_per_s);
        const double sc = median_of(name, &Round::stream_us_per_line);
        bench::report_met("follow_" + key + "_lines_per_s", r, "lines/s", complete && r >= 0.9 * hdc_rate,
                             QStringLiteral(">= 0.9x hdc (%1x), start to last line").arg(r / hdc_rate, 0, 'f', 2));
        bench::report_met("follow_" + key + "_cpu_per_line", c, "us", complete && c <= 3 * hdc_us,
                             QStringLiteral("<= 3x hdc (%1x), the program and its hdc questions").arg(c / hdc_us, 0, 'f', 2));
        bench::report_met("follow_" + key + "_own_cpu_per_line", o, "us", complete && o <= own_limit,
                             QStringLiteral("<= %1 us, 2x the real client's cost per line").arg(own_limit, 0, 'f', 2));
        bench::report("follow_" + key + "_stream_lines_per_s", sr, "lines/s",
                      QStringLiteral("first line to last: %1x hdc's; %2 us a line with its client").arg(sr / hdc_stream_rate, 0, 'f', 2).arg(sc, 0, 'f', 2));
    }
    return 0;
}
