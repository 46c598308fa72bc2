#include "conformance.h"

#include "package_writer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <nlohmann/json.hpp>

namespace quillfern::conformance {
namespace {

using json = nlohmann::ordered_json;

const QString kFolder = QStringLiteral("data/local/tmp/q");
const QString kOddName = QStringLiteral("公共 库 (1).hsp");

// A device-shell command as the program sends it: `shell` and one argument.
QStringList shell(const QString& target, const QString& command) {
    return {QStringLiteral("-t"), target, QStringLiteral("shell"), command};
}

QString install_command(const QString& hsp, const QString& hap) {
    return QStringLiteral("bm install -p %1/%2 -p %1/%3").arg(kFolder, hsp, hap);
}

// The install job's folder step, word for word.
QString folder_command(const QString& folder) {
    return QStringLiteral("[ -d %1 ] || rm -f %1; mkdir -p %1 && [ -d %1 ] && echo quillfern-deploy-folder-ready").arg(folder);
}

QStringList send(const QString& target, const QString& file, const QString& remote) {
    return {QStringLiteral("-t"), target, QStringLiteral("file"), QStringLiteral("send"), QStringLiteral("{local}/") + file, remote};
}

const QString d0 = QStringLiteral("{dev0}");
const QString d1 = QStringLiteral("{dev1}");

auto fresh(int devices) {
    return [devices](World& w) { w.fresh(devices); };
}

// A follow ended by the client once its first heartbeat came.
Printed follow(World& w, const QStringList& args) { return w.run_until(w.expanded(args), QByteArrayLiteral("heartbeat")); }

// A run of the client from a working folder holding a double quote.
Printed in_quoted_folder(World& w, const QStringList& args) {
    const QString folder = QDir(w.local_dir).filePath(QStringLiteral("c\"wd"));
    QDir().mkpath(folder);
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    Printed printed = w.hdc(args);
    QDir::setCurrent(before);
    return printed;
}

// What runs on the device a moment after the client went.
Printed readers(World& w, const QStringList&) {
    QThread::msleep(1500);
    return {QByteArray("hilog readers: ") + QByteArray::number(w.hilog_readers(0)) + '\n', {}, 0};
}

const QString kShot = QStringLiteral("/data/local/tmp/quillfern-shot.jpeg");
// The launch check's poll and fetch, word for word.
const QString kLaunchPoll = QStringLiteral("pidof %1 || echo quillfern-not-running; ls -1 %2; echo quillfern-faults-listed").arg(kBundle, kFaults);
const QString kFaultFetch = QStringLiteral("head -c 2097153 %1/{fault0}; echo; echo quillfern-fault-log-end").arg(kFaults);
// The fault-log tools' listing: the clock, the bundle's dump and the folder's names in one
// question, then each log's size and header by its name.
const QString kFaultOverview = QStringLiteral("date +%s%z; echo quillfern-clock-read; bm dump -n %1; echo quillfern-bundle-read; ls -1 %2; echo quillfern-faults-listed")
                                   .arg(kBundle, kFaults);
const QString kFaultHeader =
    QStringLiteral("echo quillfern-fault-0; wc -c %1/{fault0}; head -c 4096 %1/{fault0}; echo; echo quillfern-fault-0-end").arg(kFaults);

// `file recv` of a folder, and what it left in the local folder.
Printed received_folder(World& w, const QStringList& args) {
    Printed printed = w.hdc(args);
    QStringList files;
    for (QDirIterator it(w.local_dir, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        files.append(QDir(w.local_dir).relativeFilePath(it.next()));
    }
    files.sort();
    printed.out += "local: " + files.join(QStringLiteral(", ")).toUtf8() + '\n';
    return printed;
}
// `file recv` into a local path the client splits again at its double quote: where the file went.
Printed received_beside(World& w, const QStringList& args) {
    for (const char* folder : {"a\"b", "ab"}) QDir(w.local_dir).mkpath(QLatin1String(folder));
    Printed printed = w.hdc(args);
    QStringList files;
    for (const char* folder : {"a\"b", "ab"}) {
        for (const QString& name : QDir(QDir(w.local_dir).filePath(QLatin1String(folder))).entryList(QDir::Files)) {
            files.append(QLatin1String(folder) + u'/' + name);
        }
    }
    printed.out += "local: " + files.join(QStringLiteral(", ")).toUtf8() + '\n';
    return printed;
}
const QString kPidofAsked = QStringLiteral("pidof %1 || echo quillfern-not-running").arg(kBundle);
// The log follow's one command, word for word (with -z 0: only what comes).
const QString kFollowAsked =
    QStringLiteral("for p in $(pidof %1); do echo quillfern-pid $p; exec hilog -P $p -z 0; done; echo quillfern-not-running").arg(kBundle);

// Commands sharing one round trip, each followed by the marker, as the install job sends them.
QString together(const QStringList& parts) {
    return parts.join(QStringLiteral("; echo quillfern:part-end; ")) + QStringLiteral("; echo quillfern:part-end");
}
const QString kShared = QStringLiteral("data/local/tmp/qs");
const QString kStart = QStringLiteral("aa start -a EntryAbility -b %1 -m entry").arg(kBundle);

// The packages sent into the shared trips' folder and installed.
void installed_from_shared(World& w) {
    w.hdc(shell(d0, folder_command(kShared)));
    for (const char* file : {"a.hsp", "a.hap"}) w.hdc(send(d0, QLatin1String(file), kShared));
    w.hdc(shell(d0, QStringLiteral("bm install -p %1/a.hsp -p %1/a.hap").arg(kShared)));
}

std::vector<Row> make_table() {
    const QString ready_install = install_command(QStringLiteral("a.hsp"), QStringLiteral("a.hap"));
    return {
        // No device at all: the most common state of all.
        {QStringLiteral("version"), {QStringLiteral("--version")}, fresh(0), {}},
        {QStringLiteral("version, short"), {QStringLiteral("-v")}, {}, {}},
        {QStringLiteral("list, none"), {QStringLiteral("list"), QStringLiteral("targets")}, {}, {}},
        {QStringLiteral("list -v, none"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")}, {}, {}},
        {QStringLiteral("shell, no device"), {QStringLiteral("shell"), QStringLiteral("echo hi")}, {}, {}},
        {QStringLiteral("-t a key never seen"), shell(d0, QStringLiteral("echo hi")), {}, {}},
        {QStringLiteral("tconn, nothing listening"), {QStringLiteral("tconn"), QStringLiteral("{silent}")}, {}, {}},
        {QStringLiteral("list -v after a failed tconn"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")}, {}, {}},
        {QStringLiteral("tconn without a port"), {QStringLiteral("tconn"), QStringLiteral("127.0.0.1")}, {}, {}},
        {QStringLiteral("-s, no server there"), {QStringLiteral("-s"), QStringLiteral("{absent}"), QStringLiteral("list"), QStringLiteral("targets")}, {}, {}},
        {QStringLiteral("-s, no server there, version"), {QStringLiteral("-s"), QStringLiteral("{absent}"), QStringLiteral("--version")}, {}, {}},

        // One device: every command the install job, device ID and uninstall use.
        {QStringLiteral("list, one"), {QStringLiteral("list"), QStringLiteral("targets")}, fresh(1), {}},
        {QStringLiteral("list -v, one"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")}, {}, {}},
        {QStringLiteral("shell without -t, one device"), {QStringLiteral("shell"), QStringLiteral("echo hi")}, {}, {}},
        {QStringLiteral("-t unknown"), shell(QStringLiteral("nosuch"), QStringLiteral("ls")), {}, {}},
        {QStringLiteral("tconn, connected"), {QStringLiteral("tconn"), d0}, {}, {}},
        {QStringLiteral("udid"), shell(d0, QStringLiteral("bm get --udid")), {}, {}},
        {QStringLiteral("shell exit 3"), shell(d0, QStringLiteral("exit 3")), {}, {}},
        {QStringLiteral("folder made"), shell(d0, folder_command(kFolder)), {}, {}},
        {QStringLiteral("folder made again"), shell(d0, folder_command(kFolder)), {}, {}},
        {QStringLiteral("rm -f"), shell(d0, QStringLiteral("rm -f %1/a.hsp %1/a.hap").arg(kFolder)), {}, {}},
        {QStringLiteral("send into a folder"), send(d0, QStringLiteral("a.hsp"), kFolder), {}, {}},
        {QStringLiteral("send the hap"), send(d0, QStringLiteral("a.hap"), kFolder), {}, {}},
        {QStringLiteral("send into a missing path"), send(d0, QStringLiteral("a.hsp"), QStringLiteral("data/local/tmp/missing")), {}, {}},
        {QStringLiteral("send into a missing path with a slash"), send(d0, QStringLiteral("a.hsp"), QStringLiteral("data/local/tmp/missing2/")), {}, {}},
        {QStringLiteral("send a missing local file"), send(d0, QStringLiteral("nosuch.hap"), kFolder), {}, {}},
        {QStringLiteral("folder step over a stray file"), shell(d0, folder_command(QStringLiteral("data/local/tmp/missing"))), {}, {}},
        {QStringLiteral("force-stop, not installed"), shell(d0, QStringLiteral("aa force-stop ") + kBundle), {},
         QStringLiteral("the lab's aa stand-in never fails force-stop; the simulator prints the device's failure text for a bundle "
                        "that is not installed; the job goes on either way")},
        {QStringLiteral("uninstall, not installed"), shell(d0, QStringLiteral("bm uninstall -n ") + kBundle), {}, {}},
        {QStringLiteral("dump -n, not installed"), shell(d0, QStringLiteral("bm dump -n ") + kBundle), {}, {}},
        {QStringLiteral("install"), shell(d0, ready_install), {}, {}},
        {QStringLiteral("dump -n"), shell(d0, QStringLiteral("bm dump -n ") + kBundle), {}, {}},
        {QStringLiteral("dump -a"), shell(d0, QStringLiteral("bm dump -a")), {}, {}},
        {QStringLiteral("start"), shell(d0, QStringLiteral("aa start -a EntryAbility -b %1 -m entry").arg(kBundle)), {}, {}},
        {QStringLiteral("start, no such ability"), shell(d0, QStringLiteral("aa start -a NoAbility -b %1 -m entry").arg(kBundle)), {}, {}},
        {QStringLiteral("force-stop"), shell(d0, QStringLiteral("aa force-stop ") + kBundle), {}, {}},
        {QStringLiteral("install, a missing file"), shell(d0, install_command(QStringLiteral("a.hsp"), QStringLiteral("nosuch.hap"))), {}, {}},
        {QStringLiteral("install, downgrade"),
         shell(d0, install_command(QStringLiteral("old.hsp"), QStringLiteral("old.hap"))),
         [](World& w) {
             for (const char* file : {"old.hsp", "old.hap", "other.hsp", "bad.hap"}) {
                 w.hdc(send(d0, QLatin1String(file), kFolder));
             }
         },
         {}},
        {QStringLiteral("install, not a package"), shell(d0, install_command(QStringLiteral("a.hsp"), QStringLiteral("bad.hap"))), {}, {}},
        {QStringLiteral("install, bundle names differ"), shell(d0, install_command(QStringLiteral("other.hsp"), QStringLiteral("a.hap"))), {}, {}},
        {QStringLiteral("uninstall"), shell(d0, QStringLiteral("bm uninstall -n ") + kBundle), {}, {}},

        // A device lost in the middle of a transfer, and what the client says of it afterwards.
        {QStringLiteral("send, device lost half-way"), send(d0, QStringLiteral("big.hap"), kFolder),
         [](World& w) { w.lose_during_next_send(0); }, {}},
        {QStringLiteral("list -v, lost device"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")}, {}, {}},
        {QStringLiteral("list, lost device"), {QStringLiteral("list"), QStringLiteral("targets")}, {}, {}},
        {QStringLiteral("shell, lost device"), shell(d0, QStringLiteral("echo hi")), {}, {}},
        {QStringLiteral("tconn, device gone"), {QStringLiteral("tconn"), d0}, {}, {}},
        {QStringLiteral("list -v, daemon restarted"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")},
         [](World& w) { w.restart_device(0); }, {}},
        {QStringLiteral("shell, daemon restarted"), shell(d0, QStringLiteral("echo hi")), {}, {}},
        {QStringLiteral("tconn, daemon restarted"), {QStringLiteral("tconn"), d0}, {}, {}},
        {QStringLiteral("tconn, again"), {QStringLiteral("tconn"), d0}, {}, {}},
        {QStringLiteral("list -v, reconnected"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")}, {}, {}},
        {QStringLiteral("shell, reconnected"), shell(d0, QStringLiteral("echo hi")), {}, {}},
        {QStringLiteral("tconn -remove, connected"), {QStringLiteral("tconn"), d0, QStringLiteral("-remove")}, {}, {}},
        {QStringLiteral("list -v, connection removed"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")}, {}, {}},
        {QStringLiteral("tconn -remove, not connected"), {QStringLiteral("tconn"), d0, QStringLiteral("-remove")}, {}, {}},
        {QStringLiteral("tconn after -remove"), {QStringLiteral("tconn"), d0}, {}, {}},

        // A device lost while bm installs: the client returns what was printed so far.
        {QStringLiteral("install, device lost while bm works"), shell(d0, ready_install),
         [](World& w) { w.lose_during_next_install(0); }, {}},
        {QStringLiteral("list -v, lost during install"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")}, {}, {}},

        // Commands sharing one round trip: the fault logs, the stop, the removal and the folder
        // ahead of the uploads; the first start, the pause, the verification, the second start
        // and the launch check's first look after the install; a device lost half-way through.
        {QStringLiteral("shared trip: ahead of the uploads"),
         shell(d0, together({QStringLiteral("ls -1 %1; echo quillfern-faults-listed").arg(kFaults), QStringLiteral("aa force-stop ") + kBundle,
                             QStringLiteral("bm uninstall -n ") + kBundle, folder_command(kShared), QStringLiteral("rm -f %1/a.hsp %1/a.hap").arg(kShared)})),
         [](World& w) {
             w.fresh(1);
             installed_from_shared(w);
         },
         {}},
        {QStringLiteral("shared trip: after the install"),
         shell(d0, together({kStart, QStringLiteral("sleep 2; bm dump -n ") + kBundle, kStart, kLaunchPoll})), installed_from_shared, {}},
        {QStringLiteral("shared trip: device lost while bm works"),
         shell(d0, together({QStringLiteral("aa force-stop ") + kBundle, QStringLiteral("bm install -p %1/a.hsp -p %1/a.hap").arg(kShared), kStart})),
         [](World& w) { w.lose_during_next_install(0); }, {}},

        // Two devices.
        {QStringLiteral("list, two"), {QStringLiteral("list"), QStringLiteral("targets")}, fresh(2), {}},
        {QStringLiteral("list -v, two"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")}, {}, {}},
        {QStringLiteral("shell without -t, two devices"), {QStringLiteral("shell"), QStringLiteral("echo hi")}, {}, {}},
        {QStringLiteral("send without -t, two devices"),
         {QStringLiteral("file"), QStringLiteral("send"), QStringLiteral("{local}/a.hsp"), QStringLiteral("data/local/tmp")}, {}, {}},
        {QStringLiteral("-t the second"), shell(d1, QStringLiteral("echo hi")), {}, {}},
        {QStringLiteral("list -v, second stopped"), {QStringLiteral("list"), QStringLiteral("targets"), QStringLiteral("-v")},
         [](World& w) { w.stop_device(1); }, {}},
        {QStringLiteral("list, second stopped"), {QStringLiteral("list"), QStringLiteral("targets")}, {}, {}},
        {QStringLiteral("shell without -t, one of two left"), {QStringLiteral("shell"), QStringLiteral("echo hi")}, {}, {}},
        {QStringLiteral("-t the stopped one"), shell(d1, QStringLiteral("echo hi")), {}, {}},

        // Packages from this computer: a file name with blanks and CJK, and one install of an
        // entry, a feature and two HSPs.
        {QStringLiteral("local files: send a name with blanks and CJK"), send(d0, kOddName, kFolder),
         [](World& w) {
             w.fresh(1);
             w.hdc(shell(d0, folder_command(kFolder)));
         },
         {}},
        // The client splits its command line again at double quotes and drops them: a local
        // path holding one takes the remote path with it, one holding two names another file.
        {QStringLiteral("local files: send a path holding a double quote"), send(d0, QStringLiteral("q\"x.hap"), kFolder), {}, {}},
        {QStringLiteral("local files: send a path holding two double quotes"), send(d0, QStringLiteral("a\"\".hsp"), kFolder), {}, {}},
        // The client writes its working folder between double quotes into the same line.
        {QStringLiteral("local files: send from a working folder holding a double quote"), send(d0, QStringLiteral("a.hsp"), kFolder), {},
#ifdef Q_OS_WIN
         QStringLiteral("no Windows folder holds a double quote"),
#else
         {},
#endif
         in_quoted_folder},
        {QStringLiteral("local files: install an entry, a feature and two HSPs"),
         shell(d0, QStringLiteral("bm install -p %1/a.hsp -p '%1/%2' -p %1/feature.hap -p %1/a.hap").arg(kFolder, kOddName)),
         [](World& w) {
             for (const char* file : {"a.hsp", "feature.hap", "a.hap"}) w.hdc(send(d0, QLatin1String(file), kFolder));
         },
         {}},
        {QStringLiteral("local files: dump -n"), shell(d0, QStringLiteral("bm dump -n ") + kBundle), {}, {}},

        // After an install: the app's process, its log, a screenshot, the device's parameters.
        {QStringLiteral("after install: pidof, not running"), shell(d0, QStringLiteral("pidof ") + kBundle),
         [](World& w) {
             w.fresh(1);
             w.hdc(shell(d0, folder_command(kFolder)));
             for (const char* file : {"a.hsp", "a.hap"}) w.hdc(send(d0, QLatin1String(file), kFolder));
             w.hdc(shell(d0, install_command(QStringLiteral("a.hsp"), QStringLiteral("a.hap"))));
         },
         {}},
        {QStringLiteral("after install: pidof, not running, as the program asks"), shell(d0, kPidofAsked), {}, {}},
        {QStringLiteral("after install: the follow, not running, as the program asks"), shell(d0, kFollowAsked), {}, {}},
        {QStringLiteral("after install: hilog -x before any log"), shell(d0, QStringLiteral("hilog -x")), {}, {}},
        {QStringLiteral("after install: start"), shell(d0, QStringLiteral("aa start -a EntryAbility -b %1 -m entry").arg(kBundle)), {}, {}},
        {QStringLiteral("pidof, running"), shell(d0, QStringLiteral("pidof ") + kBundle), {}, {}},
        {QStringLiteral("pidof, running, as the program asks"), shell(d0, kPidofAsked), {}, {}},
        {QStringLiteral("hilog -x"), shell(d0, QStringLiteral("hilog -x")), {}, {}},
        {QStringLiteral("hilog -x -P"), shell(d0, QStringLiteral("hilog -x -P {pid}")), {}, {}},
        {QStringLiteral("hilog -x -T, a tag with ::"), shell(d0, QStringLiteral("hilog -x -T OHOS::RS")), {}, {}},
        {QStringLiteral("hilog -x -L"), shell(d0, QStringLiteral("hilog -x -L W,E")), {}, {}},
        {QStringLiteral("hilog -x -P -z"), shell(d0, QStringLiteral("hilog -x -P {pid} -z 2")), {}, {}},
        {QStringLiteral("hilog follow with exec, ended by the client"), shell(d0, QStringLiteral("exec hilog -P {pid} -z 0")), {},
         {}, follow},
        {QStringLiteral("hilog readers left after a follow with exec"), {QStringLiteral("(hilog readers on {dev0})")}, {}, {}, readers},
        {QStringLiteral("the follow as the program asks, ended by the client"), shell(d0, kFollowAsked), {}, {}, follow},
        {QStringLiteral("hilog readers left after the program's follow"), {QStringLiteral("(hilog readers on {dev0})")}, {}, {}, readers},
        {QStringLiteral("hilog follow without exec, ended by the client"), shell(d0, QStringLiteral("hilog -P {pid} -z 0")), {}, {},
         follow},
        {QStringLiteral("hilog readers left after a follow without exec"), {QStringLiteral("(hilog readers on {dev0})")}, {}, {}, readers},
        {QStringLiteral("hilog -r"), shell(d0, QStringLiteral("hilog -r")), [](World& w) { w.end_hilog_readers(0); }, {}},
        {QStringLiteral("hilog -x after -r"), shell(d0, QStringLiteral("hilog -x")), {}, {}},
        {QStringLiteral("snapshot_display"), shell(d0, QStringLiteral("snapshot_display -f ") + kShot), {}, {}},
        {QStringLiteral("snapshot_display, outside /data/local/tmp"), shell(d0, QStringLiteral("snapshot_display -f /data/quillfern-shot.jpeg")), {}, {}},
        {QStringLiteral("snapshot_display, not .jpeg"), shell(d0, QStringLiteral("snapshot_display -f /data/local/tmp/quillfern-shot.png")), {}, {}},
        {QStringLiteral("file recv"), {QStringLiteral("-t"), d0, QStringLiteral("file"), QStringLiteral("recv"), kShot, QStringLiteral("{local}/截屏 1.jpeg")}, {}, {}},
        {QStringLiteral("file recv, no such file"),
         {QStringLiteral("-t"), d0, QStringLiteral("file"), QStringLiteral("recv"), QStringLiteral("/data/local/tmp/nosuch.jpeg"), QStringLiteral("{local}/nosuch.jpeg")}, {}, {}},
        {QStringLiteral("rm -f the screenshot"), shell(d0, QStringLiteral("rm -f ") + kShot), {}, {}},
        {QStringLiteral("param get"), shell(d0, QStringLiteral("param get const.product.model")), {}, {}},
        {QStringLiteral("param get, the program's three"),
         shell(d0, QStringLiteral("param get const.product.model; param get const.product.software.version; param get const.ohos.apiversion")), {}, {}},
        {QStringLiteral("param get, unknown key"), shell(d0, QStringLiteral("param get const.no.such")), {}, {}},

        // The launch check: the app's PID and the fault-log folder in one question, before and
        // after the app faulted; the fault log fetched; the folder received whole.
        {QStringLiteral("launch check: poll, running, no fault log yet"), shell(d0, kLaunchPoll), {}, {}},
        {QStringLiteral("launch check: start, set to fault after 1.5 s"), shell(d0, QStringLiteral("aa start -a EntryAbility -b %1 -m entry").arg(kBundle)),
         [](World& w) {
             w.hdc(shell(d0, QStringLiteral("aa force-stop ") + kBundle));
             w.fault_after_start(0, 1.5, QStringLiteral("jscrash"));
         },
         {}},
        {QStringLiteral("launch check: pidof after the process ended"), shell(d0, QStringLiteral("pidof ") + kBundle),
         [](World&) { QThread::msleep(2500); }, {}},
        {QStringLiteral("launch check: poll after the fault"), shell(d0, kLaunchPoll), {}, {}},
        {QStringLiteral("launch check: the fault log fetched"), shell(d0, kFaultFetch), {}, {}},
        {QStringLiteral("launch check: head -c, no such file"), shell(d0, QStringLiteral("head -c 10 %1/nosuch.log").arg(kFaults)), {}, {}},
        {QStringLiteral("file recv, a folder into a new local folder"),
         {QStringLiteral("-t"), d0, QStringLiteral("file"), QStringLiteral("recv"), kFaults, QStringLiteral("{local}/faults")}, {}, {}, received_folder},
        {QStringLiteral("file recv, a folder into an existing local folder"),
         {QStringLiteral("-t"), d0, QStringLiteral("file"), QStringLiteral("recv"), kFaults, QStringLiteral("{local}/faults")}, {}, {}, received_folder},
        {QStringLiteral("file recv, an empty folder"),
         {QStringLiteral("-t"), d0, QStringLiteral("file"), QStringLiteral("recv"), QStringLiteral("/data/local/tmp/q-empty"), QStringLiteral("{local}/empty")},
         [](World& w) { w.hdc(shell(d0, QStringLiteral("mkdir -p /data/local/tmp/q-empty"))); }, {}, received_folder},

        // The fault-log tools: the listing, a log's size and header, one log received by its name.
        {QStringLiteral("fault logs: clock, dump and folder in one question"), shell(d0, kFaultOverview), {}, {}},
        {QStringLiteral("fault logs: a log's size and header by its name"), shell(d0, kFaultHeader), {}, {}},
        {QStringLiteral("fault logs: wc -c, no such file"), shell(d0, QStringLiteral("wc -c %1/nosuch.log").arg(kFaults)), {}, {}},
        {QStringLiteral("file recv, one fault log by its name"),
         {QStringLiteral("-t"), d0, QStringLiteral("file"), QStringLiteral("recv"), kFaults + QStringLiteral("/{fault0}"), QStringLiteral("{local}/{fault0}.part")},
         {}, {}},
        {QStringLiteral("file recv into a missing local folder"),
         {QStringLiteral("-t"), d0, QStringLiteral("file"), QStringLiteral("recv"), kFaults + QStringLiteral("/{fault0}"), QStringLiteral("{local}/nosuch/{fault0}")},
         {}, {}},
        {QStringLiteral("file recv into a local path holding a double quote"),
         {QStringLiteral("-t"), d0, QStringLiteral("file"), QStringLiteral("recv"), kFaults + QStringLiteral("/{fault0}"), QStringLiteral("{local}/a\"b/{fault0}")}, {},
#ifdef Q_OS_WIN
         QStringLiteral("no Windows folder holds a double quote"),
#else
         {},
#endif
         received_beside},
    };
}

// Replaces what changes from run to run, so that two runs (and two worlds) compare.
QByteArray normalize(QByteArray bytes, World& world, const QString& local_dir, bool received) {
    QString text = QString::fromUtf8(bytes);
    text.replace(local_dir, QStringLiteral("{local}"));
    for (int i = 0; i < 2; ++i) {
        if (!world.udid(i).isEmpty()) text.replace(world.udid(i), QStringLiteral("{udid%1}").arg(i));
        text.replace(world.key(i), QStringLiteral("{dev%1}").arg(i));
    }
    text.replace(world.absent_server(), QStringLiteral("{absent}"));
    if (const QString pid = world.app_pid(0); !pid.isEmpty()) {
        text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(pid)), QStringLiteral("{pid}"));
    }
    text.replace(world.nothing_listening(), QStringLiteral("{silent}"));
    static const QList<std::pair<QRegularExpression, QString>> varying = {
        {QRegularExpression(QStringLiteral("time:\\d+ms rate:[\\d.]+kB/s")), QStringLiteral("time:{ms}ms rate:{rate}kB/s")},
        {QRegularExpression(QStringLiteral("\\[F\\]\\[[0-9-]+ [0-9:.]+\\]")), QStringLiteral("[F][{time}]")},
        {QRegularExpression(QStringLiteral("channelId:\\d+")), QStringLiteral("channelId:{n}")},
        {QRegularExpression(QStringLiteral("\"(installTime|uid)\": \\d+")), QStringLiteral("\"\\1\": {n}")},
        // `date +%s%z`: the device's clock and zone.
        {QRegularExpression(QStringLiteral("^\\d{9,11}[+-]\\d{4}$"), QRegularExpression::MultilineOption), QStringLiteral("{clock}")},
    };
    for (const auto& [pattern, replacement] : varying) text.replace(pattern, replacement);
    // A fault log: its name's milliseconds, its time, and its process's PID wherever it shows.
    // The Windows client ends its lines in CR LF, and `$` stops only before the LF.
    static const QRegularExpression fault_pid(QStringLiteral("^Pid:(\\d+)\r?$"), QRegularExpression::MultilineOption);
    if (const QRegularExpressionMatch m = fault_pid.match(text); m.hasMatch()) {
        text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(m.captured(1))), QStringLiteral("{pid}"));
    }
    static const QList<std::pair<QRegularExpression, QString>> fault = {
        {QRegularExpression(QStringLiteral("(jscrash|cppcrash|appfreeze)-([A-Za-z0-9._]+)-(\\d+)-\\d+\\.log")), QStringLiteral("\\1-\\2-\\3-{ms}.log")},
        {QRegularExpression(QStringLiteral("^Timestamp:[^\r\n]*"), QRegularExpression::MultilineOption), QStringLiteral("Timestamp:{time}")},
    };
    for (const auto& [pattern, replacement] : fault) text.replace(pattern, replacement);
    // A hilog line starts with its time.
    static const QRegularExpression log_time(QStringLiteral("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"), QRegularExpression::MultilineOption);
    text.replace(log_time, QStringLiteral("{time}"));
    // What `file recv` brings is the device's screen, whose size is the device's own.
    if (received) text.replace(QRegularExpression(QStringLiteral("^FileTransfer finish, Size:\\d+,")), QStringLiteral("FileTransfer finish, Size:{bytes},"));
    return text.toUtf8();
}

QStringList expand(QStringList args, World& world) {
    for (QString& a : args) {
        a.replace(QStringLiteral("{pid}"), world.app_pid(0));
        if (a.contains(QStringLiteral("{fault0}"))) a.replace(QStringLiteral("{fault0}"), world.fault_log(0));
        a.replace(QStringLiteral("{local}"), world.local_dir);
        a.replace(QStringLiteral("{dev0}"), world.key(0));
        a.replace(QStringLiteral("{dev1}"), world.key(1));
        a.replace(QStringLiteral("{absent}"), world.absent_server());
        a.replace(QStringLiteral("{silent}"), world.nothing_listening());
    }
    return args;
}

}  // namespace

Printed World::hdc(const QStringList& args) { return run(expand(args, *this)); }

QStringList World::expanded(const QStringList& args) { return expand(args, *this); }

Printed run_process_until(QProcess& process, const QString& program, const QStringList& args, const QByteArray& until) {
    process.start(program, args);
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
        const qsizetype at = out.indexOf(until);
        if (at < 0) continue;
        const qsizetype end = out.indexOf('\n', at);
        if (end < 0) continue;
        out.truncate(end + 1);
        break;
    }
    // Only the client, as the program ends it.
    process.kill();
    process.waitForFinished(5000);
    return {out, process.readAllStandardError(), 0};
}

const std::vector<Row>& table() {
    static const std::vector<Row> rows = make_table();
    return rows;
}

bool write_local_packages(const QString& dir, QString* error, int big_bytes) {
    using tools::PackageDescription;
    auto described = [](const QString& bundle, const QString& type, int code, int payload = 4096, const QString& module = {}) {
        PackageDescription p;
        p.bundle_name = bundle;
        p.module_type = type;
        p.module_name = !module.isEmpty() ? module : type == u"shared" ? QStringLiteral("library") : QStringLiteral("entry");
        p.version_code = code;
        p.version_name = QStringLiteral("1.0.%1").arg(code % 10);
        p.payload_bytes = payload;
        return p;
    };
    const QList<std::pair<QString, PackageDescription>> packages = {
        {QStringLiteral("a.hap"), described(kBundle, QStringLiteral("entry"), 1000001)},
        {QStringLiteral("a.hsp"), described(kBundle, QStringLiteral("shared"), 1000001)},
        {QStringLiteral("old.hap"), described(kBundle, QStringLiteral("entry"), 1000000)},
        {QStringLiteral("old.hsp"), described(kBundle, QStringLiteral("shared"), 1000000)},
        {QStringLiteral("other.hsp"), described(QStringLiteral("com.example.other"), QStringLiteral("shared"), 1000001)},
        {kOddName, described(kBundle, QStringLiteral("shared"), 1000001, 4096, QStringLiteral("common"))},
        {QStringLiteral("feature.hap"), described(kBundle, QStringLiteral("feature"), 1000001, 4096, QStringLiteral("camera"))},
        // Large enough that a device can be lost while it is on its way.
        {QStringLiteral("big.hap"), described(kBundle, QStringLiteral("entry"), 1000001, big_bytes)},
    };
    QDir().mkpath(dir);
    for (const auto& [name, package] : packages) {
        if (!tools::write_package(QDir(dir).filePath(name), package, error)) return false;
    }
    QFile bad(QDir(dir).filePath(QStringLiteral("bad.hap")));
    if (!bad.open(QIODevice::WriteOnly | QIODevice::Truncate) || bad.write("not a zip archive\n") < 0) {
        if (error) *error = bad.errorString();
        return false;
    }
    return true;
}

void to_linux_line_ends(std::vector<Result>& results) {
    for (Result& r : results) {
        r.printed.out.replace("\r\n", "\n");
        r.printed.err.replace("\r\n", "\n");
    }
}

std::vector<Result> run_table(World& world, const QString& local_dir, const QString& only) {
    std::vector<Result> results;
    // Every row runs, as later rows build on what earlier ones left; the filter only chooses
    // which ones are reported.
    world.local_dir = local_dir;
    for (const Row& row : table()) {
        if (row.before) row.before(world);
        Printed printed = row.run ? row.run(world, row.args) : world.hdc(row.args);
        const bool received = row.args.contains(QStringLiteral("recv"));
        printed.out = normalize(printed.out, world, local_dir, received);
        printed.err = normalize(printed.err, world, local_dir, received);
        if (!only.isEmpty() && !row.name.contains(only)) continue;
        results.push_back({row.name, row.args, printed});
    }
    return results;
}

QByteArray to_json(const std::vector<Result>& results, const QString& world) {
    json rows = json::array();
    for (const Result& r : results) {
        json args = json::array();
        for (const QString& a : r.args) args.push_back(a.toStdString());
        json row = {{"name", r.name.toStdString()}, {"args", args}, {"stdout", r.printed.out.toStdString()},
                    {"stderr", r.printed.err.toStdString()}, {"exit", r.printed.exit_code}};
        for (const Printed& p : r.also) {
            row["also"].push_back({{"stdout", p.out.toStdString()}, {"stderr", p.err.toStdString()}, {"exit", p.exit_code}});
        }
        rows.push_back(row);
    }
    const json document = {{"world", world.toStdString()}, {"rows", rows}};
    return QByteArray::fromStdString(document.dump(2)) + '\n';
}

std::vector<Result> from_json(const QByteArray& bytes) {
    std::vector<Result> results;
    const json document = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!document.is_object() || !document.contains("rows")) return results;
    for (const json& row : document["rows"]) {
        Result r;
        r.name = QString::fromStdString(row.value("name", ""));
        for (const json& a : row.value("args", json::array())) r.args.append(QString::fromStdString(a.get<std::string>()));
        r.printed.out = QByteArray::fromStdString(row.value("stdout", ""));
        r.printed.err = QByteArray::fromStdString(row.value("stderr", ""));
        r.printed.exit_code = row.value("exit", 0);
        for (const json& p : row.value("also", json::array())) {
            r.also.push_back({QByteArray::fromStdString(p.value("stdout", "")), QByteArray::fromStdString(p.value("stderr", "")), p.value("exit", 0)});
        }
        results.push_back(r);
    }
    return results;
}

QString visible(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\t', QStringLiteral("\\t")).replace(u'\n', QStringLiteral("\\n"));
    return text;
}

}  // namespace quillfern::conformance
