#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace quillfern {

// Several device-shell commands in one round trip. Every hdc run costs a client start, a hop
// through the server, a device shell and the trip back (40-110 ms on a lab device) however
// little the command does, so commands that follow each other anyway go together: each is
// followed by a marker line, and what each printed is then told apart and judged as if it had
// run alone.

// `shell` and one argument: each part's words, then the marker ("A; echo M; B; echo M"). The
// parts run one after the other, whatever each printed.
QStringList batch_command(const QStringList& parts);

// What each part printed, from what the whole run printed. A part whose marker came finished
// on its own: only its text, exit status 0. The first part without its marker gets what ended
// the run (hdc's own failure, a time-out or a cancel, a device lost half-way, the client's
// standard error and exit status); the parts after it never ran and are left out, so fewer
// answers than parts come back then.
struct BatchAnswers {
    std::vector<HdcOutput> parts;
    bool ended = false;  // the last of `parts` ran to its end: its marker came
};
BatchAnswers split_batch(const HdcOutput& whole, qsizetype parts);

// The proof that a part ran to its end, for a part whose own words prove nothing (a command
// that prints nothing when it works): its marker, missing from a part cut short.
Confirmation part_end_confirmation(const QString& failure);

// One command of a sequence that runs in as few round trips as it allows.
struct TripUnit {
    QStringList command;  // hdc's arguments; `shell` and one argument to share a trip
    int timeout_ms = 30000;
    bool shares_trip = false;  // goes in one trip with the unit before it (both device-shell commands)
    QString announce;          // the runner logs it as the device begins the unit (before the trip, when it opens one)
    // Takes what the unit printed, as soon as it has ended: `ended` is false when the trip
    // stopped inside it (what stopped it is in `part`). `trip` is the command that ran. False:
    // the sequence ends here.
    std::function<bool(const HdcOutput& part, bool ended, const QStringList& trip)> take;
};

// Runs the units in order, the ones that share a trip as one device command (bounded by the
// longest time-out among them) whose parts are handed over as each ends, while the trip still
// runs (a unit may ask the device something meanwhile, with a call of its own). The units after
// one that a trip stopped inside (a time-out, a device lost half-way) get a trip of their own.
// False when a unit ended the sequence, or the runner's cancel did before a trip.
bool run_units(const HdcRunner& runner, const std::vector<TripUnit>& units);

}  // namespace quillfern
