#include "device/fault_log.h"

#include "device/hdc_error.h"
#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace quillfern {
namespace {

const QString kListed = QStringLiteral("quillfern-faults-listed");
const QString kFetched = QStringLiteral("quillfern-fault-log-end");
constexpr int kFirstFrames = 5;

bool all_digits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The value of a header line "Key:value", with the blanks around it taken off.
std::optional<QString> header_value(const QString& line, QLatin1StringView key) {
    if (!line.startsWith(key) || line.size() <= key.size() || line.at(key.size()) != u':') return std::nullopt;
    return line.mid(key.size() + 1).trimmed();
}

}  // namespace

std::optional<FaultLogName> parse_fault_log_name(const QString& file) {
    if (!file.endsWith(QStringLiteral(".log"))) return std::nullopt;
    const QString stem = file.chopped(4);
    // KIND-BUNDLE-UID-MS: the kind has no dash, the bundle may; the last two parts are numbers.
    const qsizetype kind_end = stem.indexOf(u'-');
    const qsizetype ms_start = stem.lastIndexOf(u'-');
    const qsizetype uid_start = ms_start > 0 ? stem.lastIndexOf(u'-', ms_start - 1) : -1;
    if (kind_end <= 0 || uid_start <= kind_end + 1) return std::nullopt;
    const QStringView uid = QStringView(stem).mid(uid_start + 1, ms_start - uid_start - 1);
    const QStringView ms = QStringView(stem).mid(ms_start + 1);
    if (!all_digits(uid) || !all_digits(ms) || ms.size() > 15) return std::nullopt;
    FaultLogName name;
    name.file = file;
    name.kind = stem.left(kind_end);
    name.bundle = stem.mid(kind_end + 1, uid_start - kind_end - 1);
    name.uid = uid.toLongLong();
    name.ms = ms.toLongLong();
    static const QRegularExpression kind_pattern(QStringLiteral("^[a-z]+$"));
    if (!kind_pattern.match(name.kind).hasMatch()) return std::nullopt;
    return name;
}

std::vector<FaultLogName> fault_logs_of(const QStringList& lines, const QString& bundle) {
    std::vector<FaultLogName> logs;
    for (const QString& line : lines) {
        const std::optional<FaultLogName> name = parse_fault_log_name(line.trimmed());
        if (name && name->bundle == bundle) logs.push_back(*name);
    }
    std::sort(logs.begin(), logs.end(), [](const FaultLogName& a, const FaultLogName& b) { return a.ms != b.ms ? a.ms > b.ms : a.file > b.file; });
    return logs;
}

QString FaultLog::time() const {
    if (!timestamp.isEmpty()) return timestamp;
    return QDateTime::fromMSecsSinceEpoch(name.ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

FaultLog parse_fault_log(const FaultLogName& name, const QString& text) {
    FaultLog log;
    log.name = name;
    log.text = text;
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    bool in_stack = false;
    bool in_msg = false;
    for (const QString& line : lines) {
        // The app's own log lines follow; nothing of the header comes after them.
        if (line.trimmed() == u"HiLog:") break;
        if (const auto v = header_value(line, QLatin1StringView("Reason")); v && log.reason.isEmpty()) log.reason = *v;
        else if (const auto n = header_value(line, QLatin1StringView("Error name"))) log.error = *n;
        else if (const auto m = header_value(line, QLatin1StringView("Error message"))) log.message = *m;
        else if (const auto f = header_value(line, QLatin1StringView("LastFatalMessage"))) log.message = *f;
        else if (const auto t = header_value(line, QLatin1StringView("Timestamp"))) log.timestamp = *t;
        else if (const auto l = header_value(line, QLatin1StringView("Process life time"))) log.process_life_time = *l;
        else if (const auto ver = header_value(line, QLatin1StringView("Version"))) log.version = *ver;

        // A freeze's MSG: its text on the line or on the lines after it, up to a blank one.
        if (line.startsWith(QStringLiteral("MSG ="))) {
            in_msg = true;
            const QString rest = line.mid(5).trimmed();
            if (!rest.isEmpty()) log.message = rest;
            continue;
        }
        if (in_msg) {
            if (line.trimmed().isEmpty() || !log.message.isEmpty()) in_msg = false;
            else log.message = line.trimmed();
        }
        // JS frames follow "Stacktrace:" as "at …" lines; C++ frames are "#00 pc …".
        const QString trimmed = line.trimmed();
        if (trimmed == u"Stacktrace:") {
            in_stack = true;
            continue;
        }
        static const QRegularExpression native_frame(QStringLiteral("^#\\d+ pc "));
        const bool frame = (in_stack && trimmed.startsWith(QStringLiteral("at "))) || native_frame.match(trimmed).hasMatch();
        if (frame && log.frames.size() < kFirstFrames) log.frames.append(trimmed);
        else if (in_stack && !trimmed.startsWith(QStringLiteral("at "))) in_stack = false;
    }
    // A C++ crash names its signal in its reason ("Signal:SIGSEGV(SEGV_MAPERR)@0x… probably
    // caused by …"); a freeze's reason is its kind.
    static const QRegularExpression signal(QStringLiteral("^Signal:(\\S+?)(?:@(\\S+))?(?:\\s+(.*))?$"));
    if (const QRegularExpressionMatch m = signal.match(log.reason); m.hasMatch()) {
        if (log.error.isEmpty()) log.error = m.captured(1);
        if (log.message.isEmpty()) log.message = m.captured(3).trimmed();
    }
    if (log.error.isEmpty()) log.error = log.reason;
    return log;
}

QString fault_kind_text(const QString& kind) {
    if (kind == u"jscrash") return QCoreApplication::translate("FaultLog", "JS 崩溃");
    if (kind == u"cppcrash") return QCoreApplication::translate("FaultLog", "C++ 崩溃");
    if (kind == u"appfreeze") return QCoreApplication::translate("FaultLog", "应用无响应");
    return kind;
}

QString fault_error_text(const FaultLog& log) {
    QString what = log.error;
    if (!log.message.isEmpty()) what += (what.isEmpty() ? QString() : QStringLiteral(": ")) + log.message;
    return what.isEmpty() ? log.reason : what;
}

QString fault_summary(const FaultLog& log) {
    const QString what = fault_error_text(log);
    return what.isEmpty() ? log.name.kind : QStringLiteral("%1: %2").arg(log.name.kind, what);
}

QStringList fault_listing_words() {
    return {QStringLiteral("ls"), QStringLiteral("-1"), QLatin1String(kFaultLogFolder) + u';', QStringLiteral("echo"), kListed};
}

QStringList fault_listing_command() { return device_shell(fault_listing_words()); }

std::optional<QStringList> listed_lines(const QString& output) {
    QStringList lines = output.split(u'\n');
    const qsizetype end = lines.indexOf(kListed);
    if (end < 0) return std::nullopt;
    return lines.first(end);
}

QString unanswered(const HdcOutput& output, bool& device_gone) {
    device_gone = false;
    if (!output.finished) return output.failure;
    // hdc's own failure: on standard error, or a [Fail] line of its own.
    const QString printed = (output.out + u'\n' + output.err).trimmed();
    if (!output.err.trimmed().isEmpty() || output.out.contains(QStringLiteral("[Fail]"))) {
        device_gone = says_device_gone(printed);
        return format_hdc_error(printed);
    }
    // Nothing, or the start of the answer: the real client returns what the device had printed
    // when it went away.
    device_gone = true;
    return printed.isEmpty() ? QCoreApplication::translate("FaultLog", "设备没有回答：与设备的连接可能已中断。")
                             : QCoreApplication::translate("FaultLog", "设备的回答中途中断：与设备的连接可能已中断。");
}

FaultLogListing read_fault_listing(const HdcOutput& output, const QString& bundle) {
    FaultLogListing listing;
    const std::optional<QStringList> lines = output.finished ? listed_lines(output.out) : std::nullopt;
    if (!lines) {
        listing.error = unanswered(output, listing.device_gone);
        return listing;
    }
    listing.ok = true;
    listing.logs = fault_logs_of(*lines, bundle);
    return listing;
}

FaultLogListing list_fault_logs(const HdcRunner& runner, const QString& bundle) {
    return read_fault_listing(runner.capture(fault_listing_command()), bundle);
}

QStringList fault_fetch_command(const QString& file, qint64 max_bytes) {
    // One byte more than kept tells a log that was cut from one that fits exactly.
    return device_shell({QStringLiteral("head"), QStringLiteral("-c"), QString::number(max_bytes + 1),
                         shell_quote(QLatin1String(kFaultLogFolder) + u'/' + file) + u';', QStringLiteral("echo;"), QStringLiteral("echo"), kFetched});
}

FaultLogFetch fetch_fault_log(const HdcRunner& runner, const FaultLogName& name, qint64 max_bytes) {
    FaultLogFetch fetch;
    const HdcOutput output = runner.capture(fault_fetch_command(name.file, max_bytes));
    // The log, the line end echo adds, the marker: the log keeps its own last line end.
    const QString end = u'\n' + kFetched + u'\n';
    const qsizetype at = output.finished ? output.out.lastIndexOf(end) : -1;
    if (at < 0) {
        fetch.error = unanswered(output, fetch.device_gone);
        return fetch;
    }
    QString text = output.out.left(at);
    static const QString missing = QStringLiteral("head: ");
    if (const QString line = text.trimmed(); line.startsWith(missing) && !line.contains(u'\n')) {
        fetch.error = line;
        return fetch;
    }
    const bool cut = text.toUtf8().size() > max_bytes;
    if (cut) text = QString::fromUtf8(text.toUtf8().left(max_bytes));
    fetch.ok = true;
    fetch.log = parse_fault_log(name, text);
    fetch.log.cut = cut;
    return fetch;
}

}  // namespace quillfern
