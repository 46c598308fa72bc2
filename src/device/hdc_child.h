#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillfern {

// One hdc client, started and ended the one way the program does it:
// - in a process group of its own, so a Ctrl+C in the terminal reaches only this program, which
//   ends its children itself;
// - ended by the system when this program ends on any path, a crash or SIGKILL included (Linux:
//   the parent-death signal; Windows: a job object that kills its processes when the program's
//   handle to it closes). Neither reaches the background server the client may start: the signal
//   is not inherited across fork, and the job lets the client's own children leave it, so the
//   server, with every other program's session on it, outlives us;
// - in the root folder: the client writes its working folder into every `file send` between
//   double quotes, and a working folder holding one breaks every transfer;
// - on Windows without a console window;
// - listed, while it runs, among the clients kill_running_clients() ends.
class HdcChild final {
public:
    HdcChild();
    // A child still running is killed and reaped.
    ~HdcChild();
    HdcChild(const HdcChild&) = delete;
    HdcChild& operator=(const HdcChild&) = delete;

    // Starts `program` and waits until it runs; false when it did not start
    // (process().errorString() says why).
    bool start(const QString& program, const QStringList& args);
    QProcess& process() { return process_; }
    // Kills the child, only the child, and reaps it.
    void kill();

private:
    QProcess process_;
    int slot_ = -1;
};

// Ends every hdc client still running (not the hdc server). Safe to call from a signal handler.
void kill_running_clients();

// The window's SIGTERM, SIGHUP and SIGINT: the running clients are ended, then the program ends
// as the signal would have ended it. (The command line has handlers of its own.) Nothing on
// Windows, where the job object does it.
void end_clients_on_termination_signals();

}  // namespace quillfern
