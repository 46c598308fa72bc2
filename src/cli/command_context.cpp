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

int CommandContext::interrupted(ordered document) { return fail(kExitJobFailed, QStringLiteral("interrupted"), std::move(document)); }

int CommandContext::no_catalogue() {
    return fail(kExitUsage, QStringLiteral("no catalogue address: give --server URL, or set it in the window's settings"));
}

const Settings& CommandContext::settings() {
    if (!settings_) {
        store_.emplace(SettingsEnvironment::current(app_dir_), KeyStore());
        bool key_pending = false;
        settings_ = store_->load(warnings(), &key_pending);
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

QString CommandContext::download_dir() { return in_.download_dir.isEmpty() ? settings().download_dir : in_.download_dir; }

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

HdcRunner CommandContext::runner(const QString& device) {
    HdcRunner r;
    r.hdc_path = hdc_;
    const DeviceRef ref = DeviceRef::from_id(device);
    r.server = device.isEmpty() ? hdc_servers().value(0) : ref.server;
    r.target = ref.key;
    r.log = log_.sink();
    return r;
}

DeviceList CommandContext::list_all() {
    DeviceList list = list_devices_reconnecting(runner(), hdc_servers(), network_devices());
    for (const auto& [server, error] : list.failed_servers) log_.log(unanswered_server_line(server, error));
    return list;
}

QStringList CommandContext::network_devices() {
    settings();
    return store_->network_devices();
}

std::optional<int> CommandContext::prepare_hdc() {
    for (const QString& server : in_.hdc_servers) {
        if (!is_hdc_server_address(server)) return fail(kExitUsage, QStringLiteral("--hdc-server needs HOST:PORT, not '%1'").arg(server));
    }
    hdc_ = hdc_path();
    if (!hdc_) {
        return fail(kExitNoDevice, in_.hdc.isEmpty()
                                       ? QStringLiteral("hdc not found: put it on the PATH, set OHOS_SDK_HOME, or give --hdc PATH")
                                       : QStringLiteral("hdc not found at %1").arg(in_.hdc));
    }
    return std::nullopt;
}

std::optional<QStringList> CommandContext::target_devices(bool many_allowed, int& exit) {
    const DeviceList list = list_all();
    if (stop_requested({})) {
        exit = interrupted();
        return std::nullopt;
    }
    if (!list.ok) {
        exit = hdc_failed(list);
        return std::nullopt;
    }
    QStringList usable;
    for (const DeviceInfo& d : list.usable()) usable.append(d.id());
    if (!in_.devices.isEmpty()) {
        QStringList ids;
        for (const QString& key : in_.devices) {
            if (!list.find(key)) {
                QStringList listed;
                for (const DeviceInfo& d : list.devices) listed.append(d.id());
                exit = fail(kExitNoDevice, QStringLiteral("no device %1 is attached (hdc lists: %2)")
                                               .arg(key, listed.isEmpty() ? QStringLiteral("none") : listed.join(QStringLiteral(", "))));
                return std::nullopt;
            }
            if (!pick_device(list, key)) {
                exit = fail(kExitNoDevice, device_problem(list, key, QStringLiteral("no usable device")).section(u'\n', 0, 0));
                return std::nullopt;
            }
            const QString id = list.find(key)->id();
            if (!ids.contains(id)) ids.append(id);
        }
        return ids;
    }
    if (usable.isEmpty()) {
        exit = fail(kExitNoDevice, device_problem(list, {}, QStringLiteral("no usable device: connect one and accept its debugging prompt"))
                                        .section(u'\n', 0, 0));
        return std::nullopt;
    }
    if (in_.all_devices) return usable;
    if (usable.size() > 1) {
        exit = fail(kExitUsage, QStringLiteral("%1 devices are connected (%2): choose with --device KEY%3")
                                    .arg(QString::number(usable.size()), usable.join(QStringLiteral(", ")),
                                         many_allowed ? QStringLiteral(" or use --all-devices") : QString()));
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
