#pragma once

#include "catalogue/catalogue_client.h"
#include "cli/console_log.h"
#include "cli/invocation.h"
#include "device/device_list.h"
#include "device/hdc_runner.h"
#include "device/network_devices.h"
#include "settings/settings_store.h"

#include <nlohmann/json.hpp>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace quillfern::cli {

using ordered = nlohmann::ordered_json;

// The result on standard output: text as it is, or one JSON document (indented for a person at
// a terminal; one compact line for a pipe, which reads it faster).
void write_out(const QString& text);
void write_json(const ordered& document);
void write_json(const json& document);
// The program's own documents keep their members in a readable order; catalogue documents,
// passed through as they are, need no second copy for that.
ordered to_ordered(const json& value);

// One command's run: what it read from the command line, the settings and the environment, and
// what every command does with them (the catalogue address, hdc, the devices, saying why it ends).
class CommandContext final {
public:
    CommandContext(const Invocation& invocation, QString app_dir);

    const Invocation& invocation() const { return in_; }
    ConsoleLog& log() { return log_; }

    // Says why the command ends: one line (or the catalogue's message) on standard error, and
    // with --json the document with an "error" member. Returns `code`.
    int fail(int code, const QString& message, ordered document = ordered::object());
    // Ctrl+C (or the pipeline's cancel) came: the same status wherever the command was;
    // `left_unknown` says what it left unknown on a device (bm still at work there).
    int interrupted(ordered document = ordered::object(), const QString& left_unknown = {});
    int no_catalogue();

    const Settings& settings();
    SettingsStore& store();
    // The settings file's own lines are about the window's first run; only warnings matter here.
    std::function<void(const QString&)> warnings();

    // The catalogue connection, or nothing: an address is needed.
    std::optional<CatalogueConnection> catalogue();
    // --download-dir, else the settings' folder, else the default one (found only here).
    QString download_dir();
    // The hdc servers with the devices: --hdc-server, else the window's "HDC 服务器"; empty: the
    // local one.
    QStringList hdc_servers();
    std::vector<DeviceRef> network_devices();
    // What this command learned of the devices and servers: shared by its listings and its job,
    // so a server or a device that did not answer is not waited for twice.
    const std::shared_ptr<DeviceMemory>& device_memory() const { return memory_; }
    const std::shared_ptr<UnansweredServers>& unanswered_servers() const { return unanswered_; }

    // hdc and its server are usable; otherwise the exit status after saying why.
    std::optional<int> prepare_hdc();
    const std::optional<QString>& hdc() const { return hdc_; }
    // A runner for a device, or for the listing and `tconn` (the first server).
    HdcRunner runner(const std::optional<DeviceRef>& device = std::nullopt);
    // Every server's devices, remembered network devices connected again first.
    DeviceList list_all();
    // The devices a device command works on: --device, --all-devices, or the only usable one.
    // Nothing after saying why not (the exit status is in `exit`). `listed` gets the listing, for
    // a job that would otherwise ask hdc for it again.
    std::optional<std::vector<DeviceRef>> target_devices(bool many_allowed, int& exit, DeviceList* listed = nullptr);
    // hdc itself could not list the devices: that is no missing device, so not status 3.
    int hdc_failed(const DeviceList& list);

private:
    std::optional<QString> hdc_path();

    const Invocation& in_;
    QString app_dir_;
    ConsoleLog log_;
    std::optional<SettingsStore> store_;
    std::optional<Settings> settings_;
    bool key_pending_ = false;
    std::optional<QString> hdc_;
    std::shared_ptr<DeviceMemory> memory_ = std::make_shared<DeviceMemory>();
    std::shared_ptr<UnansweredServers> unanswered_ = std::make_shared<UnansweredServers>();
};

}  // namespace quillfern::cli
