// A long `quillfern-cli watch` against the simulated devices: three devices, a version published
// every few minutes, one device lost and back now and then. Every version should reach every
// device, and the watch's memory should stay flat once it has settled (the first phase).
//
//   bench_watch [--minutes M] [--publish-every S] [--lose-every S] [--lost-for S] [--interval S]
//               [--launch-check S]
// Defaults: a short run (4 minutes, a version every 40 s, a device lost for 10 s every 90 s,
// polls 2 s apart). The long one: --minutes 120 --publish-every 600 --lose-every 3600 --lost-for 60.
#include "bench_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVersionNumber>
#include <QtNetwork/QTcpSocket>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <map>
#include <set>

using json = nlohmann::json;

namespace {

const char* const kBundle = "com.bench.watch";
// The same id goes into the catalogue as a number, into the publish request and onto the watch's
// command line, so all three name one app.
const QString kApp = QStringLiteral("5");
// The order here is the order in which devices get lost. A version counts as complete when it has
// reached as many keys as this list holds, while the report's text spells out "3" itself.
const QStringList kDevices{QStringLiteral("BENCH-0"), QStringLiteral("BENCH-1"), QStringLiteral("BENCH-2")};

// Sends one blocking GET to the local server and returns the reply's body. "Connection: close"
// matters: the read loop ends when the server closes the connection, or after 5 s without new
// data. If no connection is made within 5 s, the result is empty.
QByteArray control(unsigned port, const QString& target) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(5000)) return {};
    socket.write("GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(5000)) reply += socket.readAll();
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

// Reads resident memory from the kernel's status file, where the value is in kB: "VmRSS: 51200 kB"
// gives 50.0. A process that is gone, or one without that line, gives 0.
double rss_mib(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Writes the whole device list anew, with at most one device offline. An empty `lost` matches no
// key, so every device is back.
void write_config(const QString& dir, const QString& lost) {
    json devices = json::array();
    for (const QString& key : kDevices) {
        json d{{"key", key.toStdString()}, {"latency_ms", 20}};
        if (key == lost) d["state"] = "Offline";
        devices.push_back(d);
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so a reader sees either
    // the old list or the new one, not half of one.
    QSaveFile file(dir + QStringLiteral("/config.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(json{{"devices", devices}}.dump()));
    file.commit();
}

// A flag that is absent, or last with no value after it, gives the fallback; a value that is not a
// number reads as 0. Fractions work: "--minutes 0.5" becomes 30000 ms.
double option(const QStringList& args, const char* name, double fallback) {
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toDouble() : fallback;
}

}  // namespace

// Publishes versions and loses devices on a schedule while the watch runs as a child process. Its
// JSON lines fill `reached`, which is compared at the end with `published`, the versions the
// server said it made.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 total_ms = static_cast<qint64>(option(args, "--minutes", 4) * 60000);
    const qint64 publish_ms = static_cast<qint64>(option(args, "--publish-every", 40) * 1000);
    const qint64 lose_ms = static_cast<qint64>(option(args, "--lose-every", 90) * 1000);
    const qint64 lost_for_ms = static_cast<qint64>(option(args, "--lost-for", 10) * 1000);
    const int interval = static_cast<int>(option(args, "--interval", 2));
    const int launch_check = static_cast<int>(option(args, "--launch-check", 1));
    const qint64 first_phase_ms = total_ms / 2;

    // Declared before the server and the watch, so these directories are destroyed, and removed
    // from disk, after both.
    QTemporaryDir data;
    QTemporaryDir home;
    QTemporaryDir devices;
    {
        // The block closes the file, which flushes it, before the server starts on this directory.
        QFile c(data.filePath(QStringLiteral("catalogue.json")));
        c.open(QIODevice::WriteOnly);
        c.write(json{{"apps", {{{"id", kApp.toInt()}, {"name", "Bench"}, {"bundle_name", kBundle}, {"main_ability", "EntryAbility"}, {"versions", json::array()}}}}}.dump().c_str());
    }
    quillfern::bench::Server server(QStringLiteral(QUILLFERN_BIN_DIR), data.path());
    // Takes what follows the last colon, so the URL has to end in its port.
    const unsigned port = server.url().section(u':', -1).toUInt();
    // Has the server make a new 256 KiB version and returns its name, the key later looked up in
    // `reached`.
    const auto publish = [&] {
        const QByteArray body = control(port, QStringLiteral("/_control/publish?app=%1&bytes=262144").arg(kApp));
        return QString::fromStdString(json::parse(body.toStdString(), nullptr, false).value("version", std::string()));
    };
    write_config(devices.path(), {});

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HDC_SIM_STATE"), devices.path());
    // The watch's settings and data go to the temporary home, so a run neither reads nor changes
    // the user's own.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    QProcess watch;
    watch.setProcessEnvironment(env);
    watch.setStandardErrorFile(home.filePath(QStringLiteral("watch.err")));
    // One version exists before the watch starts, so its first poll has something to find.
    std::set<QString> published{publish()};
    watch.start(QStringLiteral(QUILLFERN_CLI),
                {QStringLiteral("--hdc"), QDir(QStringLiteral(QUILLFERN_BIN_DIR)).filePath(QStringLiteral("hdc-sim")), QStringLiteral("--server"), server.url(),
                 QStringLiteral("--download-dir"), home.filePath(QStringLiteral("downloads")), QStringLiteral("watch"), kApp, QStringLiteral("--all-devices"),
                 QStringLiteral("--interval"), QString::number(interval), QStringLiteral("--launch-check"), QString::number(launch_check),
                 QStringLiteral("--junit"), home.filePath(QStringLiteral("r.xml"))});
    if (!watch.waitForStarted(10000)) {
        std::fprintf(stderr, "the watch did not start\n");
        return 1;
    }

    // A set per version, so a repeated install on the same device counts once.
    std::map<QString, std::set<QString>> reached;  // version → devices it was installed on
    int failures = 0;
    QByteArray pending;
    double settled = 0;  // at the end of the first phase
    double highest_after = 0;
    double peak = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 next_publish = publish_ms;
    qint64 next_loss = lose_ms;
    qint64 back_at = -1;
    int losses = 0;
    while (clock.elapsed() < total_ms && watch.state() == QProcess::Running) {
        // No event loop runs here, so this wait is what moves the child's output along. Its 1 s
        // limit also keeps the schedule below going when the watch is silent.
        watch.waitForReadyRead(1000);
        pending += watch.readAllStandardOutput();
        // Takes complete lines only; a line cut off mid-read stays in `pending` until its rest
        // arrives.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const json line = json::parse(pending.left(end).toStdString(), nullptr, false);
            pending.remove(0, end + 1);
            if (!line.is_object()) continue;
            if (line.value("outcome", "") == "installed") {
                reached[QString::fromStdString(line["version"].value("version", ""))].insert(QString::fromStdString(line.value("key", "")));
            } else {
                ++failures;
            }
        }
        const qint64 now = clock.elapsed();
        const double rss = rss_mib(watch.processId());
        peak = std::max(peak, rss);
        // Overwritten until half time, so it keeps the last sample of the first half. With 41.0
        // there and 43.5 as the highest later on, the growth is 2.5 MiB.
        if (now < first_phase_ms) settled = rss;
        else highest_after = std::max(highest_after, rss);
        if (now >= next_publish) {
            published.insert(publish());
            // Steps from the due time, not from `now`, so late passes do not add up: 40 s, 80 s,
            // 120 s.
            next_publish += publish_ms;
        }
        if (now >= next_loss) {
            // Devices take turns: losses 0, 1 and 2 take BENCH-0, BENCH-1 and BENCH-2, and loss 3
            // takes BENCH-0 again.
            write_config(devices.path(), kDevices.value(losses % kDevices.size()));
            ++losses;
            back_at = now + lost_for_ms;
            next_loss += lose_ms;
        }
        if (back_at >= 0 && now >= back_at) {
            write_config(devices.path(), {});
            back_at = -1;
        }
    }
    // The newest gets its time to arrive, with every device back.
    write_config(devices.path(), {});
    // Compares versions by number, since the set's text order would put 1.0.10 before 1.0.9.
    const QString newest = *std::max_element(published.begin(), published.end(), [](const QString& a, const QString& b) {
        return QVersionNumber::fromString(a) < QVersionNumber::fromString(b);
    });
    QDeadlineTimer grace(120000);
    // Ends as soon as the newest version is on every device, or after 120 s. Installs of older
    // versions still count here, but memory is no longer sampled.
    while (reached[newest].size() < static_cast<size_t>(kDevices.size()) && !grace.hasExpired() && watch.state() == QProcess::Running) {
        watch.waitForReadyRead(1000);
        pending += watch.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const json line = json::parse(pending.left(end).toStdString(), nullptr, false);
            pending.remove(0, end + 1);
            if (line.is_object() && line.value("outcome", "") == "installed") {
                reached[QString::fromStdString(line["version"].value("version", ""))].insert(QString::fromStdString(line.value("key", "")));
            }
        }
    }
    ::kill(static_cast<pid_t>(watch.processId()), SIGINT);
    watch.waitForFinished(60000);

    int complete = 0;
    // A version no device reported gets an empty set here and counts as incomplete; 5 complete of
    // 6 give 83.3 %.
    for (const QString& version : published) complete += reached[version].size() == static_cast<size_t>(kDevices.size());
    const QString run = QStringLiteral("%1 min, a version every %2 s, a device lost for %3 s every %4 s, polls %5 s apart")
                            .arg(total_ms / 60000.0)
                            .arg(publish_ms / 1000)
                            .arg(lost_for_ms / 1000)
                            .arg(lose_ms / 1000)
                            .arg(interval);
    using quillfern::bench::Bound;
    quillfern::bench::report_target("watch_versions_on_every_device", 100.0 * complete / static_cast<double>(published.size()), "%", 100,
                                    QStringLiteral("%1 of %2 versions on all 3 devices, %3 failed installs, %4 losses; %5")
                                        .arg(complete)
                                        .arg(published.size())
                                        .arg(failures)
                                        .arg(losses)
                                        .arg(run),
                                    Bound::AtLeast);
    quillfern::bench::report_target("watch_memory_growth", highest_after - settled, "MiB", 5,
                                    QStringLiteral("highest RSS after the first half against its end (%1 MiB); peak %2 MiB")
                                        .arg(settled, 0, 'f', 1)
                                        .arg(peak, 0, 'f', 1));
    return 0;
}
