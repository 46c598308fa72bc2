#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace quillfern {

// How a streaming hdc run ended.
struct StreamEnd {
    enum class Reason {
        Stopped,      // the caller stopped it (or its cancel, or the program closing)
        Ended,        // the client ended by itself: the command ended, or the device went away
        StartFailed,  // hdc is missing or could not be started
    };
    Reason reason = Reason::Ended;
    QString error;  // StartFailed: why
    QString err;    // what the client printed on standard error
};

// Runs an hdc command that prints for as long as it runs (a log follow), blocking the calling
// thread (a worker, never the UI thread) until the child ends or `stop` returns true, and hands
// the output over as it arrives: each call of `output` gets what one read brought (it may end
// anywhere, in a line or in a character), so a fast stream costs one call per read.
//
// `stop` is asked at least every `poll_ms`; when it says stop, only the client is killed (its
// server and every other session on it live on). On the device, a command run with `exec` is
// then ended by the daemon; one started by `sh -c` would be left running. The runner's target,
// server, cancel and log apply; its time-out does not (a follow has no end).
StreamEnd stream_hdc(const HdcRunner& runner, const QStringList& command,
                     const std::function<void(const QByteArray& chunk)>& output,
                     const std::function<bool()>& stop, int poll_ms = 50);

}  // namespace quillfern
