#include "cli/command_context.h"

#include "common/cancel.h"
#include "common/resource_dir.h"
#include "device/hdc_detect.h"
#include "device/hdc_error.h"
#include "device/network_devices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <cstdio>

namespace quillfern::cli {

void write_out(const QString& text) { write_text(stdout, printable(text).toUtf8()); }

namespace {

template <typename Json>
void write_json_document(const Json& document) {
    static const bool terminal = is_terminal(stdout);
    std::string text = document.dump(terminal ? 2 : -1);
    text += '\n';
    write_text(stdout, QByteArray::fromStdString(text));
}

}  // namespace

void write_json(const ordered& document) { write_json_document(document); }
void write_json(const json& document) { write_json_document(document); }

ordered to_ordered(const json& value) { return ordered::parse(value.dump()); }

CommandContext::CommandContext(const Invocation& invocation, QString app_dir) : in_(invocation), app_dir_(std::move(app_dir)) {}

int CommandContext::fail(int code, const QString& message, ordered document) {
    // One line, so a log search finds the whole reason; the JSON keeps the message as it is.
    write_text(stderr, "quillfern-cli: " + printable(message).simplified().toUtf8() + '\n');
    if (in_.json) {
        document["error"] = message.toStdString();
        write_json(document);
    }
    return code;
}

int CommandContext::interrupted(ordered document, const QString& left_unknown) {
    return fail(kExitJobFailed,
                left_unknown.isEmpty() ? QCoreApplication::translate("Cli", "已中断") : QCoreApplication::translate("Cli", "已中断；%1").arg(left_unknown),
                std::move(document));
}

int CommandContext::no_catalogue() {
    return fail(kExitUsage, QCoreApplication::translate("Cli", "没有目录服务地址：请用 --server URL 给出，或在窗口的设置中填写"));
}

const Settings& CommandContext::settings() {
    if (!settings_) {
        store_.emplace(SettingsEnvironment::current(app_dir_), KeyStore());
        bool key_pending = false;
        // The default download folder is found (and write-tested) only by a command that downloads.
        settings_ = store_->load(warnings(), &key_pending, DownloadDirDefault::Leave);
        key_pending_ = key_pending;
    }
    return *settings_;
}

std::function<void(const QString&)> CommandContext::warnings() {
    return [this](const QString& line) {
        if (line.startsWith(QStringLiteral("⚠️"))) log_.log(line);
    };
}

std::optional<CatalogueConnection> CommandContext::catalogue() {
    CatalogueConnection connection;
    connection.base_url = in_.server.isEmpty() ? settings().server_base_url.trimmed() : in_.server;
    if (connection.base_url.isEmpty()) return std::nullopt;
    if (qEnvironmentVariableIsSet("QUILLFERN_API_KEY")) {
        connection.api_key = qEnvironmentVariable("QUILLFERN_API_KEY");
    } else {
        connection.api_key = settings().api_key;
        if (key_pending_) connection.api_key = store_->read_stored_key(warnings());
    }
    return connection;
}

QString CommandContext::download_dir() {
    if (!in_.download_dir.isEmpty()) return in_.download_dir;
    if (settings().download_dir.isEmpty()) settings_->download_dir = store_->default_download_dir();
    return settings_->download_dir;
}

QStringList CommandContext::hdc_servers() {
    return in_.hdc_servers.isEmpty() ? parse_hdc_servers(settings().hdc_server).value_or(QStringList()) : in_.hdc_servers;
}

std::optional<QString> CommandContext::hdc_path() {
    if (!in_.hdc.isEmpty()) {
        const QString path = in_.hdc.contains(u'/') ? QFileInfo(in_.hdc).absoluteFilePath() : QStandardPaths::findExecutable(in_.hdc);
        return !path.isEmpty() && QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
    }
    const ResourceLocation resources = resource_location(app_dir_);
    const std::optional<FoundHdc> found = locate_hdc(DetectionInput::from_environment(resources.dir, resources.packaged));
    return found ? std::optional<QString>(found->path) : std::nullopt;
}

HdcRunner CommandContext::runner(const std::optional<DeviceRef>& device) {
    HdcRunner r;
    r.hdc_path = hdc_;
    r.server = device ? device->server : hdc_servers().value(0);
    if (device) r.target = device->key;
    r.log = log_.sink();
    return r;
}

DeviceList CommandContext::list_all() {
    DeviceList list = list_devices_reconnecting(runner(), {hdc_servers(), network_devices(), memory_, unanswered_});
    for (const auto& [server, error] : list.failed_servers) log_.log(unanswered_server_line(server, error));
    return list;
}

std::vector<DeviceRef> CommandContext::network_devices() {
    settings();
    return store_->network_devices();
}

std::optional<int> CommandContext::prepare_hdc() {
    for (const QString& server : in_.hdc_servers) {
        if (!is_hdc_server_address(server)) return fail(kExitUsage, QCoreApplication::translate("Cli", "--hdc-server 需要 HOST:PORT 形式的地址，而不是“%1”").arg(server));
    }
    hdc_ = hdc_path();
    if (!hdc_) {
        return fail(kExitNoDevice, in_.hdc.isEmpty()
                                       ? QCoreApplication::translate("Cli", "找不到 hdc：请把它放到 PATH 中、设置 OHOS_SDK_HOME，或用 --hdc PATH 指定")
                                       : QCoreApplication::translate("Cli", "在 %1 找不到 hdc").arg(in_.hdc));
    }
    return std::nullopt;
}

std::optional<std::vector<DeviceRef>> CommandContext::target_devices(bool many_allowed, int& exit, DeviceList* listed) {
    const DeviceList list = list_all();
    if (listed) *listed = list;
    if (stop_requested({})) {
        exit = interrupted();
        return std::nullopt;
    }
    if (!list.ok) {
        exit = hdc_failed(list);
        return std::nullopt;
    }
    std::vector<DeviceRef> usable;
    QStringList usable_ids;
    for (const DeviceInfo& d : list.usable()) {
        usable.push_back(d.ref());
        usable_ids.append(d.id());
    }
    if (!in_.devices.isEmpty()) {
        std::vector<DeviceRef> chosen;
        for (const QString& key : in_.devices) {
            const DeviceInfo* device = list.find(key);
            if (!device) {
                QStringList listed;
                for (const DeviceInfo& d : list.devices) listed.append(d.id());
                exit = fail(kExitNoDevice, QCoreApplication::translate("Cli", "没有连接设备 %1（hdc 列出：%2）")
                                               .arg(key, listed.isEmpty() ? QCoreApplication::translate("Cli", "无") : listed.join(QStringLiteral(", "))));
                return std::nullopt;
            }
            if (!device->usable()) {
                exit = fail(kExitNoDevice, device_problem(list, device->ref(), QCoreApplication::translate("Cli", "没有可用的设备")).section(u'\n', 0, 0));
                return std::nullopt;
            }
            if (std::find(chosen.begin(), chosen.end(), device->ref()) == chosen.end()) chosen.push_back(device->ref());
        }
        return chosen;
    }
    if (usable.empty()) {
        exit = fail(kExitNoDevice, device_problem(list, std::nullopt, QCoreApplication::translate("Cli", "没有可用的设备：请连接一台设备，并在设备上确认调试授权提示"))
                                        .section(u'\n', 0, 0));
        return std::nullopt;
    }
    if (in_.all_devices) return usable;
    if (usable.size() > 1) {
        const QString choose = many_allowed ? QCoreApplication::translate("Cli", "已连接 %1 台设备（%2）：请用 --device KEY 选择，或用 --all-devices 选择全部")
                                            : QCoreApplication::translate("Cli", "已连接 %1 台设备（%2）：请用 --device KEY 选择一台");
        exit = fail(kExitUsage, choose.arg(QString::number(usable.size()), usable_ids.join(QStringLiteral(", "))));
        return std::nullopt;
    }
    return usable;
}

int CommandContext::hdc_failed(const DeviceList& list) {
    const HdcFailure failure = explain_hdc_failure(list.error, list.error_server);
    return fail(kExitJobFailed, failure.one_line() + u' ' + failure.advice);
}

SettingsStore& CommandContext::store() {
    settings();
    return *store_;
}

}  // namespace quillfern::cli
