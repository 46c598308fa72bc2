#include "sim.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace hdc_sim {
namespace {

// The device's screen: a 1260 x 2720 JPEG made when the simulator was built.
QString screen_image() {
    const QString given = qEnvironmentVariable("HDC_SIM_SCREEN");
    if (!given.isEmpty()) return given;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("hdc-sim-screen.jpeg"));
    if (QFileInfo::exists(beside)) return beside;
    return QStringLiteral(HDC_SIM_SCREEN_DEFAULT);
}

}  // namespace

// snapshot_display as the device lab's stand-in answers: a file only in /data/local/tmp and only
// a .jpeg, one line for each refusal.
std::optional<int> run_snapshot_display(Sim& sim, DeviceSession& session, const QStringList& words) {
    if (words.value(0) != u"snapshot_display") return std::nullopt;
    if (forced_step(sim, session, "snapshot")) return 255;
    QString name;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if ((words[i] == u"-f" || words[i] == u"--file") && i + 1 < words.size()) name = words[++i];
        else if (QStringList{QStringLiteral("-i"), QStringLiteral("-w"), QStringLiteral("-h"), QStringLiteral("-t")}.contains(words[i])) ++i;
    }
    if (name.isEmpty()) {
        name = QStringLiteral("/data/local/tmp/snapshot_%1.jpeg").arg(now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    }
    auto refuse = [&sim, &name](const QString& why) {
        sim.device_output(QStringLiteral("error: fileName %1 invalid, %2\n").arg(name, why));
        return 255;
    };
    if (name.size() <= 5) return refuse(QStringLiteral("file length too short!"));
    const QString folder = name.contains(u'/') ? name.left(name.lastIndexOf(u'/') + 1) : QStringLiteral(".");
    if (!QFileInfo(host_path(session, folder)).isDir()) return refuse(QStringLiteral("realpath nullptr!"));
    const QString real = u'/' + device_components(folder).join(u'/');
    if (!real.startsWith(QStringLiteral("/data/local/tmp"))) {
        return refuse(QStringLiteral("realpath %1 must dump at dir: /data/local/tmp").arg(real));
    }
    if (!name.endsWith(QStringLiteral(".jpeg"))) return refuse(QStringLiteral("suffix must be .jpeg"));
    sim.device_output(QStringLiteral("process: display 0, file type: jpeg, width: 1260, height: 2720\n"));
    const QString target = host_path(session, name);
    QFile::remove(target);
    if (!QFile::copy(screen_image(), target)) {
        sim.device_output(QStringLiteral("error: snapshot display 0 failed, write to %1 failed\n").arg(name));
        return 255;
    }
    sim.device_output(QStringLiteral("\nsuccess: snapshot display 0 , write to %1 as jpeg, width: 1260, height: 2720\n").arg(name));
    return 0;
}

}  // namespace hdc_sim
