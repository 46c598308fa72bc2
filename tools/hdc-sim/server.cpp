#include "sim.h"

#include "processes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QThread>

#include <algorithm>
#include <cstdlib>
#include <map>

#ifdef Q_OS_WIN
#include <QtCore/QProcess>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hdc_sim {
namespace {

QString server_pid_path() { return QDir(g_server_dir).filePath(QStringLiteral("server.pid")); }

// The hdc server's own memory: addresses `tconn` tried in vain, listed Offline from then on.
QString server_state_path() { return QDir(g_server_dir).filePath(QStringLiteral("server.json")); }

}  // namespace

// With "server_process" the client starts its background server the way the real one does when
// none runs: fork and exec, no new session, so the server lands in the client's process group.
// It only lives (for "server_lifetime_ms", 60 s by default) and leaves its pid in server.pid.
void ensure_server(const json& config) {
    if (!config.value("server_process", false)) return;
    QFile f(server_pid_path());
    if (f.open(QIODevice::ReadOnly) && quillfern::processes::alive(f.readAll().trimmed().toLongLong())) return;
    const QString lifetime = QString::number(config.value("server_lifetime_ms", 60000));
#ifdef Q_OS_WIN
    // Windows has no process groups to share: the real client starts its server detached.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("-m"), lifetime});
#else
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray lifetime_arg = lifetime.toLatin1();
    const pid_t child = ::fork();
    if (child == 0) {
        // Like the real server: nothing of the client's open files, its pipes above all.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        ::execl(program.constData(), "hdc", "-m", lifetime_arg.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
#endif
    // The real client waits a moment for its server to come up.
    for (int i = 0; i < 100 && !QFileInfo::exists(server_pid_path()); ++i) QThread::msleep(10);
}

[[noreturn]] void serve(int lifetime_ms) {
    QFile f(server_pid_path());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    f.close();
    QThread::msleep(static_cast<unsigned long>(lifetime_ms));
    QFile::remove(server_pid_path());
    std::exit(0);
}

void list_targets(Sim& sim, const std::vector<Device>& devices, bool verbose, const json& config) {
    for (const auto& s : config.value("hang", json::array())) {
        if (s == "list") hang_forever();
    }
    // The server keeps its devices by key and lists them in that order.
    std::map<QString, QString> lines;
    for (const Device& d : devices) {
        if (verbose) {
            lines[d.key] = QStringLiteral("%1\t\t%2\t%3\t%4\n").arg(d.key, d.connection, d.state, d.name);
        } else if (d.state == u"Unauthorized") {
            lines[d.key] = d.key + QStringLiteral("\tUnauthorized\n");
        } else if (d.state == u"Connected") {
            lines[d.key] = d.key + u'\n';
        }
    }
    if (verbose) {
        for (const json& address : read_json(server_state_path(), json::object()).value("offline_targets", json::array())) {
            const QString key = qs(address);
            if (!lines.count(key)) lines[key] = QStringLiteral("%1\t\tTCP\tOffline\tunknown...\n").arg(key);
        }
    }
    QString listing;
    for (const auto& [key, line] : lines) listing += line;
    if (listing.isEmpty()) listing = QStringLiteral("[Empty]\r\n");
    // The client appends its own name after every line feed of the verbose listing, also after
    // the CR LF of "[Empty]".
    if (verbose) listing.replace(u'\n', QStringLiteral("\thdc\n"));
    sim.device_output(listing);
}

// `tconn HOST:PORT [-remove]`: (re)connects a TCP device, or drops its connection.
void tconn(Sim& sim, const std::vector<Device>& devices, const QStringList& args, const json& config) {
    const QString address = args.value(1);
    const bool remove = args.value(2) == u"-remove";
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.key == address; });
    if (remove) {
        if (device == devices.end() || device->state != u"Connected") return sim.hdc_message(QStringLiteral("[Fail]No target available"));
        std::unique_ptr<DeviceSession> session = open_session(*device);
        if (!session) return;
        session->state["offline_until_tconn"] = true;
        close_session(*session);
        return;
    }
    if (!address.contains(u':')) return sim.hdc_message(QStringLiteral("[Fail]CreateConnect failed"));
    if (device == devices.end() || device->lost) {
        // The real client waits as long as its connection attempt takes: about 1 s for
        // 127.0.0.1, 3 s where no machine answers on a local network, minutes where packets are
        // dropped (a device switched off behind a router).
        QThread::msleep(static_cast<unsigned long>(config.value("tconn_ms", 0)));
        if (device == devices.end()) {
            // Several tconns fail at once (a program tries its remembered devices together): each
            // adds its address under the lock (a listing reads without it, as read_json allows).
            QLockFile lock(server_state_path() + QStringLiteral(".lock"));
            lock.setStaleLockTime(0);
            lock.tryLock(60000);
            json server = read_json(server_state_path(), json::object());
            json& tried = server["offline_targets"];
            if (std::find(tried.begin(), tried.end(), address.toStdString()) == tried.end()) tried.push_back(address.toStdString());
            write_json(server_state_path(), server);
        }
        return sim.hdc_message(QStringLiteral("[Fail]Connect failed"));
    }
    if (device->state == u"Connected" && !device->tconn_first) {
        return sim.hdc_message(QStringLiteral("[Info]Target is connected, repeat operation"));
    }
    std::unique_ptr<DeviceSession> session = open_session(*device);
    if (!session) return;
    session->state["offline_until_tconn"] = false;
    session->state["tconned"] = true;
    // The real client waits about 1 s for a device on 127.0.0.1 to finish its handshake, then
    // says it failed; a slower one is connected all the same when its handshake ends.
    const int handshake_ms = device->config.value("handshake_ms", 0);
    const bool gave_up = handshake_ms > 1000 && address.startsWith(QLatin1String("127.0.0.1:"));
    if (handshake_ms > 0) session->state["handshake_until_ms"] = now_ms() + handshake_ms;
    close_session(*session);
    sim.hdc_message(gave_up ? QStringLiteral("[Fail]Connect failed") : QStringLiteral("Connect OK"));
}

}  // namespace hdc_sim
