#include "install/launch_step.h"

#include <QtCore/QCoreApplication>

namespace quillfern {

using LogFn = std::function<void(const QString&)>;

TripUnit baseline_question(const QString& bundle, FaultBaseline& baseline, const LogFn& log) {
    TripUnit question = fault_baseline_question(bundle, baseline);
    question.take = [read = question.take, &baseline, bundle, log](const HdcOutput& answer, bool ended, const QStringList& trip) {
        read(answer, ended, trip);
        if (baseline.ok) log(QCoreApplication::translate("LaunchCheck", "𝓋 设备上已有 %1 的故障日志 %2 个").arg(bundle).arg(baseline.files.size()));
        return true;
    };
    return question;
}

QString launch_problem(const DeviceOutcome& o) {
    if (!o.launch) return o.explanation;
    const LaunchVerdict& v = *o.launch;
    if (!v.fault) return v.explanation;
    const FaultLog& f = *v.fault;
    QStringList lines{QCoreApplication::translate("LaunchCheck", "类型：%1（%2）").arg(fault_kind_text(f.name.kind), f.name.kind),
                      QCoreApplication::translate("LaunchCheck", "原因：%1").arg(f.reason)};
    // A C++ crash's reason already says its signal and cause.
    if (!f.reason.contains(f.error) || !f.reason.contains(f.message)) lines.append(QCoreApplication::translate("LaunchCheck", "错误：%1").arg(fault_error_text(f)));
    if (!f.frames.isEmpty()) lines.append(QCoreApplication::translate("LaunchCheck", "位置：%1").arg(f.frames.constFirst()));
    lines.append(QCoreApplication::translate("LaunchCheck", "故障日志：%1（%2）").arg(f.name.file, f.time()));
    return lines.join(u'\n');
}

void judge_launch(LaunchCheckOptions options, const HdcRunner& runner, const FaultBaseline& baseline, DeviceOutcome& outcome, const LogFn& log) {
    const QString seconds = QString::number(options.check_ms / 1000.0, 'g', 3);
    log(QCoreApplication::translate("LaunchCheck", "🔎 启动检查：观察应用 %1 秒（它的进程和新的故障日志）").arg(seconds));
    options.baseline = baseline;
    LaunchVerdict verdict = check_launch(runner, options);
    if (verdict.fault) verdict.fault->device = outcome.device;
    log(launch_verdict_line(verdict, options.check_ms));
    if (verdict.fault) {
        for (const QString& frame : verdict.fault->frames) log(QStringLiteral("𝓋   %1").arg(frame));
    }
    outcome.launch = std::move(verdict);
    const QString step = QCoreApplication::translate("LaunchCheck", "启动检查");
    switch (outcome.launch->state) {
        case LaunchVerdict::State::Crashed:
            outcome.kind = DeviceOutcome::Kind::Crashed;
            outcome.step = step;
            outcome.explanation = launch_problem(outcome);
            break;
        case LaunchVerdict::State::NotRunning:
            outcome.kind = DeviceOutcome::Kind::NotRunning;
            outcome.step = step;
            outcome.explanation = outcome.launch->explanation;
            break;
        case LaunchVerdict::State::Unknown:
            outcome.kind = DeviceOutcome::Kind::Unknown;
            outcome.step = step;
            outcome.explanation = QCoreApplication::translate("LaunchCheck", "应用已安装，但无法判断它启动后是否保持运行：%1").arg(outcome.launch->explanation);
            outcome.device_gone = outcome.launch->device_gone;
            break;
        case LaunchVerdict::State::Running:
        case LaunchVerdict::State::NotFinished: break;
    }
}

namespace {

// The fault logs read on the devices, for the dialog's "查看故障日志".
std::vector<FaultLog> fault_logs(const std::vector<DeviceOutcome>& outcomes) {
    std::vector<FaultLog> logs;
    for (const DeviceOutcome& o : outcomes) {
        if (o.launch && o.launch->fault) logs.push_back(*o.launch->fault);
    }
    return logs;
}

}  // namespace

void show_crash(const JobUi& ui, const QString& title, const QString& message, const std::vector<DeviceOutcome>& outcomes) {
    const std::vector<FaultLog> logs = fault_logs(outcomes);
    if (ui.show_fault && !logs.empty()) ui.show_fault(title, message, logs);
    else ui.show_error(title, message);
}

QString unfinished_check_note(const DeviceOutcome& o) {
    if (!o.launch || o.launch->state != LaunchVerdict::State::NotFinished) return {};
    return QCoreApplication::translate("LaunchCheck", "\n\n启动检查未完成（已取消）：没有检查应用启动后是否保持运行。");
}

}  // namespace quillfern
