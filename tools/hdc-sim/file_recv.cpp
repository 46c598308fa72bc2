#include "sim.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace hdc_sim {

// `file recv REMOTE LOCAL`: the device's file to this machine; a missing one is hdc's failure
// line, and nothing is written.
void run_file_recv(Sim& sim, DeviceSession& session, const QStringList& args) {
    if (args.size() != 4) return sim.hdc_message(QStringLiteral("[Fail]There is no local path"));
    if (session.hangs("recv")) hang_forever();
    if (auto forced = session.forced_failure("recv")) return sim.hdc_message(*forced);
    const QString remote = args[2];
    QString local = args[3];
    QFile source(host_path(session, remote));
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
