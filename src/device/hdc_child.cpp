#include "device/hdc_child.h"

#include <QtCore/QDir>

#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <signal.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace quillfern {
namespace {

// The clients running now, in slots a signal handler can read without locking.
constexpr int kClientSlots = 64;
std::atomic<qint64> g_clients[kClientSlots];

int take_slot(qint64 pid) {
    for (int slot = 0; slot < kClientSlots; ++slot) {
        qint64 empty = 0;
        if (g_clients[slot].compare_exchange_strong(empty, pid)) return slot;
    }
    return -1;
}

#ifdef Q_OS_WIN
// Every client is put into this job, and the system ends them all when the program's handle to
// it closes: it is never closed here, so that happens when the program ends, however it ends.
// The handle is not inheritable, so no child holds the job open. A process a client starts (its
// background server) leaves the job at once, silently.
HANDLE program_job() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (!made) return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}
#endif

}  // namespace

HdcChild::HdcChild() {
    process_.setWorkingDirectory(QDir::rootPath());
#ifndef Q_OS_WIN
    const pid_t parent = ::getpid();
    process_.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program ended before that was asked for: nothing would end this child.
        if (::getppid() != parent) ::_exit(127);
#else
        (void)parent;
#endif
    });
#endif
}

HdcChild::~HdcChild() {
    if (process_.state() != QProcess::NotRunning) kill();
    if (slot_ >= 0) g_clients[slot_].store(0);
}

bool HdcChild::start(const QString& program, const QStringList& args) {
#ifdef Q_OS_WIN
    // Started suspended and let go only once it is in the job: a client let go before would
    // outlive the program if it ended in that moment. `started` holds the child's handles, which
    // Qt keeps open until it has reaped it.
    PROCESS_INFORMATION* started = nullptr;
    process_.setCreateProcessArgumentsModifier([&started](QProcess::CreateProcessArguments* a) {
        a->flags |= CREATE_NO_WINDOW | CREATE_SUSPENDED;
        a->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        a->startupInfo->wShowWindow = SW_HIDE;
        started = a->processInformation;
    });
#endif
    process_.start(program, args);
    const bool running = process_.waitForStarted(10000);
#ifdef Q_OS_WIN
    if (running && started) {
        if (HANDLE job = program_job()) AssignProcessToJobObject(job, started->hProcess);
        ResumeThread(started->hThread);
    }
    process_.setCreateProcessArgumentsModifier({});
#endif
    if (!running) return false;
    process_.closeWriteChannel();
    slot_ = take_slot(process_.processId());
    return true;
}

void HdcChild::kill() {
    process_.kill();
    process_.waitForFinished(5000);
}

void kill_running_clients() {
    for (std::atomic<qint64>& client : g_clients) {
        const qint64 pid = client.load();
        if (pid <= 0) continue;
#ifdef Q_OS_WIN
        if (HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
            TerminateProcess(handle, 1);
            CloseHandle(handle);
        }
#else
        ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
    }
}

#ifndef Q_OS_WIN
namespace {

extern "C" void end_clients_and_die(int signal) {
    kill_running_clients();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace
#endif

void end_clients_on_termination_signals() {
#ifndef Q_OS_WIN
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) std::signal(signal, end_clients_and_die);
#endif
}

}  // namespace quillfern
