#include "install/install_job.h"

#include "common/ui_thread.h"
#include "device/hdc_error.h"
#include "device/hdc_runner.h"
#include "device/shell_quote.h"
#include "download/downloader.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

namespace quillfern {
namespace {

enum class OnFailure { GoOn, End, Verify };

struct Step {
    QString name;
    QStringList command;
    OnFailure on_failure;
    std::optional<Confirmation> confirmation = {};
};

// `file send` exits 0 and prints no failure when the device goes away half-way; only this line
// says the file arrived whole.
const QString kTransferDone = QStringLiteral("FileTransfer finish");
const QString kFolderReady = QStringLiteral("quillfern-deploy-folder-ready");

// `file send` never makes folders: into a missing folder it writes a file of the folder's name,
// which then stands in the way of every later try. So the folder is made first, after removing
// such a file, and the command says so only when the folder is there.
QStringList deploy_folder_command(const QString& deploy_path) {
    QString folder = deploy_path;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    const QString quoted = shell_quote(folder);
    return device_shell({QStringLiteral("[ -d"), quoted, QStringLiteral("] || rm -f"), quoted + u';', QStringLiteral("mkdir -p"),
                         quoted, QStringLiteral("&& [ -d"), quoted, QStringLiteral("] && echo"), kFolderReady});
}

// Waits on the worker, giving up early when the program closes.
void pause_ms(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !shutdown_requested()) QThread::msleep(20);
}

}  // namespace

std::optional<QString> deploy_path_for(const json& app, const json& version_info) {
    QString path;
    if (has_member(version_info, "deploy_path")) {
        const json& value = version_info.at("deploy_path");
        if (!value.is_string()) return std::nullopt;
        path = text_form(value);
    } else {
        path = QStringLiteral("data/local/tmp/%1").arg(member_text(app, "id"));
    }
    return path.replace(u'\\', u'/');
}

void install_app_version(const InstallContext& context, const json& version_info) {
    const JobUi& ui = context.ui;
    const QString version = member_text(version_info, "version");
    ui.log(QStringLiteral("🚀 开始安装版本ID %1 版本号 %2").arg(member_text(version_info, "id"), version));

    HdcRunner runner;
    runner.hdc_path = context.hdc_path;
    runner.log = ui.log;
    runner.timeout_ms = context.hdc_timeout_ms;

    if (!device_connected(runner.run({QStringLiteral("list"), QStringLiteral("targets")}, false))) {
        ui.show_error(QStringLiteral("错误"), QStringLiteral("未检测到已连接设备，请通过 USB 连接鸿蒙设备后重试。"));
        return;
    }

    Downloader downloader({context.download_dir, context.base_url, context.api_key, context.app, ui.log, ui.show_error});
    if (!downloader.download_version_files(version_info)) return;

    const std::optional<QString> dir = downloader.app_download_dir(version_info);
    const json& files = version_info.at("files");
    const QString hap_name = text_form(files.at("hap"));
    const QString hsp_name = text_form(files.at("hsp"));
    const QString hap_file = QDir::toNativeSeparators(QFileInfo(QDir(*dir).filePath(hap_name)).absoluteFilePath());
    const QString hsp_file = QDir::toNativeSeparators(QFileInfo(QDir(*dir).filePath(hsp_name)).absoluteFilePath());
    ui.log(QStringLiteral("📁 HAP文件绝对路径: %1").arg(hap_file));
    ui.log(QStringLiteral("📁 HSP文件绝对路径: %1").arg(hsp_file));

    const std::optional<QString> deploy_path = deploy_path_for(context.app, version_info);
    if (!deploy_path) {
        const QString error = QStringLiteral("deploy_path 不是文本");
        ui.log(QStringLiteral("❌ 安装异常: %1").arg(error));
        ui.show_error(QStringLiteral("安装错误"), QStringLiteral("安装异常：%1").arg(error));
        return;
    }
    ui.log(QStringLiteral("Deploy path (Android format): %1").arg(*deploy_path));

    const struct {
        const char* label;
        const QString& file;
    } locals[] = {{"HAP", hap_file}, {"HSP", hsp_file}};
    for (const auto& local : locals) {
        if (QFileInfo::exists(local.file)) continue;
        ui.log(QStringLiteral("❌ %1文件不存在: %2").arg(QLatin1String(local.label), local.file));
        ui.show_error(QStringLiteral("错误"), QStringLiteral("%1文件不存在:\n%2\n\n请检查下载是否完成或文件是否被删除。")
                                                  .arg(QLatin1String(local.label), local.file));
        return;
    }
    ui.log(QStringLiteral("✅ 文件检查通过: HAP=%1, HSP=%2").arg(hap_name, hsp_name));

    const QString hap_remote = *deploy_path + u'/' + hap_name;
    const QString hsp_remote = *deploy_path + u'/' + hsp_name;
    const QString bundle = shell_quote(member_text(context.app, "bundle_name"));
    const QStringList start_command = device_shell({QStringLiteral("aa"), QStringLiteral("start"), QStringLiteral("-a"),
                                                    shell_quote(member_text(context.app, "main_ability")), QStringLiteral("-b"),
                                                    bundle, QStringLiteral("-m"), QStringLiteral("entry")});
    const Confirmation transfer{kTransferDone, QStringLiteral("文件传输未完成：与设备的连接可能已中断，hdc 没有报告传输完成。")};
    const Step steps[] = {
        {QStringLiteral("停止应用"), device_shell({QStringLiteral("aa"), QStringLiteral("force-stop"), bundle}), OnFailure::GoOn},
        {QStringLiteral("彻底卸载旧版本"), device_shell({QStringLiteral("bm"), QStringLiteral("uninstall"), QStringLiteral("-n"), bundle}),
         OnFailure::GoOn},
        {QStringLiteral("创建部署目录"), deploy_folder_command(*deploy_path), OnFailure::End,
         Confirmation{kFolderReady, QStringLiteral("无法在设备上创建部署目录: %1").arg(*deploy_path)}},
        {QStringLiteral("清理安装包缓存"),
         device_shell({QStringLiteral("rm"), QStringLiteral("-f"), shell_quote(hsp_remote), shell_quote(hap_remote)}), OnFailure::End},
        {QStringLiteral("上传HSP"), {QStringLiteral("file"), QStringLiteral("send"), hsp_file, *deploy_path}, OnFailure::End, transfer},
        {QStringLiteral("上传HAP"), {QStringLiteral("file"), QStringLiteral("send"), hap_file, *deploy_path}, OnFailure::End, transfer},
        {QStringLiteral("安装应用"),
         device_shell({QStringLiteral("bm"), QStringLiteral("install"), QStringLiteral("-p"), shell_quote(hsp_remote),
                       QStringLiteral("-p"), shell_quote(hap_remote)}),
         OnFailure::End},
        {QStringLiteral("启动应用"), start_command, OnFailure::Verify},
    };
    for (const Step& step : steps) {
        ui.log(QStringLiteral("📋 %1...").arg(step.name));
        const HdcResult result = runner.run(step.command, true, step.confirmation);
        if (!result.output.isEmpty()) ui.log(QStringLiteral("𝓋 输出: %1").arg(result.output.trimmed()));
        if (result.success) continue;
        ui.log(QStringLiteral("❌ %1失败").arg(step.name));
        switch (step.on_failure) {
            case OnFailure::GoOn: ui.log(QStringLiteral("⚠️ %1失败，但继续执行").arg(step.name)); break;
            case OnFailure::Verify: ui.log(QStringLiteral("⚠️ %1失败，但安装可能成功").arg(step.name)); break;
            case OnFailure::End:
                ui.show_error(QStringLiteral("错误"), QStringLiteral("%1失败:\n%2").arg(step.name, format_hdc_error(result.output)));
                return;
        }
    }

    ui.log(QStringLiteral("Verifying installation result..."));
    pause_ms(context.verify_delay_ms);
    const HdcResult a = runner.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-n"), bundle}), true);
    const HdcResult b = runner.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-a")}), false);
    const QString a_low = a.output.toLower();
    const QString b_low = b.output.toLower();
    bool installed = false;
    if (a.success && !a.output.isEmpty() && !a_low.contains(u"error:") && !a_low.contains(u"[fail]") &&
        !a_low.contains(u"need connect-key")) {
        installed = true;
        ui.log(QStringLiteral("App installation verification successful (bm dump)"));
    } else if (b.success && !b.output.isEmpty() && !b_low.contains(u"[fail]") && !b_low.contains(u"need connect-key") &&
               b.output.contains(member_text(context.app, "bundle_name"))) {
        installed = true;
        ui.log(QStringLiteral("App installation verification successful (bm dump -a)"));
    }
    if (!installed) {
        ui.log(QStringLiteral("Installation verification failed"));
        ui.log(QStringLiteral("bm dump output: %1").arg(a.output));
        ui.log(QStringLiteral("bm dump -a output: %1").arg(b.output));
        ui.show_warning(QStringLiteral("安装警告"), QStringLiteral("应用安装完成但验证失败。\n\n应用可能未正确安装。\n\n请在设备上手动检查。"));
        return;
    }
    ui.log(QStringLiteral("Installation completed successfully"));
    ui.show_success(QStringLiteral("安装成功"), QStringLiteral("应用版本 %1 安装成功！\n\n请在设备上验证").arg(version));
    ui.log(QStringLiteral("Attempting to start the app..."));
    const HdcResult started = runner.run(start_command, true);
    if (started.success) {
        ui.log(QStringLiteral("App started successfully"));
    } else {
        ui.log(QStringLiteral("App start failed, but installation succeeded: %1").arg(started.output));
    }
}

}  // namespace quillfern
