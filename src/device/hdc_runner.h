#pragma once

#include "common/cancel.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace quillfern {

// The outcome of one hdc run: the full standard output on success, the failure text otherwise.
struct HdcResult {
    // What ended a run before the child did: the job's cancel (or the program closing), the
    // time-out, or more output than a run may return. The command may still be at work on the
    // device.
    enum class Cut { No, Cancelled, TimedOut, TooLong };
    bool success = false;
    QString output;
    Cut cut = Cut::No;
};

// Marker texts, matched in lower case as substrings of stdout + stderr.
extern const QStringList kNoDeviceMarkers;
extern const QStringList kHdcFailMarkers;
extern const QStringList kHdcTextErrorMarkers;

// Decodes a child's output: UTF-8 (bad bytes become U+FFFD), CR LF and lone CR become LF.
QString decode_output(const QByteArray& bytes);

// A text a run must print to count as done. hdc exits 0 whatever happened and some failures
// print no marker at all (a device lost in the middle of `file send`, or of a shell command), so
// a step whose success matters names the text that proves it.
struct Confirmation {
    QString marker;   // looked for, case-sensitive, in standard output
    QString failure;  // the failure text when it is missing; what was printed follows it
};

// What one hdc child printed, before any rule judged it.
struct HdcOutput {
    // The child ran to its end; otherwise `failure` says why not. Cut short for printing too much
    // (TooLong), `out` and `err` hold what came up to the limit, in whole lines.
    bool finished = false;
    QString failure;
    HdcResult::Cut cut = HdcResult::Cut::No;  // what ended it, when it was running
    bool crashed = false;
    int exit_code = 0;
    QString out;
    QString err;
};

// run_hdc_command: the one way the program runs hdc (apart from the version probe).
class HdcRunner final {
public:
    std::optional<QString> hdc_path;
    // `-s HOST:PORT`: the hdc server that has the devices, when it is not the local one.
    QString server;
    // `-t KEY`: the device every command goes to, so a second device plugged in cannot break it.
    QString target;
    // A cancelled job kills the running child and starts no other.
    CancelToken cancel;
    // False: the run goes on to its end or its time-out after a cancel (a short check of what the
    // cancel left on the device).
    bool stoppable = true;
    std::function<void(const QString&)> log;
    // Runs before the calling thread blocks on the child, so held-back log lines get painted.
    std::function<void()> before_wait;
    // Called on the calling thread while the child runs, with all it has printed on standard
    // output so far, whenever more came: for a command whose parts are read as each one ends.
    std::function<void(const QByteArray& printed)> on_output;
    int timeout_ms = 30000;
    // A bound shared by several runs (a whole bug report): a run ends by it as by its own
    // time-out, and none starts once it has passed.
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    // What one run may print on each stream. A question's answer is small; one past this (the dump
    // of a huge bundle, a log that prints without end) is cut here, the child ended, and the run
    // fails saying so, rather than held whole in memory.
    qint64 max_output_bytes = qint64(8) << 20;

    HdcResult run(const QStringList& command, bool show_output = true, const std::optional<Confirmation>& confirmation = {}) const;
    // The verdict on what a run of `command` printed, with its log line: run() is capture() and
    // then this. Also for the part of a longer device command that one step ran.
    HdcResult judge(const HdcOutput& output, const QStringList& command, bool show_output = true,
                    const std::optional<Confirmation>& confirmation = {}) const;
    // Runs the child and hands back what it printed, unjudged (for listings, where a device's
    // state such as "Offline" is data, not a failure). Logs the same lines as run().
    HdcOutput capture(const QStringList& command) const;
    // The arguments hdc gets: the server and the target first, then the command.
    QStringList arguments(const QStringList& command) const;

    // Classification of a finished run, without its log line. A run that would succeed without
    // printing the confirmation fails with its text and writes no line.
    struct Classified {
        HdcResult result;
        QString log_line;  // empty when the rule writes none
    };
    static Classified classify(const QString& out, const QString& err, int exit_code, bool show_output,
                               const std::optional<Confirmation>& confirmation = {});
};

// An hdc server address as `-s` takes it: HOST:PORT, with a host name (not starting with "-",
// which hdc would read as an option), an IPv4 address or a bracketed IPv6 address, and a port
// from 1 to 65535. A network device's address for `tconn` has the same form.
bool is_hdc_server_address(const QString& text);

// "HDC 服务器" as the user writes it: addresses separated by commas, semicolons or blanks, each
// once. Empty: the local server alone (an empty list). Nothing when one of them is no address.
std::optional<QStringList> parse_hdc_servers(const QString& text);

// A local path as `file send` and `file recv` take it: the client writes a transfer's paths into
// one command line and splits that line again at blanks outside double quotes, tabs and line
// ends, dropping every double quote, so a path holding one of those reaches hdc as another path.
// Nothing when hdc reads `path` as it is; else the path as a message shows it (absolute, native
// separators, tabs and line ends written \t, \n, \r).
std::optional<QString> hdc_misread_path(const QString& path);

}  // namespace quillfern
