#include "install/job_lock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSysInfo>

#include <iterator>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <libproc.h>
#else
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

namespace quillfern {
namespace {

// Who runs under a PID: one of this program's (the window or the command line), a living
// process of another program, or nothing that can be told.
enum class Holder { Quillfern, OtherProgram, Unknown };

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
// The executable a living process runs; empty when the process is gone or cannot be asked.
QString process_image(qint64 pid) {
    if (pid <= 0) return {};
#if defined(Q_OS_WIN)
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return {};
    QString image;
    DWORD code = 0;
    wchar_t buffer[32768];
    DWORD size = static_cast<DWORD>(std::size(buffer));
    if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE && QueryFullProcessImageNameW(process, 0, buffer, &size)) {
        image = QString::fromWCharArray(buffer, static_cast<qsizetype>(size));
    }
    CloseHandle(process);
    return image;
#elif defined(Q_OS_MACOS)
    char buffer[PROC_PIDPATHINFO_MAXSIZE];
    const int size = proc_pidpath(static_cast<int>(pid), buffer, sizeof buffer);
    return size > 0 ? QString::fromLocal8Bit(buffer, size) : QString();
#else
    char buffer[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
    if (size > 0) {
        // A program replaced on disk (an upgrade) while it runs is still that program.
        QString image = QString::fromLocal8Bit(buffer, static_cast<qsizetype>(size));
        if (image.endsWith(QStringLiteral(" (deleted)"))) image.chop(10);
        return image;
    }
    // Another user's process: its executable is hidden, its name is not.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
#endif
}

Holder holder_of(qint64 pid) {
    const QString image = process_image(pid);
    if (image.isEmpty()) return Holder::Unknown;
    QString name = QFileInfo(image).fileName();
#ifdef Q_OS_WIN
    name = name.toLower();
    if (name.endsWith(QStringLiteral(".exe"))) name.chop(4);
#endif
    return name == u"quillfern" || name == u"quillfern-cli" ? Holder::Quillfern : Holder::OtherProgram;
}
#else
// No way to ask which program a process runs here: any living one counts as ours.
Holder holder_of(qint64 pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) ? Holder::Quillfern : Holder::Unknown;
}
#endif

const QString kLockFileName = QStringLiteral(".quillfern-job.lock");

}  // namespace

bool names_job_lock_file(const QString& name) {
    return name.compare(kLockFileName, Qt::CaseInsensitive) == 0 || name.compare(kLockFileName + QStringLiteral(".rmlock"), Qt::CaseInsensitive) == 0;
}

JobLock::JobLock(const QString& download_dir)
    : path_(QDir(download_dir).filePath(kLockFileName)), lock_(path_) {
    QDir().mkpath(download_dir);
    lock_.setStaleLockTime(0);  // only a living process holds it; a crashed one's lock is taken over
    // QLockFile also takes a lock whose process does not carry the name it wrote (the window
    // is "Quillfern", its program "quillfern"); where the system's file locks do not work
    // (some network shares) that would run two jobs. A living Quillfern program on this
    // machine counts; any other process with that PID (after a reboot) holds nothing.
    qint64 pid = 0;
    QString host;
    QString name;
    if (lock_.getLockInfo(&pid, &host, &name) && host == QSysInfo::machineHostName() && pid != QCoreApplication::applicationPid()) {
        const Holder holder = holder_of(pid);
        if (holder == Holder::Quillfern) {
            busy_ = true;
            return;
        }
        // QLockFile itself takes a living process whose name it cannot read for the holder (on
        // Windows another user's, such as a service that got the PID after a reboot). A holder
        // that is still running keeps its file open or locked, so the removal fails then.
        if (holder == Holder::OtherProgram) lock_.removeStaleLockFile();
    }
    busy_ = !lock_.tryLock(0) && lock_.error() == QLockFile::LockFailedError;
}

}  // namespace quillfern
