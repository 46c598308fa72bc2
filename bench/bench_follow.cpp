// `logs --follow` (plain and --json) against the bare `hdc shell "exec hilog -P PID"` it runs,
// on a simulated device whose buffer holds a burst of 500,000 lines of the app's: how fast the
// lines come out and the processor time per line while they stream (measured from the first line
// to the last, so start-up is left out), medians of alternating rounds. The simulated client does
// the device's work too (it reads and filters the buffer), so it costs more than the real client
// does; quillfern's own share is given apart, against twice the real client's cost per line as
// measured on the device lab (0.16 µs): with its client, the follow then costs at most 3x.
// QUILLFERN_BENCH_FOLLOW_LINES and QUILLFERN_BENCH_FOLLOW_ROUNDS change the burst and the rounds.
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
#include <unistd.h>

using namespace quillfern;
using json = nlohmann::json;

namespace {

const QString kDevice = QStringLiteral("BENCH-FOLLOW");
const QString kBundle = QStringLiteral("com.bench.follow");
constexpr qint32 kPid = 23456;
// The real client's processor time per line on the device lab (hdc 3.2.0f, `hdc shell hilog`).
constexpr double kRealClientUsPerLine = 0.16;

// Processor time of a process, in seconds, from /proc (0 when it is gone).
double cpu_seconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
QByteArray app_line(qint64 n, const QDateTime& start) {
    static const char* const kTags[] = {"testTag", "Ace::Render", "NetStack", "AbilityDelegator"};
    static const char kLevels[] = {'D', 'D', 'I', 'I', 'I', 'W', 'E', 'D'};
    QByteArray line = start.addMSecs(n / 50).toString(QStringLiteral("MM-dd HH:mm:ss.zzz")).toLatin1();
    line += ' ';
    line += QByteArray::number(kPid).rightJustified(5, ' ');
    line += ' ';
    line += QByteArray::number(kPid + n % 7).rightJustified(5, ' ');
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

// A simulated device running the app, with the burst in its log buffer.
void make_device(const QString& state, qint64 lines) {
    QFile config(QDir(state).filePath(QStringLiteral("config.json")));
    config.open(QIODevice::WriteOnly);
    // The follow's heartbeats come seldom: the burst is what is measured.
    config.write(json{{"devices", {kDevice.toStdString()}}, {"hilog_interval_ms", 5000}}.dump().c_str());
    config.close();
    const QString folder = QDir(state).filePath(QStringLiteral("devices/") + kDevice);
    QDir().mkpath(folder);
    QFile device_state(QDir(folder).filePath(QStringLiteral("state.json")));
    device_state.open(QIODevice::WriteOnly);
    const json installed = {{"versionCode", 1}, {"versionName", "1.0"}, {"mainElement", "EntryAbility"},
                            {"modules", {{{"name", "entry"}, {"type", "entry"}, {"mainElement", "EntryAbility"}}}}};
    device_state.write(json{{"installed", {{kBundle.toStdString(), installed}}}, {"running", {{kBundle.toStdString(), kPid}}}}.dump().c_str());
    device_state.close();
    QFile buffer(QDir(folder).filePath(QStringLiteral("hilog.buf")));
    buffer.open(QIODevice::WriteOnly);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    QByteArray chunk;
    for (qint64 n = 0; n < lines; ++n) {
        chunk += app_line(n, start);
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

struct Round {
    double lines_per_s = 0;
    double us_per_line = 0;      // the program and its children
    double own_us_per_line = 0;  // the program alone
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
    const qint64 pid = process.processId();
    auto tree_cpu = [&](double* own) {
        const double self = cpu_seconds(pid);
        double all = self;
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
    round.lines_per_s = lines / seconds;
    round.us_per_line = (cpu_at_last - cpu_at_first) * 1e6 / lines;
    round.own_us_per_line = (own_at_last - own_at_first) * 1e6 / lines;
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 lines = qEnvironmentVariableIntValue("QUILLFERN_BENCH_FOLLOW_LINES") > 0 ? qEnvironmentVariableIntValue("QUILLFERN_BENCH_FOLLOW_LINES") : 500000;
    const int rounds = qEnvironmentVariableIntValue("QUILLFERN_BENCH_FOLLOW_ROUNDS") > 0 ? qEnvironmentVariableIntValue("QUILLFERN_BENCH_FOLLOW_ROUNDS") : 5;
    QTemporaryDir state;
    QTemporaryDir home;
    make_device(state.path(), lines);
    qputenv("HDC_SIM_STATE", state.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    const QString hdc = QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(QStringLiteral("hdc-sim"));
    const QString cli = QStringLiteral(QUILLFERN_CLI);

    const QStringList bare = {QStringLiteral("-t"), kDevice, QStringLiteral("shell"), QStringLiteral("exec hilog -P %1").arg(kPid)};
    const QStringList plain = {QStringLiteral("--hdc"), hdc, QStringLiteral("logs"), QStringLiteral("--bundle"), kBundle,
                               QStringLiteral("--device"), kDevice, QStringLiteral("--follow")};
    const QStringList with_json = QStringList{QStringLiteral("--json")} + plain;
    std::vector<double> hdc_rate, hdc_cpu;
    std::map<QString, std::vector<double>> rate, cpu, own;
    bool complete = true;
    for (int r = 0; r < rounds; ++r) {
        const Round b = follow(hdc, bare, lines, false);
        complete = complete && b.complete;
        hdc_rate.push_back(b.lines_per_s);
        hdc_cpu.push_back(b.us_per_line);
        for (const auto& [name, args] : {std::pair{QStringLiteral("plain"), plain}, std::pair{QStringLiteral("json"), with_json}}) {
            const Round q = follow(cli, args, lines, true);
            complete = complete && q.complete;
            rate[name].push_back(q.lines_per_s);
            cpu[name].push_back(q.us_per_line);
            own[name].push_back(q.own_us_per_line);
        }
    }
    if (!complete) std::fprintf(stderr, "a follow did not show all %lld lines\n", static_cast<long long>(lines));
    const double hdc_lines_per_s = bench::median(hdc_rate);
    const double hdc_us = bench::median(hdc_cpu);
    bench::report("follow_hdc_lines_per_s", hdc_lines_per_s, "lines/s",
                  QStringLiteral("hdc-sim shell \"exec hilog -P\": a %1-line burst, median of %2").arg(lines).arg(rounds));
    bench::report("follow_hdc_cpu_per_line", hdc_us, "us", QStringLiteral("the simulated client, which also reads the device's buffer"));
    for (const QString& name : {QStringLiteral("plain"), QStringLiteral("json")}) {
        const QByteArray key = name.toLatin1();
        const double r = bench::median(rate[name]);
        const double c = bench::median(cpu[name]);
        const double o = bench::median(own[name]);
        bench::report_target("follow_" + key + "_lines_per_s", r, "lines/s", complete && r >= 0.9 * hdc_lines_per_s,
                QStringLiteral(">= 0.9x hdc (%1x)").arg(r / hdc_lines_per_s, 0, 'f', 2));
        bench::report_target("follow_" + key + "_cpu_per_line", c, "us", complete && c <= 3 * hdc_us,
                QStringLiteral("<= 3x hdc with its client (%1x)").arg(c / hdc_us, 0, 'f', 2));
        bench::report_target("follow_" + key + "_own_cpu_per_line", o, "us", complete && o <= 2 * kRealClientUsPerLine,
                QStringLiteral("<= %1 us, 2x the real client's cost per line").arg(2 * kRealClientUsPerLine, 0, 'f', 2));
    }
    return 0;
}
