// What a device says of an app's faults, read as a fault log, as the fault-log folder's listing
// and as the launch check's look (PID and listing). Whatever the bytes:
// - a fault log's fields are single lines and at most the first 5 frames are kept;
// - only fault logs of exactly the bundle asked for are listed, named KIND-BUNDLE-UID-MS.log,
//   newest first;
// - a look counts as answered only when its end marker came, and then lists only that bundle's;
// - the fault-log tools' readers of the device's clock and dump, and of --since, give only
//   usable values.
#include "device/fault_list.h"
#include "device/fault_log.h"
#include "device/launch_check.h"
#include "device/last_install.h"

#include <cstdlib>

using namespace quillfern;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void check_listed(const std::vector<FaultLogName>& logs, const QString& bundle) {
    for (size_t i = 0; i < logs.size(); ++i) {
        check(logs[i].bundle == bundle);
        check(logs[i].file.startsWith(logs[i].kind + u'-' + bundle + u'-') && logs[i].file.endsWith(QStringLiteral(".log")));
        check(!logs[i].kind.isEmpty() && !logs[i].kind.contains(u'-'));
        if (i > 0) check(logs[i - 1].ms >= logs[i].ms);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = decode_output(bytes);

    const FaultLogName name{QStringLiteral("jscrash-com.x-20010100-1700000000000.log"), QStringLiteral("jscrash"), QStringLiteral("com.x"), 20010100,
                            1700000000000};
    const FaultLog log = parse_fault_log(name, text);
    for (const QString& field : {log.reason, log.error, log.message, log.timestamp, log.process_life_time, log.version}) check(!field.contains(u'\n'));
    check(log.frames.size() <= 5);
    check(!fault_summary(log).isEmpty());

    if (const std::optional<DeviceClock> clock = read_device_clock(text)) check(clock->now_ms >= 0 && std::abs(clock->utc_offset_s) < 100 * 3600);
    if (const std::optional<qint64> installed = read_install_time(text)) check(*installed > 0);
    if (const std::optional<FaultSince> since = parse_fault_since(text.left(64))) {
        check(since->kind != FaultSince::Kind::Back || since->ms >= 0);
        check(resolve_since(*since, DeviceClock{1700000000000, 8 * 3600}).has_value());
    }

    const QStringList lines = text.split(u'\n');
    for (const QString& bundle : {QStringLiteral("com.x"), QStringLiteral("com.x.demo"), QStringLiteral("com.my-app")}) {
        check_listed(fault_logs_of(lines, bundle), bundle);
        HdcOutput output;
        output.finished = true;
        output.out = text;
        const LaunchPoll poll = read_launch_poll(output, bundle);
        check(poll.answered == lines.contains(QStringLiteral("quillfern-faults-listed")));
        check_listed(poll.faults, bundle);
        if (!poll.pids.empty()) check(poll.answered && !poll.pid_unreadable);
        // One look through the rule: whatever it says, the verdict is one of its states.
        LaunchWatch watch(std::nullopt, 1000, 500);
        const std::optional<LaunchVerdict> verdict = watch.observe(poll, 0);
        if (!poll.answered) check(verdict && verdict->state == LaunchVerdict::State::Unknown);
    }
    return 0;
}
