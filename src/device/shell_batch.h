#pragma once

#include "device/hdc_runner.h"

#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace quillfern {

// Several device-shell commands in one round trip. Every hdc run costs a client start, a hop
// through the server and a device shell (50-70 ms on a lab device) however little the command
// does, so commands that follow each other anyway go together: each is followed by a marker
// line, and what each printed is then told apart and judged as if it had run alone.

// A question for the device that rides on a round trip made anyway, ahead of or behind that
// trip's own commands: its device-shell words, its share of the trip's time limit, and who takes
// the answer (unjudged, and not finished when the device did not answer it whole). When the
// trip ended before the rider's turn, it is not called.
struct Rider {
    QString words;
    int timeout_ms = 10000;
    std::function<void(const HdcOutput&)> answer;
};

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

}  // namespace quillfern
