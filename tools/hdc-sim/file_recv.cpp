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
// line, and nothing is written.
void run_file_recv(Sim& sim, DeviceSession& session, const QStringList& args) {
    if (args.size() != 4) return sim.hdc_message(QStringLiteral("[Fail]There is no local path"));
    if (session.hangs("recv")) hang_forever();
    if (auto forced = session.forced_failure("recv")) return sim.hdc_message(*forced);
    const QString remote = args[2];
    QString local = args[3];
    QFile source(host_path(session, remote));
    if (QFileInfo(source.fileName()).isDir()) return receive_folder(sim, source.fileName(), remote, local);
    if (!QFileInfo(source.fileName()).isFile() || !source.open(QIODevice::ReadOnly)) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: no such file or directory, path:%1").arg(remote));
    }
    if (QFileInfo(local).isDir()) local = QDir(local).filePath(QFileInfo(remote).fileName());
    QFile target(local);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return sim.hdc_message(QStringLiteral("[Fail]Error opening file: %1, path:%2").arg(target.errorString(), local));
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
