#include "sim.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace hdc_sim {
namespace {

// A device folder comes as a folder: LOCAL itself when it does not exist, else LOCAL/<its name>
// (as measured); the line counts its files.
void receive_folder(Sim& sim, const QString& source, const QString& remote, const QString& local) {
    QStringList files;
    for (QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files.append(it.next());
    if (files.isEmpty()) return sim.hdc_message(QStringLiteral("[Fail]Operation failed, because the source folder is empty."));
    QString target = local;
    if (QFileInfo(local).isDir() || local.endsWith(u'/')) target = QDir(local).filePath(QFileInfo(remote).fileName());
    qint64 bytes = 0;
    for (const QString& file : files) {
        const QString to = QDir(target).filePath(QDir(source).relativeFilePath(file));
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        QFile::copy(file, to);
        bytes += QFileInfo(file).size();
    }
    sim.record["received"] = json{{"remote", remote.toStdString()}, {"local", target.toStdString()}};
    sim.device_output(QStringLiteral("FileTransfer finish, Size:%1, File count = %2, time:12ms rate:%3kB/s\n").arg(bytes).arg(files.size()).arg(bytes / 12));
}

}  // namespace

// `file recv REMOTE LOCAL`: the device's file to this machine; a missing one is hdc's failure
// line, and nothing is written. The paths are read as `file send`'s are: a local path holding a
// double quote is another path.
void run_file_recv(Sim& sim, DeviceSession& session, const QStringList& args) {
    const QStringList paths = client_words(QDir::currentPath(), args.mid(2));
    if (paths.size() < 2) return sim.hdc_message(QStringLiteral("[Fail]There is no local path"));
    if (session.hangs("recv")) hang_forever();
    if (auto forced = session.forced_failure("recv")) return sim.hdc_message(*forced);
    const QString remote = paths[paths.size() - 2];
    QString local = paths.back();
    QFile source(host_path(session, remote));
    if (QFileInfo(source.fileName()).isDir()) return receive_folder(sim, source.fileName(), remote, local);
    if (!QFileInfo(source.fileName()).isFile() || !source.open(QIODevice::ReadOnly)) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1").arg(remote));
    }
    if (QFileInfo(local).isDir()) local = QDir(local).filePath(QFileInfo(remote).fileName());
    QFile target(local);
    if (!QFileInfo(QFileInfo(local).absolutePath()).isDir() || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // As measured with a local folder that is not there: LF only, then the client's log line.
        const QString stamp = now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        sim.device_output(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1\n").arg(local));
        return sim.device_output(QStringLiteral("[F][%1] open path:%2, localPath:%2, error:no such file or directory, dir:0, master:0\n").arg(stamp, local));
    }
    // Written as it arrives, a piece at a time, as the real client does: the file grows while the
    // transfer runs.
    qint64 size = 0;
    for (QByteArray piece = source.read(256 * 1024); !piece.isEmpty(); piece = source.read(256 * 1024)) {
        target.write(piece);
        target.flush();
        size += piece.size();
    }
    sim.record["received"] = json{{"remote", remote.toStdString()}, {"local", local.toStdString()}};
    // Unlike `file send`'s, this line ends in a bare LF (as measured).
    sim.device_output(QStringLiteral("FileTransfer finish, Size:%1, File count = 1, time:12ms rate:%2kB/s\n").arg(size).arg(size / 12));
}

}  // namespace hdc_sim
