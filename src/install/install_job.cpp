#include "install/install_job.h"

#include "common/front_end.h"
#include "common/parallel.h"
#include "device/device_list.h"
#include "device/hdc_error.h"
#include "device/network_devices.h"
#include "download/downloader.h"
#include "install/job_lock.h"
#include "install/launch_step.h"
#include "install/progress_meter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>

namespace quillfern {
namespace {

using LogFn = std::function<void(const QString&)>;

const char* const kNoDevice = QT_TRANSLATE_NOOP("InstallJob", "未检测到已连接设备，请通过 USB 连接鸿蒙设备后重试。");

// A runner for one device (its server and key), or for the listing (no device).
HdcRunner make_runner(const InstallContext& context, const DeviceInfo* device, LogFn log) {
    HdcRunner runner;
    runner.hdc_path = context.hdc_path;
    if (device) {
        runner.server = device->server;
        runner.target = device->key;
    }
    runner.log = std::move(log);
    runner.timeout_ms = context.hdc_timeout_ms;
    runner.cancel = context.cancel;
    return runner;
}

// Remembers what the user was last told went wrong, for the job's report.
class FailureNotes final {
public:
    explicit FailureNotes(const JobUi& ui) : ui_(ui) {}
    JobUi wrapped() {
        JobUi ui = ui_;
        ui.log = [this](const QString& line) {
            if (line.startsWith(QStringLiteral("❌ "))) last_ = line.mid(2);
            ui_.log(line);
        };
        ui.show_error = [this](const QString& title, const QString& message) {
            last_ = message;
            ui_.show_error(title, message);
        };
        return ui;
    }
    const QString& last() const { return last_; }

private:
    const JobUi& ui_;
    QString last_;
};

// The user stopped the job: one line, and no dialog after it. When bm was already at work on a
// device, the line says that its result there is unknown.
JobReport cancelled_report(const JobUi& ui, JobReport report) {
    report.end = JobReport::End::Cancelled;
    const bool unknown = std::any_of(report.outcomes.begin(), report.outcomes.end(),
                                     [](const DeviceOutcome& o) { return o.kind == DeviceOutcome::Kind::Unknown; });
    report.message = unknown ? QCoreApplication::translate("InstallJob", "安装已取消，但设备上的结果未知")
                             : QCoreApplication::translate("InstallJob", "安装已取消");
    ui.log(QStringLiteral("⏹️ ") + report.message);
    return report;
}

// hdc cannot send from a folder whose path it would split (the downloaded files' own names are
// held to stricter rules). Found at the first upload, that would come after the app was stopped
// and the device's version removed: the job ends before anything is fetched or sent.
bool refuse_unsendable_folder(const QString& download_dir, const JobUi& ui) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(download_dir).absoluteFilePath());
    const std::optional<QString> character = hdc_refused_character(folder);
    if (!character) return false;
    const QString shown = escape_controls(folder);
    ui.log(QCoreApplication::translate("InstallJob", "❌ 下载目录的路径中有%1，hdc 无法从中传送安装包: %2").arg(*character, shown));
    const QString where = front_end().command_line ? QStringLiteral("--download-dir") : QCoreApplication::translate("InstallJob", "设置中的“下载目录”");
    ui.show_error(QCoreApplication::translate("InstallJob", "错误"),
                  QCoreApplication::translate("InstallJob", "下载目录的路径中有%1，hdc 无法从中传送安装包：\n%2\n\n请换一个下载目录（%3）。")
                      .arg(*character, shown, where));
    return true;
}

// The job up to the device steps: downloads, local files and the plan. Nothing when the job
// ended; the user has been told (a dialog, or the cancel line) and `report` says how it ended.
std::optional<Plan> prepare(const InstallContext& context, const CatalogueVersion& version, ProgressMeter& meter, JobReport& report) {
    FailureNotes notes(context.ui);
    const JobUi ui = notes.wrapped();
    auto end = [&](JobReport::End how) {
        report.end = how;
        report.message = notes.last();
        return std::nullopt;
    };
    if (refuse_unsendable_folder(context.download_dir, ui)) return end(JobReport::End::Failed);
    DownloadContext download{context.download_dir, context.base_url, context.api_key, context.app.id, ui.log, ui.show_error};
    download.cancel = context.cancel;
    download.version_details = context.version_details;
    if (ui.progress) download.progress = [&meter](qint64 done, qint64 total) { meter.downloads(done, total); };
    Downloader downloader(std::move(download));
    if (!downloader.download_version_files(version)) {
        if (downloader.was_cancelled() || stop_requested(context.cancel)) {
            report = cancelled_report(context.ui, report);
            return std::nullopt;
        }
        report.catalogue_unavailable = !downloader.failed_locally() && !downloader.failed_on_content();
        return end(downloader.failed_locally() ? JobReport::End::Failed : JobReport::End::Catalogue);
    }

    const std::optional<QString> dir = downloader.app_download_dir(version);
    Plan plan;
    plan.version = version.name.value_or(QString());
    const QString& hap_name = version.files.hap;
    const QString& hsp_name = version.files.hsp;
    const QString hap_file = QDir::toNativeSeparators(QFileInfo(QDir(*dir).filePath(hap_name)).absoluteFilePath());
    const QString hsp_file = QDir::toNativeSeparators(QFileInfo(QDir(*dir).filePath(hsp_name)).absoluteFilePath());
    ui.log(QCoreApplication::translate("InstallJob", "📁 HAP文件绝对路径: %1").arg(hap_file));
    ui.log(QCoreApplication::translate("InstallJob", "📁 HSP文件绝对路径: %1").arg(hsp_file));

    const std::optional<QString> deploy_path = deploy_path_for(context.app, version);
    if (!deploy_path) {
        const QString error = QCoreApplication::translate("InstallJob", "deploy_path 不是文本");
        ui.log(QCoreApplication::translate("InstallJob", "❌ 安装异常: %1").arg(error));
        ui.show_error(QCoreApplication::translate("InstallJob", "安装错误"), QCoreApplication::translate("InstallJob", "安装异常：%1").arg(error));
        return end(JobReport::End::Catalogue);
    }
    plan.deploy_path = *deploy_path;
    ui.log(QStringLiteral("Deploy path (Android format): %1").arg(plan.deploy_path));

    const struct {
        const char* label;
        const QString& file;
    } locals[] = {{"HAP", hap_file}, {"HSP", hsp_file}};
    for (const auto& local : locals) {
        if (QFileInfo::exists(local.file)) continue;
        ui.log(QCoreApplication::translate("InstallJob", "❌ %1文件不存在: %2").arg(QLatin1String(local.label), local.file));
        ui.show_error(QCoreApplication::translate("InstallJob", "错误"), QCoreApplication::translate("InstallJob", "%1文件不存在:\n%2\n\n请检查下载是否完成或文件是否被删除。")
                                                  .arg(QLatin1String(local.label), local.file));
        return end(JobReport::End::Failed);
    }
    ui.log(QCoreApplication::translate("InstallJob", "✅ 文件检查通过: HAP=%1, HSP=%2").arg(hap_name, hsp_name));

    plan.bundle = context.app.bundle_name.value_or(QString());
    plan_device_steps(plan, {{QCoreApplication::translate("InstallJob", "上传HSP"), hsp_file, hsp_name, QFileInfo(hsp_file).size()},
                             {QCoreApplication::translate("InstallJob", "上传HAP"), hap_file, hap_name, QFileInfo(hap_file).size()}},
                      context.app.main_ability.value_or(QString()), QStringLiteral("entry"));
    return plan;
}


// Ends a job that found the download folder in use.
bool refuse_when_busy(const JobLock& lock, const InstallContext& context, JobReport& report) {
    if (!lock.busy()) return false;
    report.end = JobReport::End::Busy;
    report.message = QCoreApplication::translate("InstallJob", "另一个安装任务（其他窗口或命令行）正在使用下载目录：\n%1\n\n请等待它完成后再试。"
                                                               "（确认没有其他任务时，可删除 %2）")
                         .arg(context.download_dir, QDir::toNativeSeparators(lock.path()));
    context.ui.log(QCoreApplication::translate("InstallJob", "❌ 另一个安装任务正在使用下载目录: %1").arg(context.download_dir));
    context.ui.show_error(QCoreApplication::translate("InstallJob", "错误"), report.message);
    return true;
}

// No device to work on: the dialog says why.
JobReport no_device_report(const JobUi& ui, JobReport report, const QString& message) {
    report.end = JobReport::End::NoDevice;
    report.message = message;
    ui.show_error(QCoreApplication::translate("InstallJob", "错误"), message);
    return report;
}

// What every job does first: say what it installs, take the download folder, list the devices.
// `body` goes on from there with the listing.
JobReport run_job(const InstallContext& context, const QString& first_line,
                  const std::function<JobReport(const DeviceList&, JobReport&)>& body) {
    JobReport report;
    context.ui.log(first_line);
    const JobLock lock(context.download_dir);
    if (refuse_when_busy(lock, context, report)) return report;
    DeviceSources sources{context.hdc_servers, context.network_devices, context.device_memory, context.unanswered_servers};
    if (!sources.unanswered) sources.unanswered = std::make_shared<UnansweredServers>();
    const DeviceList devices = context.listed ? *context.listed : list_devices_reconnecting(make_runner(context, nullptr, context.ui.log), sources);
    if (stop_requested(context.cancel)) return cancelled_report(context.ui, report);
    if (!devices.ok) {
        const HdcFailure failure = explain_hdc_failure(devices.error, devices.error_server);
        report.end = JobReport::End::HdcFailed;
        report.message = failure.text();
        context.ui.log(QStringLiteral("❌ ") + failure.one_line());
        context.ui.show_error(QCoreApplication::translate("InstallJob", "错误"), report.message);
        return report;
    }
    // A caller that listed the devices has said which servers did not answer.
    if (!context.listed) {
        for (const auto& [server, error] : devices.failed_servers) context.ui.log(unanswered_server_line(server, error));
    }
    return body(devices, report);
}

const char* const kNotVerified = QT_TRANSLATE_NOOP("InstallJob", "应用安装完成但验证失败。\n\n应用可能未正确安装。\n\n请在设备上手动检查。");

}  // namespace

std::optional<QString> deploy_path_for(const CatalogueApp& app, const CatalogueVersion& version) {
    if (version.deploy_path_refused) return std::nullopt;
    if (version.deploy_path) return version.deploy_path;
    return QStringLiteral("data/local/tmp/%1").arg(app.id).replace(u'\\', u'/');
}

namespace {

// What a job does before the device steps (downloads, checks of its files) and the plan it
// makes; nothing when it ended there, after telling the user.
using Prepare = std::function<std::optional<Plan>(ProgressMeter&, JobReport&)>;

// What the launch check needs of the job; its first look came with the second start.
LaunchCheckOptions launch_settings(const InstallContext& context, const Plan& plan, const std::optional<LaunchPoll>& first_look) {
    LaunchCheckOptions options;
    options.bundle = plan.bundle;
    options.check_ms = context.launch_check_ms;
    options.poll_ms = context.launch_poll_ms;
    options.first_look = first_look;
    return options;
}

// The launch check's questions that ride on the device steps' trips, when the job checks.
DeviceQuestions launch_questions(const InstallContext& context, const Plan& plan, FaultBaseline& baseline, std::optional<LaunchPoll>& first_look,
                                 const LogFn& log) {
    if (context.launch_check_ms <= 0) return {};
    return {baseline_question(plan.bundle, baseline, log), first_look_question(plan.bundle, first_look)};
}

// The job on the chosen device, once the devices are listed.
JobReport install_on_one(const InstallContext& context, const Prepare& prepare, const DeviceList& devices, JobReport& report) {
    const JobUi& ui = context.ui;
    const std::optional<DeviceInfo> device = pick_device(devices, context.device);
    if (!device) return no_device_report(ui, report, device_problem(devices, context.device, QCoreApplication::translate("InstallJob", kNoDevice)));
    ui.log(QCoreApplication::translate("InstallJob", "📱 目标设备: %1").arg(device->id()));

    ProgressMeter meter(ui);
    const std::optional<Plan> plan = prepare(meter, report);
    if (!plan) return report;
    const HdcRunner runner = make_runner(context, &*device, ui.log);
    const bool checking = context.launch_check_ms > 0;
    meter.start_steps(1, progress_units(*plan) + (checking ? 1 : 0));
    report.end = JobReport::End::DeviceSteps;
    QElapsedTimer clock;
    clock.start();
    FaultBaseline baseline;
    std::optional<LaunchPoll> first_look;
    report.outcomes.push_back(
        run_device_steps(*plan, runner, ui.log, context.verify_delay_ms, meter, launch_questions(context, *plan, baseline, first_look, ui.log)));
    DeviceOutcome& outcome = report.outcomes.back();
    // Both starts and the check before the outcome is shown: the dialog reports, it does not gate.
    if (outcome.kind == DeviceOutcome::Kind::Installed && baseline.ok) outcome.faults_before = baseline;
    if (checking && outcome.kind == DeviceOutcome::Kind::Installed) {
        judge_launch(launch_settings(context, *plan, first_look), runner, baseline, outcome, ui.log);
    }
    outcome.elapsed_ms = clock.elapsed();
    if (context.device_ended) context.device_ended(outcome);
    if (checking) meter.units_done(1);
    switch (outcome.kind) {
        case DeviceOutcome::Kind::Cancelled: return cancelled_report(ui, report);
        case DeviceOutcome::Kind::Unknown:
            if (stop_requested(context.cancel)) return cancelled_report(ui, report);
            ui.show_warning(QCoreApplication::translate("InstallJob", "结果未知"), QCoreApplication::translate("InstallJob", "%1：%2").arg(outcome.step, outcome.explanation));
            break;
        case DeviceOutcome::Kind::Failed:
            ui.show_error(QCoreApplication::translate("InstallJob", "错误"), QCoreApplication::translate("InstallJob", "%1失败:\n%2").arg(outcome.step, outcome.explanation));
            break;
        case DeviceOutcome::Kind::NotVerified: ui.show_warning(QCoreApplication::translate("InstallJob", "安装警告"), QCoreApplication::translate("InstallJob", kNotVerified)); break;
        case DeviceOutcome::Kind::Installed:
            ui.show_success(QCoreApplication::translate("InstallJob", "安装成功"),
                            QCoreApplication::translate("InstallJob", "应用版本 %1 安装成功！\n\n请在设备上验证").arg(plan->version) + unfinished_check_note(outcome));
            break;
        case DeviceOutcome::Kind::Crashed:
            show_crash(ui, QCoreApplication::translate("LaunchCheck", "应用启动后崩溃"),
                       QCoreApplication::translate("LaunchCheck", "应用版本 %1 已安装，但在设备 %2 上启动后崩溃。\n\n%3").arg(plan->version, outcome.device, outcome.explanation),
                       report.outcomes);
            break;
        case DeviceOutcome::Kind::NotRunning:
            ui.show_error(QCoreApplication::translate("LaunchCheck", "应用未运行"),
                          QCoreApplication::translate("LaunchCheck", "应用版本 %1 已安装，但在设备 %2 上启动后没有运行。\n\n%3").arg(plan->version, outcome.device, outcome.explanation));
            break;
    }
    return report;
}

// The job on every usable device (or the ones asked for), once the devices are listed.
JobReport install_on_several(const InstallContext& context, const Prepare& prepare, const DeviceList& list, JobReport& report) {
    const JobUi& ui = context.ui;
    std::vector<DeviceInfo> devices = list.usable();
    if (!context.devices.empty()) {
        // Only the devices asked for; one that is not usable fails the job before anything runs.
        for (const DeviceRef& asked : context.devices) {
            if (!pick_device(list, asked)) return no_device_report(ui, report, device_problem(list, asked, QCoreApplication::translate("InstallJob", kNoDevice)));
        }
        std::erase_if(devices, [&](const DeviceInfo& d) {
            return std::find(context.devices.begin(), context.devices.end(), d.ref()) == context.devices.end();
        });
    }
    if (devices.empty()) return no_device_report(ui, report, device_problem(list, std::nullopt, QCoreApplication::translate("InstallJob", kNoDevice)));
    QStringList keys;
    for (const DeviceInfo& d : devices) keys.append(d.id());
    ui.log(QCoreApplication::translate("InstallJob", "📱 目标设备 (%1 台): %2").arg(QString::number(keys.size()), keys.join(QStringLiteral(", "))));

    // The packages are fetched once, for every device.
    ProgressMeter meter(ui);
    const std::optional<Plan> plan = prepare(meter, report);
    if (!plan) return report;

    // Each device's lines carry its key, so they stay readable when interleaved.
    auto device_log = [&ui](const QString& key) { return [log = ui.log, key](const QString& line) { log(u'[' + key + QStringLiteral("] ") + line); }; };
    std::vector<DeviceOutcome> outcomes(devices.size());
    std::vector<FaultBaseline> baselines(devices.size());
    std::vector<std::optional<LaunchPoll>> first_looks(devices.size());
    const bool checking = context.launch_check_ms > 0;
    const int count = static_cast<int>(devices.size());
    meter.start_steps(count, progress_units(*plan) + (checking ? 1 : 0));
    for_each_in_parallel(count, context.parallel_devices, [&](int i) {
        QElapsedTimer clock;
        clock.start();
        const LogFn log = device_log(devices[i].id());
        const HdcRunner runner = make_runner(context, &devices[i], log);
        outcomes[i] = run_device_steps(*plan, runner, log, context.verify_delay_ms, meter,
                                       launch_questions(context, *plan, baselines[i], first_looks[i], log));
        outcomes[i].elapsed_ms = clock.elapsed();
        if (outcomes[i].kind == DeviceOutcome::Kind::Installed && baselines[i].ok) outcomes[i].faults_before = baselines[i];
        // Without a launch check, or without an app to check, this is the verdict.
        if (context.device_ended && (!checking || outcomes[i].kind != DeviceOutcome::Kind::Installed)) context.device_ended(outcomes[i]);
    });
    if (stop_requested(context.cancel)) {
        report.outcomes = std::move(outcomes);
        return cancelled_report(ui, report);
    }

    // The checks on every device at once, before the summary: N devices cost one check. A
    // device done early was looked at first right after its second start.
    if (checking) {
        for_each_in_parallel(count, count, [&](int i) {
            if (outcomes[i].kind == DeviceOutcome::Kind::Installed) {
                // The wait for the slower devices' steps is not this device's time.
                QElapsedTimer clock;
                clock.start();
                const LogFn log = device_log(devices[i].id());
                judge_launch(launch_settings(context, *plan, first_looks[i]), make_runner(context, &devices[i], log), baselines[i], outcomes[i], log);
                outcomes[i].elapsed_ms += clock.elapsed();
                if (context.device_ended) context.device_ended(outcomes[i]);
            }
            meter.units_done(1);
        });
    }

    const InstallSummary summary = summarize(outcomes, plan->version);
    ui.log(QStringLiteral("📊 %1").arg(summary.message.section(u'\n', 0, 0)));
    const bool crashed = std::any_of(outcomes.begin(), outcomes.end(), [](const DeviceOutcome& o) { return o.kind == DeviceOutcome::Kind::Crashed; });
    if (summary.variant == u"info") ui.show_success(summary.title, summary.message);
    else if (summary.variant == u"warning") ui.show_warning(summary.title, summary.message);
    else if (crashed) show_crash(ui, summary.title, summary.message, outcomes);
    else ui.show_error(summary.title, summary.message);
    report.end = JobReport::End::DeviceSteps;
    report.outcomes = std::move(outcomes);
    return report;
}

Prepare catalogue_prepare(const InstallContext& context, const CatalogueVersion& version) {
    return [&context, &version](ProgressMeter& meter, JobReport& report) { return prepare(context, version, meter, report); };
}

// A job on packages from this computer: they were read when the user chose them; here they
// need only still be there.
Prepare local_prepare(const InstallContext& context, const PackageSet& set) {
    return [&context, &set](ProgressMeter& meter, JobReport& report) -> std::optional<Plan> {
        const JobUi& ui = context.ui;
        meter.no_downloads();
        Plan plan;
        plan.version = set.version_name();
        plan.bundle = set.bundle_name();
        plan.deploy_path = local_deploy_path(plan.bundle);
        plan.own_folder = true;
        std::vector<Upload> uploads;
        QStringList names;
        for (const PackageInfo& package : set.packages) {
            ui.log(QCoreApplication::translate("InstallJob", "📁 %1文件绝对路径: %2").arg(package.kind(), package.path));
            if (!QFileInfo(package.path).isFile()) {
                report.end = JobReport::End::Failed;
                report.message = QCoreApplication::translate("InstallJob", "%1文件不存在:\n%2\n\n请检查文件是否被移动或删除。").arg(package.kind(), package.path);
                ui.log(QCoreApplication::translate("InstallJob", "❌ %1文件不存在: %2").arg(package.kind(), package.path));
                ui.show_error(QCoreApplication::translate("InstallJob", "错误"), report.message);
                return std::nullopt;
            }
            uploads.push_back({QCoreApplication::translate("InstallJob", "上传%1 %2").arg(package.kind(), package.file_name), package.path,
                               package.file_name, QFileInfo(package.path).size()});
            names.append(package.file_name);
        }
        ui.log(QStringLiteral("Deploy path (Android format): %1").arg(plan.deploy_path));
        ui.log(QCoreApplication::translate("InstallJob", "✅ 文件检查通过: %1").arg(names.join(QStringLiteral(", "))));
        const PackageInfo& entry = set.entry();
        plan_device_steps(plan, uploads, entry.main_element, entry.module_name);
        return plan;
    };
}

}  // namespace

JobReport install_app_version(const InstallContext& context, const CatalogueVersion& version) {
    const QString first_line =
        QCoreApplication::translate("InstallJob", "🚀 开始安装版本ID %1 版本号 %2").arg(version.id, version.name.value_or(QString()));
    return run_job(context, first_line, [&](const DeviceList& devices, JobReport& report) {
        return install_on_one(context, catalogue_prepare(context, version), devices, report);
    });
}

JobReport install_on_all_devices(const InstallContext& context, const CatalogueVersion& version) {
    const QString first_line =
        QCoreApplication::translate("InstallJob", "🚀 开始在全部设备上安装版本ID %1 版本号 %2").arg(version.id, version.name.value_or(QString()));
    return run_job(context, first_line, [&](const DeviceList& list, JobReport& report) {
        return install_on_several(context, catalogue_prepare(context, version), list, report);
    });
}

JobReport install_packages(const InstallContext& context, const PackageSet& set) {
    const QString first_line =
        QCoreApplication::translate("InstallJob", "🚀 开始安装本地包 %1 版本号 %2").arg(set.bundle_name(), set.version_name());
    return run_job(context, first_line, [&](const DeviceList& devices, JobReport& report) {
        return install_on_one(context, local_prepare(context, set), devices, report);
    });
}

JobReport install_packages_on_all_devices(const InstallContext& context, const PackageSet& set) {
    const QString first_line =
        QCoreApplication::translate("InstallJob", "🚀 开始在全部设备上安装本地包 %1 版本号 %2").arg(set.bundle_name(), set.version_name());
    return run_job(context, first_line, [&](const DeviceList& list, JobReport& report) {
        return install_on_several(context, local_prepare(context, set), list, report);
    });
}

InstallSummary summarize(const std::vector<DeviceOutcome>& outcomes, const QString& version) {
    int installed = 0;
    int failed = 0;
    int crashed = 0;
    int not_running = 0;
    QStringList entries;
    for (const DeviceOutcome& o : outcomes) {
        switch (o.kind) {
            case DeviceOutcome::Kind::Installed:
                ++installed;
                entries.append(QCoreApplication::translate("InstallJob", "✅ %1：安装成功").arg(o.device) + unfinished_check_note(o).replace(QStringLiteral("\n\n"), QStringLiteral("\n")));
                break;
            case DeviceOutcome::Kind::Crashed:
                ++crashed;
                entries.append(QCoreApplication::translate("LaunchCheck", "💥 %1：安装成功，但启动后崩溃\n%2").arg(o.device, launch_problem(o)));
                break;
            case DeviceOutcome::Kind::NotRunning:
                ++not_running;
                entries.append(QCoreApplication::translate("LaunchCheck", "❌ %1：安装成功，但启动后未运行\n%2").arg(o.device, o.explanation));
                break;
            case DeviceOutcome::Kind::NotVerified:
                entries.append(QCoreApplication::translate("InstallJob", "⚠️ %1：安装完成但验证失败，请在设备上手动检查").arg(o.device));
                break;
            case DeviceOutcome::Kind::Failed:
                ++failed;
                entries.append(QCoreApplication::translate("InstallJob", "❌ %1：%2失败\n%3").arg(o.device, o.step, o.explanation));
                break;
            case DeviceOutcome::Kind::Cancelled:
                ++failed;
                entries.append(QCoreApplication::translate("InstallJob", "⏹️ %1：已取消").arg(o.device));
                break;
            case DeviceOutcome::Kind::Unknown:
                ++failed;
                entries.append(QCoreApplication::translate("InstallJob", "❓ %1：%2\n%3").arg(o.device, o.step, o.explanation));
                break;
        }
    }
    InstallSummary summary;
    summary.title = QCoreApplication::translate("InstallJob", "安装结果");
    // Installed counts the devices where the app runs; a crash after the start is counted apart
    // from a failed install.
    QString counts = QCoreApplication::translate("InstallJob", "应用版本 %1：%2 台设备中 %3 台安装成功")
                         .arg(version, QString::number(outcomes.size()), QString::number(installed));
    if (crashed > 0) counts += QCoreApplication::translate("LaunchCheck", "，%1 台启动后崩溃").arg(crashed);
    if (not_running > 0) counts += QCoreApplication::translate("LaunchCheck", "，%1 台启动后未运行").arg(not_running);
    summary.message = counts + QStringLiteral("\n\n") + entries.join(QStringLiteral("\n\n"));
    summary.variant = failed + crashed + not_running > 0 ? QStringLiteral("error")
                      : installed == static_cast<int>(outcomes.size()) ? QStringLiteral("info")
                                                                       : QStringLiteral("warning");
    return summary;
}

}  // namespace quillfern