#include "sim.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <utility>

namespace hdc_sim {

// A device path as its components from /: relative paths start at / (the daemon's folder), and
// ".." never climbs above it.
QStringList device_components(const QString& path) {
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        if (part == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return parts;
}

QString host_path(const DeviceSession& session, const QString& device_path) {
    QString path = session.files_root();
    for (const QString& part : device_components(device_path)) path += u'/' + part;
    return path;
}

QStringList client_words(const QString& cwd, const QStringList& words) {
    QString line = QStringLiteral("remote -cwd \"%1/\"").arg(cwd);
    for (const QString& word : words) line += u' ' + (word.contains(u' ') ? u'"' + word + u'"' : word);
    QStringList split;
    QString current;
    bool quoted = false;
    bool text = false;
    for (const QChar c : line) {
        if (quoted) {
            if (c == u'"') quoted = false;
            else current += c;
        } else if (c == u'"') {
            quoted = text = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (text) split.append(std::exchange(current, {}));
            text = false;
        } else {
            current += c;
            text = true;
        }
    }
    if (text) split.append(current);
    // The options the client put first: `remote`, and `-cwd` with the folder after it.
    qsizetype first = 0;
    if (split.value(first) == u"remote") ++first;
    if (split.value(first) == u"-cwd" && first + 1 < split.size()) first += 2;
    return split.mid(first);
}

void run_file_send(Sim& sim, DeviceSession& session, const QStringList& args) {
    if (args.value(1) != u"send") return sim.hdc_message(QStringLiteral("[Fail]There is no remote path"));
    // The client's own checks, before it reaches the device: LF only.
    const QStringList paths = client_words(QDir::currentPath(), args.mid(2));
    if (paths.isEmpty()) return sim.device_output(QStringLiteral("[Fail]There is no local and remote path\n"));
    if (paths.size() == 1) return sim.device_output(QStringLiteral("[Fail]There is no remote path\n"));
    if (session.hangs("send")) hang_forever();
    if (auto forced = session.forced_failure("send")) return sim.hdc_message(*forced);
    const QString local = paths[paths.size() - 2];
    const QString remote = paths.back();
    const QString stamp = now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QFile source(local);
    if (!QFileInfo(local).isFile() || !source.open(QIODevice::ReadOnly)) {
        const QString shown = QFileInfo(local).absoluteFilePath();
        sim.device_output(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1\n").arg(shown));
        return sim.device_output(QStringLiteral("[F][%1] open path:%2, localPath:%2, error:no such file or directory, dir:0, master:1\n")
                                     .arg(stamp, shown));
    }
    const QString name = QFileInfo(local).fileName();
    // Never makes folders: an existing folder gets the file under its own name; any other path
    // is the file's own name, and one ending in "/" cannot be opened.
    QString target = host_path(session, remote);
    if (QFileInfo(target).isDir()) {
        target += u'/' + name;
    } else if (remote.endsWith(u'/')) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1/%2")
                                   .arg(remote.left(remote.size() - 1), name));
    } else if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1").arg(remote));
    }
    const QByteArray bytes = source.readAll();
    QFile destination(target);
    if (QFileInfo(target).isDir() || !destination.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: is a directory, path:%1").arg(remote));
    }
    sim.record["sent"] = json{{"local", local.toStdString()}, {"remote", remote.toStdString()}};
    const int drops = session.state.value("drops", 0);
    if (drops < session.device.config.value("drop_during_send", 0)) {
        // The device goes away half-way: part of the file stays, and the client says only this.
        destination.write(bytes.left(bytes.size() / 2));
        session.state["drops"] = drops + 1;
        session.state["lost"] = true;
        sim.record["dropped"] = true;
        return sim.device_output(QStringLiteral("[F][%1] SendWithCmd hChannel nullptr channelId:%2\n").arg(stamp).arg(3000 + drops));
    }
    destination.write(bytes);
    const int rate = session.device.config.value("send_rate_kib", 0);
    if (rate > 0) QThread::msleep(static_cast<unsigned long>(bytes.size() * 1000 / (qint64(rate) * 1024)));
    session.state["sent"].push_back(json{{"name", name.toStdString()}, {"remote", remote.toStdString()}});
    sim.hdc_message(QStringLiteral("FileTransfer finish, Size:%1, File count = 1, time:12ms rate:%2kB/s")
                        .arg(bytes.size())
                        .arg(bytes.size() / 12));
}

}  // namespace hdc_sim
