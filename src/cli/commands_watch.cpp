// watch: the app's newest version onto the devices, poll after poll, until Ctrl+C (or once).
// The watch itself is the core's; here are its timer, its lines and its JUnit report.
#include "cli/command_groups.h"

#include "cli/install_report.h"
#include "cli/junit_report.h"
#include "common/cancel.h"
#include "install/watch_session.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <cmath>

namespace quillfern::cli {
namespace {

// One device install on standard output: one JSON object on one line, as it ends.
ordered install_line(const WatchInstall& w) {
    DescribedOutcome described = describe_outcome(w.outcome);
    ordered line{{"time", w.ended.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                 {"app", {{"id", to_ordered(w.app_id)}, {"name", w.app.name.value_or(QString()).toStdString()},
                          {"bundle_name", w.app.bundle_name.value_or(QString()).toStdString()}}},
                 {"version", {{"id", to_ordered(w.version_id)}, {"version", w.version.name.value_or(QString()).toStdString()}}},
                 {"key", w.device.key.toStdString()},
                 {"server", w.device.server.isEmpty() ? ordered() : ordered(w.device.server.toStdString())}};
    for (auto& [member, value] : described.entry.items()) {
        if (member != "key") line[member] = value;
    }
    line["seconds"] = std::round(static_cast<double>(w.outcome.elapsed_ms)) / 1000.0;
    return line;
}

// The same install as a CI system reads it: a test case of its version's suite.
JUnitCase install_case(const WatchInstall& w) {
    const QString app = w.app.name.value_or(w.app.id);
    const QString version = w.version.name.value_or(w.version.id);
    const DescribedOutcome described = describe_outcome(w.outcome);
    JUnitCase c;
    c.suite = QStringLiteral("%1 %2 (%3)").arg(app, version, w.version.id);
    c.classname = QStringLiteral("%1 %2").arg(w.app.bundle_name.value_or(w.app.id), version);
    c.name = w.device.id();
    c.seconds = static_cast<double>(w.outcome.elapsed_ms) / 1000.0;
    c.time = w.ended;
    switch (w.outcome.kind) {
        case DeviceOutcome::Kind::Installed: return c;
        case DeviceOutcome::Kind::Cancelled:
        case DeviceOutcome::Kind::Unknown: c.result = JUnitCase::Result::Error; break;
        default: c.result = JUnitCase::Result::Failed; break;
    }
    c.message = described.detail.isEmpty() ? described.outcome : described.detail;
    c.details = w.outcome.explanation;
    return c;
}

// How long the watch waits between polls. Tests may shorten it below the command line's
// shortest, so that a suite never waits seconds for a poll.
int interval_ms(const Invocation& in) {
    bool ok = false;
    const int test_ms = qEnvironmentVariableIntValue("QUILLFERN_TEST_WATCH_INTERVAL_MS", &ok);
    return ok && test_ms >= 100 ? test_ms : in.interval_seconds * 1000;
}

}  // namespace

int watch(CommandContext& ctx) {
    const Invocation& in = ctx.invocation();
    const std::optional<CatalogueConnection> connection = ctx.catalogue();
    if (!connection) return ctx.no_catalogue();
    if (const std::optional<int> exit = ctx.prepare_hdc()) return *exit;
    std::optional<JUnitReport> junit;
    if (!in.junit.isEmpty()) {
        // Written at once, so a wrong path is said before any install, and CI finds a report
        // even when nothing was due.
        junit.emplace(in.junit);
        QString error;
        if (!junit->write(&error)) return ctx.fail(kExitUsage, QCoreApplication::translate("Cli", "无法写入 JUnit 文件 %1: %2").arg(in.junit, error));
    }

    WatchSettings settings;
    settings.install = install_context(ctx);
    settings.catalogue = *connection;
    settings.app_id = in.arguments.value(0);
    settings.devices = in.all_devices ? WatchSettings::Devices::All : in.devices.isEmpty() ? WatchSettings::Devices::Only : WatchSettings::Devices::Given;
    settings.given = in.devices;
    settings.say = ctx.log().sink();
    WatchSession session(std::move(settings));

    int installs = 0;
    int failed = 0;
    bool junit_said = false;
    const auto ended = [&](const WatchInstall& w) {
        write_text(stdout, QByteArray::fromStdString(install_line(w).dump()) + '\n');
        ++installs;
        failed += w.failed();
        if (!junit) return;
        junit->add(install_case(w));
        QString error;
        if (!junit->write(&error) && !junit_said) {
            ctx.log().log(QCoreApplication::translate("Cli", "⚠️ 无法写入 JUnit 文件 %1: %2").arg(in.junit, error));
            junit_said = true;
        }
    };

    const int wait_ms = interval_ms(in);
    ctx.log().log(in.once ? QCoreApplication::translate("Cli", "👀 查看应用 %1 的最新版本").arg(in.arguments.value(0))
                          : QCoreApplication::translate("Cli", "👀 监视应用 %1: 每 %2 秒查看一次最新版本（Ctrl+C 结束）")
                                .arg(in.arguments.value(0), QString::number(wait_ms / 1000.0)));
    int exit = kExitOk;
    // How long a failed version is left alone: a clock that a time change does not stretch.
    QElapsedTimer running;
    running.start();
    for (;;) {
        const QDeadlineTimer next(wait_ms);
        const WatchPollEnd end = session.poll(running.elapsed(), ended);
        using Kind = WatchPollEnd::Kind;
        if (end.kind == Kind::Interrupted) {
            // The one poll did not end: cron or CI is told so, as by an interrupted install.
            if (in.once) exit = ctx.interrupted();
            break;
        }
        if (end.kind == Kind::NoSuchApp) return ctx.fail(kExitCatalogue, end.message);
        if (end.kind == Kind::Usage) {
            return ctx.fail(kExitUsage, QCoreApplication::translate("Cli", "已连接 %1 台设备（%2）：请用 --device KEY 选择，或用 --all-devices 选择全部")
                                            .arg(QString::number(end.devices.size()), end.devices.join(QStringLiteral(", "))));
        }
        if (in.once) {
            // A poll that could not look is no success for cron or CI.
            if (end.kind == Kind::Catalogue) exit = ctx.fail(kExitCatalogue, end.message);
            else if (end.kind == Kind::NoDevice) exit = ctx.fail(kExitNoDevice, end.message.isEmpty() ? QCoreApplication::translate("Cli", "没有可用的设备") : end.message);
            else if (end.kind == Kind::Hdc || end.kind == Kind::Busy) exit = ctx.fail(kExitJobFailed, end.message);
            break;
        }
        while (!next.hasExpired() && !stop_requested({})) QThread::msleep(static_cast<unsigned long>(std::min<qint64>(100, next.remainingTime())));
        if (stop_requested({})) break;
    }
    ctx.log().log(QCoreApplication::translate("Cli", "⏹️ 监视结束: 本次安装 %1 次，失败 %2 次").arg(installs).arg(failed));
    if (exit != kExitOk) return exit;
    return failed > 0 ? kExitJobFailed : kExitOk;
}

}  // namespace quillfern::cli
