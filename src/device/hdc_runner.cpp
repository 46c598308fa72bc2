#include "device/hdc_runner.h"

#include "device/hdc_child.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

namespace quillfern {

const QStringList kNoDeviceMarkers = {
    QStringLiteral("no device"),     QStringLiteral("device not found"),   QStringLiteral("not connected"),
    QStringLiteral("no targets"),    QStringLiteral("offline"),            QStringLiteral("unauthorized"),
    QStringLiteral("fail to connect"), QStringLiteral("failed to connect"), QStringLiteral("connection refused"),
    QStringLiteral("timeout")};
const QStringList kHdcFailMarkers = {QStringLiteral("[fail]"), QStringLiteral("need connect-key"),
                                     QStringLiteral("need connect key"), QStringLiteral("executecommand need connect-key"),
                                     QStringLiteral("executecommand need connect key")};
const QStringList kHdcTextErrorMarkers = {QStringLiteral("error:"), QStringLiteral("error code:"), QStringLiteral("failed to ")};

namespace {

bool contains_any(const QString& text, const QStringList& markers) {
    for (const QString& m : markers) {
        if (text.contains(m)) return true;
    }
    return false;
}

// A command run in the device's shell (the target and server come separately).
bool is_device_shell(const QStringList& command) { return command.value(0) == u"shell"; }

// What hdc itself printed: standard error and the lines it opens with "[" ([Fail]…, [Info]…).
// The rest of a shell command's output is the device's text, where a bundle may well be named
// "offline" or "timeout".
QString hdc_own_text(const QString& out, const QString& err) {
    QString own = err;
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(u'[')) own += u'\n' + line;
    }
    return own;
}

HdcRunner::Classified classify_output(const QString& out, const QString& err, int exit_code, bool show_output,
                                      bool device_shell, const std::optional<Confirmation>& confirmation) {
    const QString combined = (out + u'\n' + err).toLower();
    const QString hdc_text = device_shell ? hdc_own_text(out, err).toLower() : combined;
    auto chosen = [&](const QString& fallback) {
        if (!err.trimmed().isEmpty()) return err.trimmed();
        if (!out.trimmed().isEmpty()) return out.trimmed();
        return fallback;
    };
    if (contains_any(hdc_text, kNoDeviceMarkers)) return {{false, chosen(QCoreApplication::translate("HdcRunner", "设备未连接"))}, {}};
    if (contains_any(hdc_text, kHdcFailMarkers)) return {{false, chosen(QCoreApplication::translate("HdcRunner", "HDC执行失败"))}, {}};
    if (contains_any(combined, kHdcTextErrorMarkers)) return {{false, chosen(QCoreApplication::translate("HdcRunner", "HDC执行失败"))}, {}};
    // The client could not reach its server: it says so on standard error and still exits 0.
    if (err.contains(QStringLiteral("Connect server failed"), Qt::CaseInsensitive)) return {{false, chosen(QCoreApplication::translate("HdcRunner", "HDC执行失败"))}, {}};
    if (exit_code == 0 && confirmation && !out.contains(confirmation->marker)) {
        const QString printed = out.trimmed().isEmpty() ? err.trimmed() : out.trimmed();
        return {{false, printed.isEmpty() ? confirmation->failure : confirmation->failure + u'\n' + printed}, {}};
    }
    if (exit_code == 0) return {{true, out}, show_output ? QCoreApplication::translate("HdcRunner", "✅ 命令执行成功") : QString()};
    // Blank lines on standard error give no reason; the exit status is one.
    QString text = err.trimmed();
    if (err.isEmpty()) text = QCoreApplication::translate("HdcRunner", "未知错误");
    else if (text.isEmpty()) text = QCoreApplication::translate("HdcRunner", "未知错误（退出码 %1）").arg(exit_code);
    return {{false, text}, QCoreApplication::translate("HdcRunner", "❌ 执行失败: %1").arg(text)};
}

// One stream of a child's output: its first `limit` bytes, cut back to whole lines once more
// came (so no character or line is split), and whether more came.
class BoundedOutput final {
public:
    explicit BoundedOutput(qint64 limit) : limit_(std::max<qint64>(limit, 0)) {}
    void add(const QByteArray& chunk) {
        if (chunk.isEmpty() || cut_) return;
        if (bytes_.size() + chunk.size() <= limit_) {
            bytes_ += chunk;
            return;
        }
        bytes_ += QByteArrayView(chunk).first(limit_ - bytes_.size());
        bytes_.truncate(bytes_.lastIndexOf('\n') + 1);
        cut_ = true;
    }
    const QByteArray& bytes() const { return bytes_; }
    bool cut() const { return cut_; }

private:
    qint64 limit_;
    QByteArray bytes_;
    bool cut_ = false;
};

}  // namespace

std::optional<QString> hdc_misread_path(const QString& path) {
    static const QRegularExpression breaking(QStringLiteral("[\"\t\n\r]"));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!absolute.contains(breaking)) return std::nullopt;
    QString shown = QDir::toNativeSeparators(absolute);
    return shown.replace(u'\t', QStringLiteral("\\t")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
}

bool is_hdc_server_address(const QString& text) {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) return false;
    const QString host = text.left(colon);
    const QString port = text.mid(colon + 1);
    // ASCII only: QChar::isDigit takes the digits of every script, which hdc does not.
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 1 || number > 65535 || !std::all_of(port.begin(), port.end(), digit)) return false;
    if (host.startsWith(u'[')) {
        return host.size() > 2 && host.endsWith(u']') && std::all_of(host.begin() + 1, host.end() - 1, [&](QChar c) {
                   return digit(c) || c == u':' || c == u'.' || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
               });
    }
    if (host.startsWith(u'-')) return false;
    return std::all_of(host.begin(), host.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
    });
}

std::optional<QStringList> parse_hdc_servers(const QString& text) {
    QStringList servers;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        if (!is_hdc_server_address(part)) return std::nullopt;
        if (!servers.contains(part)) servers.append(part);
    }
    return servers;
}

QString decode_output(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

HdcRunner::Classified HdcRunner::classify(const QString& out, const QString& err, int exit_code, bool show_output,
                                          const std::optional<Confirmation>& confirmation) {
    return classify_output(out, err, exit_code, show_output, false, confirmation);
}

QStringList HdcRunner::arguments(const QStringList& command) const {
    QStringList args;
    if (!server.isEmpty()) args << QStringLiteral("-s") << server;
    if (!target.isEmpty()) args << QStringLiteral("-t") << target;
    return args + command;
}

HdcOutput HdcRunner::capture(const QStringList& command) const {
    auto say = [this](const QString& line) {
        if (log) log(line);
    };
    HdcOutput output;
    if (!hdc_path || hdc_path->isEmpty() || !QFileInfo::exists(*hdc_path)) {
        output.failure = QCoreApplication::translate("HdcRunner", "HDC工具不可用");
        return output;
    }
    const auto stopped = [this] { return stoppable && stop_requested(cancel); };
    if (stopped()) {
        output.failure = QCoreApplication::translate("HdcRunner", "已取消");
        return output;
    }
    if (deadline.hasExpired()) {
        output.failure = QCoreApplication::translate("HdcRunner", "命令执行超时");
        output.cut = HdcResult::Cut::TimedOut;
        return output;
    }
    const QStringList args = arguments(command);
    say(QCoreApplication::translate("HdcRunner", "⚡ 执行: %1").arg(args.join(u' ')));
    say(QCoreApplication::translate("HdcRunner", "𝓋 HDC路径: %1").arg(QDir::toNativeSeparators(*hdc_path)));
    say(QCoreApplication::translate("HdcRunner", "𝓋 HDC存在: %1").arg(QFileInfo::exists(*hdc_path) ? QStringLiteral("True") : QStringLiteral("False")));
    if (before_wait) before_wait();

    // Kept as it comes, each stream up to the limit and the rest dropped: declared before the
    // child, whose end may still deliver output.
    BoundedOutput out(max_output_bytes);
    BoundedOutput err(max_output_bytes);
    HdcChild child;
    QProcess& process = child.process();
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { out.add(process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] { err.add(process.readAllStandardError()); });
    if (!child.start(*hdc_path, args)) {
        output.failure = process.errorString();
        say(QCoreApplication::translate("HdcRunner", "❌ 执行异常: %1").arg(output.failure));
        return output;
    }
    const QDeadlineTimer ends = std::min(QDeadlineTimer(timeout_ms), deadline);
    qint64 printed = 0;
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning) break;
        // What came so far is in `out` already: the handlers above read the process as it prints.
        if (on_output && out.bytes().size() > printed) {
            printed = out.bytes().size();
            on_output(out.bytes());
        }
        if (stopped()) {
            child.kill();
            output.failure = QCoreApplication::translate("HdcRunner", "已取消");
            output.cut = HdcResult::Cut::Cancelled;
            return output;
        }
        if (out.cut() || err.cut()) break;
        if (ends.hasExpired()) {
            child.kill();
            say(QCoreApplication::translate("HdcRunner", "⏰ 命令超时"));
            output.failure = QCoreApplication::translate("HdcRunner", "命令执行超时");
            output.cut = HdcResult::Cut::TimedOut;
            return output;
        }
    }
    out.add(process.readAllStandardOutput());
    err.add(process.readAllStandardError());
    output.out = decode_output(out.bytes());
    output.err = decode_output(err.bytes());
    if (out.cut() || err.cut()) {
        // Whatever the rest would have said, an answer cut short is no answer to judge.
        if (process.state() != QProcess::NotRunning) child.kill();
        const QString limit = QLocale::c().formattedDataSize(max_output_bytes);
        say(QCoreApplication::translate("HdcRunner", "⚠️ 输出超过 %1 的上限，已截断并结束命令").arg(limit));
        output.failure = QCoreApplication::translate("HdcRunner", "输出超过 %1 的上限，已截断").arg(limit);
        output.cut = HdcResult::Cut::TooLong;
        return output;
    }
    output.finished = true;
    output.crashed = process.exitStatus() == QProcess::CrashExit;
    if (output.crashed) output.failure = process.errorString();
    output.exit_code = process.exitCode();
    return output;
}

HdcResult HdcRunner::run(const QStringList& command, bool show_output, const std::optional<Confirmation>& confirmation) const {
    return judge(capture(command), command, show_output, confirmation);
}

HdcResult HdcRunner::judge(const HdcOutput& output, const QStringList& command, bool show_output,
                           const std::optional<Confirmation>& confirmation) const {
    if (!output.finished) return {false, output.failure, output.cut};
    // A child that died of a signal is judged by what it printed, like any other; only when that
    // gives no reason is the crash itself the reason.
    const Classified classified = classify_output(output.out, output.err, output.crashed ? -1 : output.exit_code, show_output,
                                                  is_device_shell(command), confirmation);
    if (output.crashed && output.err.trimmed().isEmpty() && !classified.log_line.isEmpty()) {
        if (log) log(QCoreApplication::translate("HdcRunner", "❌ 执行异常: %1").arg(output.failure));
        return {false, output.failure};
    }
    if (!classified.log_line.isEmpty() && log) log(classified.log_line);
    return classified.result;
}

}  // namespace quillfern
