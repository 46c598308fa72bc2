#pragma once

#include "device/hilog_line.h"

#include <QtCore/QByteArray>

namespace quillfern::cli {

// The app's log lines as `logs` prints them, written straight into `out` as UTF-8: a follow of
// hundreds of thousands of lines a second builds no document per line.
//
// Plain: the line, with control characters shown as U+FFFD (as everything this program prints
// to a terminal), and a line end.
void append_plain_line(QByteArray& out, const LogEntry& entry);
void append_plain_line(QByteArray& out, QByteArrayView line);
// Whether append_plain_line leaves every line of a text (whole lines, each ended by LF) as it
// is: such a text is printed as it came.
bool plain_as_is(QByteArrayView lines);
// JSON: one object per line, and a line end. A hilog line gives "time", "pid", "tid", "level",
// "domain", "process", "tag" and "message", in that order; any other line only "text". The same
// text nlohmann's dump() gives for that object.
void append_json_line(QByteArray& out, const LogEntry& entry);

}  // namespace quillfern::cli
