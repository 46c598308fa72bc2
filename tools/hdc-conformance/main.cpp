// hdc-conformance: runs the table of hdc invocations the program relies on against the real
// client and device daemons of the device lab, or against the simulator, and prints what each
// printed byte for byte (CR, LF and TAB visible).
//
//   hdc-conformance --lab DIR [--client PATH] [--record FILE] [--compare FILE] [--only TEXT]
//   hdc-conformance --sim PATH [--record FILE] [--compare FILE] [--only TEXT]
//
// --lab DIR: the device lab's folder (with world/ and a built client); it starts and stops its
//            own devices on 127.0.0.1:19711 and up ($DEVICE_LAB_FIRST_PORT and up when set), so
//            nothing else may use the lab's work folder meanwhile.
// --client PATH: another hdc client for the lab's devices; a Windows client (.exe) runs under Wine
//            with its local paths given as Windows paths, and its CR LF line ends are read as LF
//            when comparing. The server port is the lab's ($DEVICE_LAB_SERVER_PORT).
// --record FILE: writes the results as JSON (the fixture the simulator's tests check).
// --compare FILE: compares with recorded results; exit status 1 on a difference that is not
//            listed as known.
#include "conformance.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <cstdio>

#ifndef Q_OS_WIN
#include <signal.h>
#endif
#include <map>
#include <memory>

using namespace quillfern::conformance;

namespace {

void say(const QString& text) {
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// The device lab: the real hdc client, its server, and device daemons it starts itself.
class LabWorld final : public World {
public:
    LabWorld(QString lab, QString client) : world_(QDir(lab).filePath(QStringLiteral("world"))), client_(std::move(client)) {
        work_ = qEnvironmentVariable("DEVICE_LAB_DIR");
        if (work_.isEmpty()) {
            const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::home().filePath(QStringLiteral(".cache")));
            work_ = QDir(cache).filePath(QStringLiteral("device-lab"));
        }
        // The lab's wrapper gives its client the lab's server port; another client gets it here.
        if (!client_.isEmpty()) qputenv("OHOS_HDC_SERVER_PORT", qgetenv("DEVICE_LAB_SERVER_PORT").isEmpty() ? "18990" : qgetenv("DEVICE_LAB_SERVER_PORT"));
    }
    ~LabWorld() override { script(QStringLiteral("down.sh"), {}); }

    QString name() const override { return QStringLiteral("device lab"); }

    bool fresh(int devices) override {
        script(QStringLiteral("down.sh"), {});
        for (int i = 0; i < devices; ++i) {
            if (!script(QStringLiteral("start-dev.sh"), {QString::number(i), QString::number(port(i))})) return false;
            run({QStringLiteral("tconn"), key(i)});
        }
        return true;
    }
    void stop_device(int i) override { script(QStringLiteral("stop-dev.sh"), {QString::number(i), QStringLiteral("KILL")}); }
    void restart_device(int i) override {
        script(QStringLiteral("start-dev.sh"), {QString::number(i), QString::number(port(i)), QStringLiteral("--keep")});
    }
    void lose_during_next_send(int i) override {
        watch(QStringLiteral("kill-on-file.py"), {QString::number(i), QStringLiteral("/data/local/tmp/q/big.hap")});
    }
    void lose_during_next_install(int i) override {
        // bm waits a while first, so the daemon is surely lost while it works.
        slow_install_ = device_file(i, QStringLiteral("data/world/slow_install"));
        QFile slow(slow_install_);
        if (slow.open(QIODevice::WriteOnly | QIODevice::Truncate)) slow.write("3\n");
        watch(QStringLiteral("kill-on-install.py"), {QString::number(i), QStringLiteral("1")});
    }

    Printed run_until(const QStringList& args, const QByteArray& until) override {
        QProcess hdc;
        const auto [program, arguments] = invocation(args);
        return run_process_until(hdc, program, arguments, until);
    }

    // The device's hilog processes: the stand-in runs as python3 /system/bin/hilog, with the
    // daemon's environment, which names the device's port.
    QList<qint64> readers(int i) const {
        QList<qint64> pids;
#ifdef Q_OS_WIN
        Q_UNUSED(i);  // the lab's devices run on Linux only
#else
        const QByteArray port = "HDCD_PARAM_persist_hdc_port=" + QByteArray::number(port_of(i));
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number) continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("/system/bin/hilog")) continue;
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(port)) pids.append(pid);
        }
#endif
        return pids;
    }
    int hilog_readers(int i) override { return static_cast<int>(readers(i).size()); }
    void end_hilog_readers(int i) override {
#ifndef Q_OS_WIN
        for (const qint64 pid : readers(i)) ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
    }
    QString app_pid(int i) const override {
        QFile f(device_file(i, QStringLiteral("data/world/running.json")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QJsonValue pid = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("com.example.conformance"));
        return pid.isDouble() ? QString::number(pid.toInteger()) : QString();
    }

    Printed run(const QStringList& args) override {
        QProcess hdc;
        const auto [program, arguments] = invocation(args);
        hdc.start(program, arguments);
        hdc.waitForFinished(120000);
        Printed printed{hdc.readAllStandardOutput(), hdc.readAllStandardError(), hdc.exitCode()};
        if (watcher_) {
            watcher_->waitForFinished(30000);
            say(QStringLiteral("    (lab: %1)").arg(QString::fromUtf8(watcher_->readAll()).trimmed()));
            watcher_.reset();
        }
        if (!slow_install_.isEmpty()) {
            QThread::sleep(4);  // bm goes on after the daemon is gone; let it end first
            QFile::remove(slow_install_);
            slow_install_.clear();
        }
        return printed;
    }

    void fault_after_start(int i, double seconds, const QString& kind) override {
        QFile plan(device_file(i, QStringLiteral("data/world/crash_on_start")));
        if (plan.open(QIODevice::WriteOnly | QIODevice::Truncate)) plan.write(QStringLiteral("com.example.conformance %1 %2\n").arg(seconds).arg(kind).toUtf8());
    }
    QString fault_log(int i) const override {
        return QDir(device_file(i, QStringLiteral("data/log/faultlog/faultlogger"))).entryList(QDir::Files, QDir::Name).value(0);
    }

    QString key(int i) const override { return QStringLiteral("127.0.0.1:%1").arg(port(i)); }
    QString udid(int i) const override {
        QFile f(device_file(i, QStringLiteral("data/world/udid")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    QString absent_server() const override { return QStringLiteral("127.0.0.1:18999"); }
    QString nothing_listening() const override { return QStringLiteral("127.0.0.1:19799"); }

    bool windows_client() const { return client_.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive); }

private:
    // The lab's wrapper, another client, or a Windows client under Wine: the Windows client reads
    // a local path with forward slashes as a different place, so its local paths go as Z:\… .
    std::pair<QString, QStringList> invocation(QStringList args) const {
        if (client_.isEmpty()) return {QDir(world_).filePath(QStringLiteral("hdc")), args};
        if (!windows_client()) return {client_, args};
        const qsizetype file = args.indexOf(QStringLiteral("file"));
        if (file >= 0 && file + 2 < args.size()) {
            const qsizetype local = args[file + 1] == u"send" ? file + 2 : args.size() - 1;
            if (QFileInfo(args[local]).isAbsolute() && QFileInfo::exists(QFileInfo(args[local]).path()))
                args[local] = QStringLiteral("Z:") + QString(args[local]).replace(u'/', u'\\');
        }
        args.prepend(QFileInfo(client_).absoluteFilePath());
        return {QStringLiteral("wine"), args};
    }

    static int port(int i) { return port_of(i); }
    static int port_of(int i) {
        const int first = qEnvironmentVariableIntValue("DEVICE_LAB_FIRST_PORT");
        return (first > 0 ? first : 19711) + i;
    }
    QString device_file(int i, const QString& path) const { return QDir(work_).filePath(QStringLiteral("dev%1/%2").arg(i).arg(path)); }

    bool script(const QString& name, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QDir(world_).filePath(name), args);
        p.waitForFinished(120000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Starts one of the lab's device-losing watchers and waits until it watches.
    void watch(const QString& name, const QStringList& args) {
        watcher_ = std::make_unique<QProcess>();
        watcher_->start(QDir(world_).filePath(name), args);
        watcher_->waitForReadyRead(30000);
    }

    QString world_;
    QString client_;
    QString work_;
    std::unique_ptr<QProcess> watcher_;
    QString slow_install_;
};

int usage() {
    std::fputs("usage: hdc-conformance (--lab DIR [--client PATH] | --sim PATH) [--record FILE] [--compare FILE] [--only TEXT]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString lab, sim, client, record, compare, only;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString& option = args[i];
        if (option == u"--lab") lab = args[i + 1];
        else if (option == u"--sim") sim = args[i + 1];
        else if (option == u"--client") client = args[i + 1];
        else if (option == u"--record") record = args[i + 1];
        else if (option == u"--compare") compare = args[i + 1];
        else if (option == u"--only") only = args[i + 1];
        else return usage();
    }
    if (args.size() % 2 != 0 || lab.isEmpty() == sim.isEmpty() || (!client.isEmpty() && lab.isEmpty())) return usage();

    QTemporaryDir work;
    const QString local = work.filePath(QStringLiteral("local"));
    QString error;
    if (!write_local_packages(local, &error)) {
        std::fprintf(stderr, "hdc-conformance: cannot write the local packages: %s\n", qPrintable(error));
        return 1;
    }
    std::unique_ptr<World> world;
    bool crlf = false;
    if (!lab.isEmpty()) {
        auto lab_world = std::make_unique<LabWorld>(lab, client);
        crlf = lab_world->windows_client();
        world = std::move(lab_world);
    }
    else world = std::make_unique<SimWorld>(QFileInfo(sim).absoluteFilePath(), work.filePath(QStringLiteral("sim-state")));

    std::map<QString, Result> expected;
    if (!compare.isEmpty()) {
        QFile f(compare);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "hdc-conformance: cannot read %s\n", qPrintable(compare));
            return 1;
        }
        for (const Result& r : from_json(f.readAll())) expected[r.name] = r;
    }

    say(QStringLiteral("# hdc conformance: %1").arg(world->name()));
    std::vector<Result> results = run_table(*world, local, only);
    if (crlf) to_linux_line_ends(results);
    int differences = 0;
    for (const Result& r : results) {
        say(QStringLiteral("\n## %1\n$ hdc %2\nstdout: \"%3\"\nstderr: \"%4\"\nexit: %5")
                .arg(r.name, r.args.join(u' '), visible(r.printed.out), visible(r.printed.err))
                .arg(r.printed.exit_code));
        if (compare.isEmpty()) continue;
        const auto it = expected.find(r.name);
        if (it == expected.end()) {
            say(QStringLiteral("-> not recorded"));
            ++differences;
            continue;
        }
        if (it->second.matches(r.printed)) {
            say(QStringLiteral("-> same"));
            continue;
        }
        const auto row = std::find_if(table().begin(), table().end(), [&](const Row& t) { return t.name == r.name; });
        say(QStringLiteral("-> DIFFERS from the record: stdout \"%1\" stderr \"%2\" exit %3")
                .arg(visible(it->second.printed.out), visible(it->second.printed.err))
                .arg(it->second.printed.exit_code));
        if (row != table().end() && !row->known_difference.isEmpty()) {
            say(QStringLiteral("   known and harmless: %1").arg(row->known_difference));
        } else {
            ++differences;
        }
    }
    if (!compare.isEmpty()) say(QStringLiteral("\n%1 unexplained difference(s)").arg(differences));
    if (!record.isEmpty()) {
        std::vector<Result> merged = results;
        QFile old(record);
        if (old.open(QIODevice::ReadOnly)) {
            const std::vector<Result> earlier = from_json(old.readAll());
            for (Result& r : merged) {
                const auto it = std::find_if(earlier.begin(), earlier.end(), [&](const Result& e) { return e.name == r.name; });
                if (it == earlier.end()) continue;
                std::vector<Printed> answers{it->printed};
                answers.insert(answers.end(), it->also.begin(), it->also.end());
                for (const Printed& p : answers) {
                    if (!r.matches(p)) r.also.push_back(p);
                }
            }
        }
        QFile f(record);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(to_json(merged, world->name())) < 0) {
            std::fprintf(stderr, "hdc-conformance: cannot write %s\n", qPrintable(record));
            return 1;
        }
    }
    return differences == 0 ? 0 : 1;
}
