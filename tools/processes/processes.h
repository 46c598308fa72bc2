#pragma once

#include <QtCore/QtGlobal>

// What the stand-ins and the tests ask of another process by its id.
namespace quillfern::processes {

// The process runs: it exists and is no zombie waiting for its parent.
bool alive(qint64 pid);

// Asks the process to end (SIGTERM, which the simulator's hilog reader answers by tidying up);
// Windows, which has no such request, ends it at once.
void end(qint64 pid);

}  // namespace quillfern::processes
