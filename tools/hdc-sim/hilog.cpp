#include "sim.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace hdc_sim {
namespace {

QString buffer_path(const Device& device) { return QDir(device.folder()).filePath(QStringLiteral("hilog.buf")); }
QString readers_folder(const Device& device) { return QDir(device.folder()).filePath(QStringLiteral("readers")); }

// The real line: "MM-DD HH:MM:SS.mmm  PID  TID L DOMAIN/process/tag: message", PID and TID in
// five columns.
QString line_text(qint32 pid, char level, const QString& domain, const QString& process, const QString& tag, const QString& message,
                  const QDateTime& when) {
    const QString id = QStringLiteral("%1").arg(pid, 5);
    return when.toString(QStringLiteral("MM-dd HH:mm:ss.zzz")) + u' ' + id + u' ' + id + u' ' + QChar::fromLatin1(level) + u' ' + domain +
           u'/' + process + u'/' + tag + QStringLiteral(": ") + message;
}

void append_lines(const Device& device, const QStringList& lines) {
    QFile buffer(buffer_path(device));
    QByteArray bytes;
    if (!buffer.exists()) {
        // A fresh buffer starts with what the system logged at boot, as the device lab's does.
        const QDateTime boot = now().addSecs(-60);
        for (const QString& line :
             {line_text(0, 'I', QStringLiteral("I00000"), QStringLiteral("init"), QStringLiteral("HiLog"), QStringLiteral("========Zeroth log of type: init"), boot),
              line_text(612, 'I', QStringLiteral("C01800"), QStringLiteral("samgr"), QStringLiteral("SAMGR"), QStringLiteral("AddProc:foundation. size:75"), boot.addSecs(1)),
              line_text(1197, 'E', QStringLiteral("C01406"), QStringLiteral("render_service"), QStringLiteral("OHOS::RS"),
                        QStringLiteral("[LoadImgsbyResolution] Can't find resolution (1260 x 2720) in config file"), boot.addSecs(2))}) {
            bytes += line.toUtf8() + '\n';
        }
    }
    for (const QString& line : lines) bytes += line.toUtf8() + '\n';
    QDir().mkpath(device.folder());
    // One write, appended: readers and writers on the same device meet here.
    if (buffer.open(QIODevice::Append | QIODevice::Unbuffered)) buffer.write(bytes);
}

struct Query {
    bool follow = true;
    bool clear = false;
    QStringList pids, tags, levels;
    QString domain;
    QString pattern;
    std::optional<int> head;  // -a N
    std::optional<int> tail;  // -z N
};

Query read_query(const QStringList& args) {
    Query q;
    std::map<QString, QString> values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"-x" || a == u"--exit") {
            q.follow = false;
        } else if (a == u"-r") {
            q.clear = true;
            return q;
        } else if (QStringList{QStringLiteral("-P"), QStringLiteral("-T"), QStringLiteral("-L"), QStringLiteral("-D"), QStringLiteral("-e"),
                               QStringLiteral("-a"), QStringLiteral("-z")}
                       .contains(a) &&
                   i + 1 < args.size()) {
            values[a] = args[++i];
        }
    }
    if (values.count(QStringLiteral("-P"))) q.pids = values[QStringLiteral("-P")].split(u',');
    if (values.count(QStringLiteral("-T"))) q.tags = values[QStringLiteral("-T")].split(u',');
    if (values.count(QStringLiteral("-L"))) q.levels = values[QStringLiteral("-L")].toUpper().split(u',');
    if (values.count(QStringLiteral("-D"))) q.domain = values[QStringLiteral("-D")];
    if (values.count(QStringLiteral("-e"))) q.pattern = values[QStringLiteral("-e")];
    if (values.count(QStringLiteral("-a"))) q.head = values[QStringLiteral("-a")].toInt();
    if (values.count(QStringLiteral("-z"))) q.tail = values[QStringLiteral("-z")].toInt();
    return q;
}

bool keep(const Query& q, const QString& line) {
    static const QRegularExpression shape(QStringLiteral("^\\S+ \\S+ +(\\d+) +\\d+ ([DIWEF]) [A-Z]([0-9A-Fa-f]+)/(.*?): (.*)$"));
    const QRegularExpressionMatch m = shape.match(line);
    if (!m.hasMatch()) return false;
    const QString source = m.captured(4);
    const QString tag = source.section(u'/', -1);  // DOMAIN/process/tag (older builds: DOMAIN/tag)
    if (!q.pids.isEmpty() && !q.pids.contains(m.captured(1))) return false;
    if (!q.tags.isEmpty() && !q.tags.contains(tag)) return false;
    if (!q.levels.isEmpty() && !q.levels.contains(m.captured(2))) return false;
    if (!q.domain.isEmpty()) {
        auto bare = [](QString d) {
            d = d.toLower().remove(QStringLiteral("0x"));
            while (d.startsWith(u'0')) d.remove(0, 1);
            return d;
        };
        if (bare(m.captured(3)) != bare(q.domain)) return false;
    }
    if (!q.pattern.isEmpty() && !QRegularExpression(q.pattern).match(m.captured(5)).hasMatch()) return false;
    return true;
}

volatile std::sig_atomic_t g_terminated = 0;
extern "C" void on_terminate(int) { g_terminated = 1; }

// Set in the reader a follow without `exec` starts: it is that follow's hilog, the shell's child.
const char* const kReaderVariable = "HDC_SIM_HILOG_READER";

// What the buffer gained since `from` (a byte offset, moved past the complete lines read), the
// lines that pass the query. A buffer emptied meanwhile (hilog -r) is read from its start.
QByteArray new_lines(const Device& device, const Query& q, qint64& from) {
    QFile buffer(buffer_path(device));
    if (!buffer.open(QIODevice::ReadOnly)) {
        from = 0;
        return {};
    }
    if (buffer.size() < from) from = 0;
    buffer.seek(from);
    const QByteArray added = buffer.readAll();
    const qsizetype complete = added.lastIndexOf('\n') + 1;
    from += complete;
    QByteArray shown;
    for (const QByteArray& line : QByteArrayView(added).first(complete).toByteArray().split('\n')) {
        if (!line.isEmpty() && keep(q, QString::fromUtf8(line))) shown += line + '\n';
    }
    return shown;
}

// The blocking read: every running app logs a heartbeat (levels D and I) every interval, until
// the reader is ended or its time is up, and whatever reaches the buffer (those heartbeats, and
// lines others add) is shown as it comes, from `from` on (where the buffer's first print ended).
// It is recorded under readers/ while it runs, so a test can see whether one was left behind.
[[noreturn]] void read_on(const Device& device, const Query& q, const json& args, bool exec, qint64 from) {
    std::signal(SIGTERM, on_terminate);
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // the client is gone: a reader left behind goes on all the same
#endif
    QDir().mkpath(readers_folder(device));
    const qint64 pid = QCoreApplication::applicationPid();
    const QString record = QDir(readers_folder(device)).filePath(QString::number(pid));
    write_json(record, json{{"pid", pid}, {"args", args}, {"exec", exec}});
    const int interval = std::max(1, device.config.value("hilog_interval_ms", 500));
    const int burst = std::max(1, device.config.value("hilog_burst", 1));
    const qint64 lifetime = device.config.value("hilog_reader_lifetime_ms", 60000);
    QElapsedTimer alive;
    alive.start();
    const QString state_file = QDir(device.folder()).filePath(QStringLiteral("state.json"));
    for (int beat = 1; !g_terminated && alive.elapsed() < lifetime && QFileInfo::exists(device.folder()); ++beat) {
        QElapsedTimer slept;
        slept.start();
        while (!g_terminated && slept.elapsed() < interval) {
            QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(interval - slept.elapsed(), 1, 20)));
        }
        if (g_terminated) break;
        const json running = read_json(state_file, json::object()).value("running", json::object());
        std::map<std::string, qint32> apps;
        for (auto& [bundle, pid] : running.items()) {
            if (pid.is_number_integer()) apps[bundle] = pid.get<qint32>();
        }
        QStringList lines;
        const QDateTime stamp = now();
        for (const auto& [bundle, pid] : apps) {
            for (int k = 1; k <= burst; ++k) {
                const QString message = burst == 1 ? QStringLiteral("heartbeat %1").arg(beat) : QStringLiteral("heartbeat %1.%2").arg(beat).arg(k);
                lines.append(line_text(pid, beat % 4 ? 'D' : 'I', QStringLiteral("A00000"), QString::fromStdString(bundle), QStringLiteral("testTag"),
                                       message, stamp));
            }
        }
        if (!lines.isEmpty()) append_lines(device, lines);
        const QByteArray shown = new_lines(device, q, from);
        if (!shown.isEmpty() && std::fwrite(shown.constData(), 1, static_cast<size_t>(shown.size()), stdout) > 0) std::fflush(stdout);
    }
    QFile::remove(record);
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

void hilog_add(const Device& device, qint32 pid, char level, const QString& domain, const QString& process, const QString& tag,
               const QString& message) {
    append_lines(device, {line_text(pid, level, domain, process, tag, message, now())});
}

QStringList hilog_lines_of(const Device& device, qint32 pid) {
    QFile buffer(buffer_path(device));
    QStringList own;
    if (!buffer.open(QIODevice::ReadOnly)) return own;
    const QString column = QStringLiteral(" %1 ").arg(pid, 5);
    for (const QByteArray& line : buffer.readAll().split('\n')) {
        if (line.contains(column.toUtf8())) own.append(QString::fromUtf8(line));
    }
    return own;
}

std::optional<int> run_hilog(Sim& sim, DeviceSession& session, const QStringList& words) {
    if (words.value(0) != u"hilog") return std::nullopt;
    if (forced_step(sim, session, "hilog")) return 0;
    const Query q = read_query(words.mid(1));
    if (q.clear) {
#ifdef Q_OS_WIN
        // Windows deletes no file another process has open (a reader appending its line).
        QFile(buffer_path(session.device)).resize(0);
#else
        QFile::remove(buffer_path(session.device));
#endif
        sim.device_output(QStringLiteral("Log type core,app,only_prerelease buffer clear successfully\n"));
        return 0;
    }
    QFile buffer(buffer_path(session.device));
    QByteArray all;
    if (buffer.open(QIODevice::ReadOnly)) all = buffer.readAll();
    all.truncate(all.lastIndexOf('\n') + 1);
    const qint64 read_to = all.size();  // where a follow goes on reading
    const bool follows = q.follow && !q.head;
    // A follow streams the buffer as a device does, in pieces while it reads on; the rest is
    // said at once.
    const bool streamed = follows && !q.tail;
    QStringList shown;
    if (!streamed) {
        for (const QByteArray& line : all.split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (keep(q, text)) shown.append(text);
        }
        if (q.head) shown = shown.mid(0, std::max(0, *q.head));
        if (q.tail) shown = *q.tail > 0 ? shown.mid(std::max<qsizetype>(0, shown.size() - *q.tail)) : QStringList();
        for (const QString& line : shown) sim.device_output(line + u'\n');
    }
    if (!follows) return 0;

    // The follow never returns: what came so far goes out, the device is left to the other
    // invocations, and the reader runs until it is ended.
    json args = json::array();
    for (const QString& w : words) args.push_back(w.toStdString());
    const bool reader = qEnvironmentVariableIsSet(kReaderVariable);
    if (!reader) write_record(sim);
    flush_output(sim);
    const Device device = session.device;
    close_session(session);
#ifdef Q_OS_WIN
    // The device's side writes bare LFs; only the client (the process forwarding below) makes them CR LF.
    if (reader) _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (streamed) {
        constexpr qsizetype kPiece = 64 * 1024;
        QByteArray piece;
        for (qsizetype from = 0, end; from < all.size(); from = end + 1) {
            end = all.indexOf('\n', from);
            const QByteArrayView line = QByteArrayView(all).sliced(from, end - from);
            if (!keep(q, QString::fromUtf8(line))) continue;
            piece += line;
            piece += '\n';
            if (piece.size() >= kPiece) {
                std::fwrite(piece.constData(), 1, static_cast<size_t>(piece.size()), stdout);
                std::fflush(stdout);
                piece.clear();
            }
        }
        std::fwrite(piece.constData(), 1, static_cast<size_t>(piece.size()), stdout);
        std::fflush(stdout);
    }
    if (sim.exec || reader) read_on(device, q, args, !reader, read_to);
    // Started by the shell as its child: when the client goes, the daemon ends the shell, and
    // this reader is left running on the device. The child is this invocation again, as the
    // reader; the client passes on what it prints.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kReaderVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    child.closeWriteChannel();
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
        child.waitForReadyRead(100);
        const QByteArray chunk = child.readAllStandardOutput();
        if (chunk.isEmpty()) continue;
        std::fwrite(chunk.constData(), 1, static_cast<size_t>(chunk.size()), stdout);
        std::fflush(stdout);
    }
    std::_Exit(0);
}

}  // namespace hdc_sim
