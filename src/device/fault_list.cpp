#include "device/fault_list.h"

#include "device/installed_version.h"
#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <algorithm>

namespace quillfern {
namespace {

const QString kClockRead = QStringLiteral("quillfern-clock-read");
const QString kDumpRead = QStringLiteral("quillfern-bundle-read");
// Headers are read this many logs to a round trip: the command line stays short.
constexpr int kHeadersPerTrip = 25;

// The clock, the bundle's dump and the folder's names, each section ended by its marker.
QStringList overview_command(const QString& bundle) {
    return device_shell(QStringList{QStringLiteral("date"), QStringLiteral("+%s%z;"), QStringLiteral("echo"), kClockRead + u';', QStringLiteral("bm"),
                                    QStringLiteral("dump"), QStringLiteral("-n"), shell_quote(bundle) + u';', QStringLiteral("echo"), kDumpRead + u';'} +
                        fault_listing_words());
}

// The headers' marker is new for every question: an app's error message, which its log's header
// quotes, cannot pass itself off as one.
QString fresh_marker() { return QStringLiteral("quillfern-fault-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')); }

QStringList headers_command(const std::vector<FaultLogName>& names, const QString& marker, const QString& end) {
    QStringList words;
    for (const FaultLogName& name : names) {
        const QString path = shell_quote(QLatin1String(kFaultLogFolder) + u'/' + name.file);
        words << QStringLiteral("echo") << marker + u';' << QStringLiteral("wc") << QStringLiteral("-c") << path + u';' << QStringLiteral("head")
              << QStringLiteral("-c") << QString::number(kFaultHeaderBytes) << path + u';' << QStringLiteral("echo;");
    }
    words << QStringLiteral("echo") << end;
    return device_shell(words);
}

// One log's part of the answer: `wc -c`'s line, then its first bytes and the blank line echo added.
std::optional<FaultListEntry> read_header(const FaultLogName& name, const QString& part) {
    const qsizetype line_end = part.indexOf(u'\n');
    const QString counted = part.left(line_end).trimmed();
    static const QRegularExpression size(QStringLiteral("^(\\d+)(\\s|$)"));
    const QRegularExpressionMatch m = size.match(counted);
    // "No such file": the fault logger removed it since the folder was listed.
    if (!m.hasMatch()) return std::nullopt;
    QString head = line_end < 0 ? QString() : part.mid(line_end + 1);
    if (head.endsWith(u'\n')) head.chop(1);
    FaultListEntry entry;
    entry.bytes = m.captured(1).toLongLong();
    entry.log = parse_fault_log(name, head);
    entry.log.text.clear();
    entry.log.cut = entry.bytes > kFaultHeaderBytes;
    return entry;
}

}  // namespace

std::optional<DeviceClock> read_device_clock(const QString& line) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,12})([+-])(\\d\\d)(\\d\\d)$"));
    const QRegularExpressionMatch m = pattern.match(line.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    DeviceClock clock;
    clock.now_ms = m.captured(1).toLongLong() * 1000;
    clock.utc_offset_s = (m.captured(3).toInt() * 3600 + m.captured(4).toInt() * 60) * (m.captured(2) == u"-" ? -1 : 1);
    return clock;
}

QString device_wall_time(qint64 ms, const DeviceClock& clock) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(clock.utc_offset_s)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<FaultSince> parse_fault_since(const QString& raw) {
    const QString text = raw.trimmed();
    static const QRegularExpression duration(QStringLiteral("^(?:(\\d{1,6})d)?(?:(\\d{1,7})h)?(?:(\\d{1,9})m)?(?:(\\d{1,10})s)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = duration.match(text); m.hasMatch() && !text.isEmpty()) {
        const qint64 seconds = m.captured(1).toLongLong() * 86400 + m.captured(2).toLongLong() * 3600 + m.captured(3).toLongLong() * 60 + m.captured(4).toLongLong();
        return FaultSince{FaultSince::Kind::Back, seconds * 1000};
    }
    // An ISO date, or date and time (a blank may stand for the T, as fault logs write it).
    if (const QDate day = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate(); day.isValid()) {
        return FaultSince{FaultSince::Kind::Wall, QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()};
    }
    QString iso = text;
    if (iso.size() > 10 && iso.at(10) == u' ') iso[10] = u'T';
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d(:?\\d\\d)?)$"), QRegularExpression::CaseInsensitiveOption);
    const bool zoned = iso.size() > 16 && zone.match(iso.mid(16)).hasMatch();
    // Read as UTC when no zone is named, so that this computer's own zone never enters.
    const QDateTime time = QDateTime::fromString(zoned ? iso : iso + u'Z', Qt::ISODateWithMs);
    if (!time.isValid() || iso.size() < 16 || iso.at(10) != u'T') return std::nullopt;
    return FaultSince{zoned ? FaultSince::Kind::Instant : FaultSince::Kind::Wall, time.toMSecsSinceEpoch()};
}

std::optional<qint64> resolve_since(const FaultSince& since, const std::optional<DeviceClock>& clock) {
    switch (since.kind) {
        case FaultSince::Kind::Instant: return since.ms;
        case FaultSince::Kind::Wall:
            if (!clock) return std::nullopt;
            return since.ms - qint64(clock->utc_offset_s) * 1000;
        case FaultSince::Kind::Back:
            if (!clock) return std::nullopt;
            return clock->now_ms - since.ms;
    }
    return std::nullopt;
}

int FaultList::after_install_count() const {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const FaultListEntry& e) { return e.after_install; }));
}

QString last_install_time(const FaultList& list) {
    const LastInstall& last = list.last_install;
    switch (last.source) {
        case LastInstall::Source::ThisRun: return last.began.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case LastInstall::Source::Device:
            return list.clock ? device_wall_time(last.device_ms, *list.clock)
                              : QDateTime::fromMSecsSinceEpoch(last.device_ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
        case LastInstall::Source::Unknown:
        case LastInstall::Source::NotInstalled: break;
    }
    return {};
}

QString last_install_text(const FaultList& list) {
    switch (list.last_install.source) {
        case LastInstall::Source::ThisRun:
            return QCoreApplication::translate("FaultList", "最后一次安装：本程序 %1 开始的安装（开始时设备上已有的故障日志算在它之前）").arg(last_install_time(list));
        case LastInstall::Source::Device:
            return QCoreApplication::translate("FaultList", "最后一次安装：设备时钟 %1（bm dump 的安装时间，与故障日志的时间同为设备时钟）").arg(last_install_time(list));
        case LastInstall::Source::NotInstalled: return QCoreApplication::translate("FaultList", "应用未安装在此设备上：没有可比较的安装");
        case LastInstall::Source::Unknown: break;
    }
    return QCoreApplication::translate("FaultList", "设备没有给出应用的安装时间：无法标出最后一次安装之后的故障日志");
}

FaultList list_app_faults(const HdcRunner& runner, const FaultListRequest& request) {
    FaultList list;
    list.bundle = request.bundle;
    const HdcOutput overview = runner.capture(overview_command(request.bundle));
    if (stop_requested(runner.cancel)) return list;
    const QStringList lines = overview.out.split(u'\n');
    const qsizetype clock_at = overview.finished ? lines.indexOf(kClockRead) : -1;
    const qsizetype dump_at = clock_at < 0 ? -1 : lines.indexOf(kDumpRead, clock_at + 1);
    const std::optional<QStringList> listed = dump_at < 0 ? std::nullopt : listed_lines(lines.mid(dump_at + 1).join(u'\n'));
    if (!listed) {
        list.error = unanswered(overview, list.device_gone);
        return list;
    }
    list.clock = read_device_clock(lines.value(clock_at - 1));

    // The install that counts: this program's, while the device still holds the bundle; else
    // the device's own record of it.
    // Judged as a `bm dump` run of its own is.
    const QString dump = lines.mid(clock_at + 1, dump_at - clock_at - 1).join(u'\n');
    const InstalledVersion held = read_bundle_dump(HdcRunner::classify(dump, {}, 0, false).result);
    if (held.state == InstalledVersion::State::NotInstalled) {
        list.last_install.source = LastInstall::Source::NotInstalled;
    } else if (request.this_run) {
        list.last_install = *request.this_run;
    } else if (const std::optional<qint64> installed = held.state == InstalledVersion::State::Installed ? read_install_time(dump) : std::nullopt) {
        list.last_install.source = LastInstall::Source::Device;
        list.last_install.device_ms = *installed;
    }

    std::vector<FaultLogName> names = fault_logs_of(*listed, request.bundle);
    list.folder_unreadable = std::any_of(listed->begin(), listed->end(), [](const QString& line) {
        return line.contains(QStringLiteral("Permission denied"), Qt::CaseInsensitive);
    });
    if (request.since) {
        list.since_ms = resolve_since(*request.since, list.clock);
        if (!list.since_ms) {
            list.error = QCoreApplication::translate("FaultList", "设备的时钟无法读取（date +%s%z 回答了“%1”），无法按设备时间筛选。").arg(lines.value(clock_at - 1).trimmed());
            return list;
        }
        std::erase_if(names, [&](const FaultLogName& n) { return n.ms < *list.since_ms; });
    }
    if (static_cast<int>(names.size()) > request.max_entries) {
        list.not_listed = static_cast<int>(names.size()) - request.max_entries;
        names.resize(static_cast<size_t>(request.max_entries));
    }

    const QString marker = fresh_marker();
    const QString end = marker + QStringLiteral("-end");
    for (size_t first = 0; first < names.size(); first += kHeadersPerTrip) {
        const std::vector<FaultLogName> batch(names.begin() + static_cast<qsizetype>(first),
                                              names.begin() + static_cast<qsizetype>(std::min(names.size(), first + kHeadersPerTrip)));
        const HdcOutput answer = runner.capture(headers_command(batch, marker, end));
        if (stop_requested(runner.cancel)) return list;
        const qsizetype end_at = answer.finished ? answer.out.lastIndexOf(u'\n' + end + u'\n') : -1;
        if (end_at < 0) {
            list.entries.clear();
            list.error = unanswered(answer, list.device_gone);
            return list;
        }
        // Before the first marker there is nothing; after each, one log's part, in order.
        const QStringList parts = answer.out.left(end_at + 1).split(marker + u'\n');
        for (size_t i = 0; i < batch.size() && i + 1 < size_t(parts.size()); ++i) {
            std::optional<FaultListEntry> entry = read_header(batch[i], parts[qsizetype(i) + 1]);
            if (!entry) continue;
            entry->after_install = list.last_install.newer(batch[i]);
            list.entries.push_back(std::move(*entry));
        }
    }
    list.ok = true;
    return list;
}

RecentFaults recent_fault_logs(const HdcRunner& runner, const QString& bundle, const std::optional<LastInstall>& this_run, int max_logs, qint64 max_bytes) {
    RecentFaults recent;
    FaultListRequest request;
    request.bundle = bundle;
    request.this_run = this_run;
    const FaultList list = list_app_faults(runner, request);
    recent.last_install = list.last_install;
    if (!list.ok) {
        recent.error = list.error;
        recent.device_gone = list.device_gone;
        return recent;
    }
    recent.last_install_said = last_install_text(list);
    recent.folder_unreadable = list.folder_unreadable;
    recent.ok = true;
    for (const FaultListEntry& entry : list.entries) {
        if (!entry.after_install) continue;
        if (static_cast<int>(recent.logs.size() + recent.unreadable.size()) >= max_logs) {
            ++recent.left_out;
            continue;
        }
        const FaultLogFetch fetch = fetch_fault_log(runner, entry.log.name, max_bytes);
        if (stop_requested(runner.cancel)) return recent;
        if (fetch.ok) recent.logs.push_back(fetch.log);
        else recent.unreadable.append(QStringLiteral("%1: %2").arg(entry.log.name.file, fetch.error));
    }
    return recent;
}

}  // namespace quillfern
