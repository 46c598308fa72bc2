#include "cli/commands.h"

#include "catalogue/catalogue_client.h"
#include "cli/app_list_json.h"
#include "catalogue/version_pager.h"
#include "cli/console_log.h"
#include "cli/table.h"
#include "common/cancel.h"
#include "common/resource_dir.h"
#include "device/device_commands.h"
#include "device/device_list.h"
#include "device/hdc_detect.h"
#include "device/hdc_error.h"
#include "device/network_devices.h"
#include "install/install_job.h"
#include "install/package_reader.h"
#include "settings/settings_store.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <cstdio>

namespace quillfern::cli {
namespace {

using ordered = nlohmann::ordered_json;

constexpr int kMaxPages = 10000;  // --all and a version looked up by id never page on forever

void write_out(const QString& text) {
    const QByteArray bytes = printable(text).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Indented for a person at a terminal; one compact line for a pipe, which reads it faster.
template <typename Json>
void write_json(const Json& document) {
    static const bool terminal = is_terminal(stdout);
    std::string text = document.dump(terminal ? 2 : -1);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The program's own documents keep their members in a readable order; catalogue documents,
// passed through as they are, need no second copy for that.
ordered to_ordered(const json& value) { return ordered::parse(value.dump()); }

// One command's run: what it read from the command line, the settings and the environment.
class Command final {
public:
    Command(const Invocation& invocation, QString app_dir) : in_(invocation), app_dir_(std::move(app_dir)) {}

    int run() {
        if (in_.command == u"apps") return apps();
        if (in_.command == u"versions") return versions();
        if (in_.command == u"info") return info();
        if (in_.command == u"devices") return devices();
        if (in_.command == u"connect") return connect_device();
        if (in_.command == u"disconnect") return disconnect_device();
        if (in_.command == u"install") return install();
        if (in_.command == u"install-local") return install_local();
        if (in_.command == u"udid") return udid();
        return uninstall();
    }

private:
    // --- reporting -------------------------------------------------------------------------

    // Says why the command ends: one line (or the catalogue's message) on standard error, and
    // with --json the document with an "error" member.
    int fail(int code, const QString& message, ordered document = ordered::object()) {
        // One line, so a log search finds the whole reason; the JSON keeps the message as it is.
        std::fprintf(stderr, "quillfern-cli: %s\n", qPrintable(printable(message).simplified()));
        if (in_.json) {
            document["error"] = message.toStdString();
            write_json(document);
        }
        return code;
    }

    // --- settings, catalogue and hdc -------------------------------------------------------

    const Settings& settings() {
        if (!settings_) {
            store_.emplace(SettingsEnvironment::current(app_dir_), KeyStore());
            bool key_pending = false;
            settings_ = store_->load(warnings(), &key_pending);
            key_pending_ = key_pending;
        }
        return *settings_;
    }

    // The settings file's own lines are about the window's first run; only warnings matter here.
    std::function<void(const QString&)> warnings() {
        return [this](const QString& line) {
            if (line.startsWith(QStringLiteral("⚠️"))) log_.log(line);
        };
    }

    // The catalogue connection, or nothing after a usage error: an address is needed.
    std::optional<CatalogueConnection> catalogue() {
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
    // Ctrl+C (or the pipeline's cancel) came: the same status wherever the command was.
    int interrupted(ordered document = ordered::object()) { return fail(kExitJobFailed, QStringLiteral("interrupted"), std::move(document)); }

    int no_catalogue() {
        return fail(kExitUsage, QStringLiteral("no catalogue address: give --server URL, or set it in the window's settings"));
    }

    QString download_dir() { return in_.download_dir.isEmpty() ? settings().download_dir : in_.download_dir; }

    // The hdc servers with the devices: --hdc-server, else the window's "HDC 服务器"; empty: the
    // local one.
    QStringList hdc_servers() {
        return in_.hdc_servers.isEmpty() ? parse_hdc_servers(settings().hdc_server).value_or(QStringList()) : in_.hdc_servers;
    }

    // The hdc to run, as the window finds it, unless --hdc names one (a bare name is looked up on
    // the PATH, as the system would run it).
    std::optional<QString> hdc_path() {
        if (!in_.hdc.isEmpty()) {
            const QString path = in_.hdc.contains(u'/') ? QFileInfo(in_.hdc).absoluteFilePath() : QStandardPaths::findExecutable(in_.hdc);
            return !path.isEmpty() && QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
        }
        const ResourceLocation resources = resource_location(app_dir_);
        const std::optional<FoundHdc> found = locate_hdc(DetectionInput::from_environment(resources.dir, resources.packaged));
        return found ? std::optional<QString>(found->path) : std::nullopt;
    }

    // A runner for a device (its id: the key, with "@SERVER" for another machine's), or for the
    // listing and `tconn` (the first server).
    HdcRunner runner(const QString& device = {}) {
        HdcRunner r;
        r.hdc_path = hdc_;
        const DeviceRef ref = DeviceRef::from_id(device);
        r.server = device.isEmpty() ? hdc_servers().value(0) : ref.server;
        r.target = ref.key;
        r.log = log_.sink();
        return r;
    }

    // Every server's devices, remembered network devices connected again first.
    DeviceList list_all() {
        DeviceList list = list_devices_reconnecting(runner(), hdc_servers(), network_devices());
        for (const auto& [server, error] : list.failed_servers) log_.log(unanswered_server_line(server, error));
        return list;
    }
    QStringList network_devices() {
        settings();
        return store_->network_devices();
    }

    // hdc and its server are usable; otherwise the exit status after saying why.
    std::optional<int> prepare_hdc() {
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

    // The devices a device command works on: --device, --all-devices, or the only usable one.
    // Nothing after saying why not (the exit status is in `exit`).
    std::optional<QStringList> target_devices(bool many_allowed, int& exit) {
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

    // hdc itself could not list the devices: that is no missing device, so not status 3.
    int hdc_failed(const DeviceList& list) {
        const HdcFailure failure = explain_hdc_failure(list.error, list.error_server);
        return fail(kExitJobFailed, failure.one_line() + u' ' + failure.advice);
    }

    // --- catalogue lookups -----------------------------------------------------------------

    // The app list's apps; nothing after reporting the catalogue's failure. `pass_through`: a
    // pipe's `apps --json` written straight from the answer, and nothing returned then either.
    std::optional<json> fetch_apps(const CatalogueConnection& connection, int& exit, bool pass_through = false) {
        const QString url = apps_url(connection.base_url);
        log_.log(QCoreApplication::translate("Cli", "🌐 获取应用列表: %1").arg(url));
        CatalogueBody answer = fetch_app_list_body(connection, url);
        if (answer.cancelled) {
            exit = interrupted();
            return std::nullopt;
        }
        if (answer.ok && pass_through) {
            const AppListJson list(answer.body);
            if (list.usable()) {
                log_.log(QCoreApplication::translate("Cli", "📱 已从服务器加载 %1 个应用").arg(QString::number(list.size())));
                list.write(stdout);
                return std::nullopt;  // done, and `exit` stays kExitOk
            }
        }
        CatalogueResult result = answer.ok ? read_app_list(answer.body) : CatalogueResult{false, {}, answer.message};
        if (!result.ok) {
            log_.log(QCoreApplication::translate("Cli", "❌ 服务器连接失败: %1").arg(result.message));
            exit = fail(kExitCatalogue, result.message);
            return std::nullopt;
        }
        json& document = result.document;
        if (!document.is_object() || !document.contains("apps") || !document.at("apps").is_array()) {
            exit = fail(kExitCatalogue, QCoreApplication::translate("Cli", "配置加载失败: 'apps'"));
            return std::nullopt;
        }
        log_.log(QCoreApplication::translate("Cli", "📱 已从服务器加载 %1 个应用").arg(QString::number(document.at("apps").size())));
        return std::move(document.at("apps"));
    }

    std::optional<json> find_app(const CatalogueConnection& connection, const QString& app_id, int& exit) {
        const std::optional<json> apps = fetch_apps(connection, exit);
        if (!apps) return std::nullopt;
        for (const json& app : *apps) {
            if (has_member(app, "id") && text_form(app.at("id")) == app_id) return app;
        }
        exit = fail(kExitCatalogue, QStringLiteral("the catalogue has no app with id %1").arg(app_id));
        return std::nullopt;
    }

    std::optional<VersionsPageResult> fetch_page(const CatalogueConnection& connection, const QString& app_id, int page, int& exit) {
        log_.log(QCoreApplication::translate("Cli", "🌐 正在加载第 %1 页版本列表").arg(page));
        const VersionsPageResult result =
            fetch_versions_page(connection, versions_url(connection.base_url, app_id, page, VersionPager::kPageSize), page);
        if (result.cancelled) {
            exit = interrupted();
            return std::nullopt;
        }
        if (!result.ok) {
            log_.log(QCoreApplication::translate("Cli", "❌ 版本加载失败: %1").arg(result.message));
            exit = fail(kExitCatalogue, result.message);
            return std::nullopt;
        }
        loaded_ += static_cast<int>(result.page.versions.size());
        log_.log(QCoreApplication::translate("Cli", "📦 已加载第 %1 页，共 %2 个版本 (总计 %3/%4)")
                     .arg(QString::number(page), QString::number(result.page.versions.size()), QString::number(loaded_),
                          text_form(result.page.total)));
        return result;
    }

    // The page entry of a version (the install works from it): the given id, or the first version.
    std::optional<json> find_version(const CatalogueConnection& connection, const QString& app_id, const QString& version_id, int& exit) {
        for (int page = 1; page <= kMaxPages; ++page) {
            const std::optional<VersionsPageResult> result = fetch_page(connection, app_id, page, exit);
            if (!result) return std::nullopt;
            for (const json& entry : result->page.versions) {
                if (!entry.is_object() || !has_member(entry, "id")) continue;
                if (version_id.isEmpty() || text_form(entry.at("id")) == version_id) return entry;
            }
            if (!result->page.has_more || version_id.isEmpty()) break;
        }
        exit = fail(kExitCatalogue, version_id.isEmpty() ? QStringLiteral("app %1 has no versions").arg(app_id)
                                                         : QStringLiteral("app %1 has no version with id %2").arg(app_id, version_id));
        return std::nullopt;
    }

    // --- commands --------------------------------------------------------------------------

    int apps() {
        const std::optional<CatalogueConnection> connection = catalogue();
        if (!connection) return no_catalogue();
        int exit = kExitOk;
        std::optional<json> apps = fetch_apps(*connection, exit, in_.json && !is_terminal(stdout));
        if (!apps) return exit;
        if (in_.json) {
            json document = json::object();
            document["apps"] = std::move(*apps);
            write_json(document);
            return kExitOk;
        }
        Table table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("BUNDLE")});
        for (const json& app : *apps) table.add({member_text(app, "id"), member_text(app, "name"), member_text(app, "bundle_name")});
        write_out(table.text());
        return kExitOk;
    }

    int versions() {
        const std::optional<CatalogueConnection> connection = catalogue();
        if (!connection) return no_catalogue();
        const QString app_id = in_.arguments.value(0);
        json versions = json::array();
        int page = in_.page.value_or(1);
        const int first_page = page;
        VersionsPageResult last;
        int exit = kExitOk;
        for (int fetched = 0; fetched < kMaxPages; ++fetched, ++page) {
            const std::optional<VersionsPageResult> result = fetch_page(*connection, app_id, page, exit);
            if (!result) return exit;
            for (const json& entry : result->page.versions) versions.push_back(entry);
            last = *result;
            if (!in_.all_pages || !result->page.has_more) break;
        }
        if (in_.json) {
            ordered document{{"app_id", app_id.toStdString()}};
            if (in_.all_pages) {
                document["pages"] = page - first_page + 1;
            } else {
                document["page"] = first_page;
            }
            document["page_size"] = VersionPager::kPageSize;
            document["has_more"] = last.page.has_more;
            document["total"] = to_ordered(last.page.total);
            document["versions"] = to_ordered(versions);
            write_json(document);
            return kExitOk;
        }
        Table table({QStringLiteral("ID"), QStringLiteral("VERSION"), QStringLiteral("NO"), QStringLiteral("DATE"), QStringLiteral("DESCRIPTION")});
        for (const json& entry : versions) {
            if (!entry.is_object()) continue;
            const VersionRow row = VersionPager::make_row(entry, 0);
            table.add({member_text(entry, "id"), row.cells[1], row.cells[0], row.cells[2], row.cells[3]});
        }
        QString text = table.text();
        if (last.page.has_more) text += QStringLiteral("(more: --page %1, or --all)\n").arg(page + 1);
        write_out(text);
        return kExitOk;
    }

    int info() {
        const std::optional<CatalogueConnection> connection = catalogue();
        if (!connection) return no_catalogue();
        const json id = in_.arguments.value(0).toStdString();
        if (!integer_id(id)) return fail(kExitUsage, QStringLiteral("VERSION_ID must be a decimal number, not '%1'").arg(in_.arguments.value(0)));
        const std::optional<json> document = fetch_version_info(*connection, id, log_.sink());
        if (stop_requested({})) return interrupted();
        if (!document) return fail(kExitCatalogue, QStringLiteral("the catalogue gave no information for version %1").arg(in_.arguments.value(0)));
        if (in_.json) {
            write_json(to_ordered(*document));
            return kExitOk;
        }
        QString text;
        for (const char* member : {"id", "version", "release_date", "description"}) {
            text += QStringLiteral("%1: %2\n").arg(QLatin1String(member), member_text(*document, member, QStringLiteral("N/A")));
        }
        if (has_member(*document, "files") && document->at("files").is_object()) {
            for (const char* kind : {"hap", "hsp"}) {
                text += QStringLiteral("%1: %2\n").arg(QLatin1String(kind), member_text(document->at("files"), kind, QStringLiteral("N/A")));
            }
        }
        write_out(text);
        return kExitOk;
    }

    int devices() {
        if (const std::optional<int> exit = prepare_hdc()) return *exit;
        const DeviceList list = list_all();
        if (stop_requested({})) return interrupted();
        if (!list.ok) return hdc_failed(list);
        if (in_.json) {
            ordered devices = ordered::array();
            for (const DeviceInfo& d : list.devices) {
                devices.push_back({{"key", d.key.toStdString()},
                                   {"server", d.server.isEmpty() ? ordered() : ordered(d.server.toStdString())},
                                   {"state", d.state.toStdString()}, {"connection", d.connection.toStdString()},
                                   {"name", d.name.toStdString()}, {"usable", d.usable()}});
            }
            ordered document{{"devices", devices}};
            for (const auto& [server, error] : list.failed_servers) {
                document["failed_servers"].push_back({{"server", server.toStdString()}, {"error", error.toStdString()}});
            }
            write_json(document);
            return kExitOk;
        }
        const bool several_servers = hdc_servers().size() > 1;
        QStringList headings{QStringLiteral("KEY"), QStringLiteral("STATE"), QStringLiteral("CONNECTION"), QStringLiteral("NAME")};
        if (several_servers) headings << QStringLiteral("SERVER");
        Table table(headings);
        for (const DeviceInfo& d : list.devices) {
            QStringList row{d.key, d.state, d.connection, d.name};
            if (several_servers) row << (d.server.isEmpty() ? QStringLiteral("local") : d.server);
            table.add(row);
        }
        write_out(table.text());
        return kExitOk;
    }

    // `tconn` through the first hdc server (or the local one), and the device remembered.
    int connect_device() {
        const QString address = in_.arguments.value(0).trimmed();
        if (!is_hdc_server_address(address)) return fail(kExitUsage, QStringLiteral("connect needs HOST:PORT, not '%1'").arg(address));
        if (const std::optional<int> exit = prepare_hdc()) return *exit;
        const QString server = hdc_servers().value(0);
        const QString id = device_id(address, server);
        log_.log(QCoreApplication::translate("Cli", "🔗 连接网络设备 %1...").arg(id));
        const ConnectResult result = connect_network_device(runner(), address);
        if (stop_requested({})) return interrupted();
        ordered document{{"address", address.toStdString()}, {"server", server.isEmpty() ? ordered() : ordered(server.toStdString())}};
        if (!result.ok()) {
            log_.log(QCoreApplication::translate("Cli", "❌ 连接网络设备失败: %1（hdc：%2）").arg(id, result.said));
            document["outcome"] = result.outcome == ConnectResult::Outcome::NoAnswer ? "no_answer" : "failed";
            return fail(kExitJobFailed, explain_connect_failure(result, address, server), document);
        }
        const bool again = result.outcome == ConnectResult::Outcome::AlreadyConnected;
        log_.log(again ? QCoreApplication::translate("Cli", "ℹ️ 网络设备 %1 已经连接").arg(id) : QCoreApplication::translate("Cli", "✅ 已连接网络设备 %1").arg(id));
        settings();
        store_->remember_network_device(id, warnings());
        document["outcome"] = again ? "already_connected" : "connected";
        if (in_.json) write_json(document);
        else write_out(QStringLiteral("%1 %2\n").arg(id, again ? QStringLiteral("already connected") : QStringLiteral("connected")));
        return kExitOk;
    }

    // The connection dropped (`tconn -remove`) and the device forgotten.
    int disconnect_device() {
        const QString address = in_.arguments.value(0).trimmed();
        if (!is_hdc_server_address(address)) return fail(kExitUsage, QStringLiteral("disconnect needs HOST:PORT, not '%1'").arg(address));
        if (const std::optional<int> exit = prepare_hdc()) return *exit;
        const QString server = hdc_servers().value(0);
        const QString id = device_id(address, server);
        QString said;
        const bool dropped = disconnect_network_device(runner(), address, &said);
        if (stop_requested({})) return interrupted();
        settings();
        store_->forget_network_device(id, warnings());
        log_.log(dropped ? QCoreApplication::translate("Cli", "🔌 已断开网络设备 %1").arg(id) : QCoreApplication::translate("Cli", "ℹ️ 网络设备 %1 没有连接（hdc：%2）").arg(id, said));
        const ordered document{{"address", address.toStdString()},
                               {"server", server.isEmpty() ? ordered() : ordered(server.toStdString())},
                               {"outcome", dropped ? "disconnected" : "not_connected"}};
        if (in_.json) write_json(document);
        else write_out(QStringLiteral("%1 %2\n").arg(id, dropped ? QStringLiteral("disconnected") : QStringLiteral("not connected")));
        return kExitOk;
    }

    int install() {
        const std::optional<CatalogueConnection> connection = catalogue();
        if (!connection) return no_catalogue();
        if (const std::optional<int> exit = prepare_hdc()) return *exit;
        const QString app_id = in_.arguments.value(0);
        int exit = kExitOk;
        const std::optional<QStringList> keys = target_devices(true, exit);
        if (!keys) return exit;
        const std::optional<json> app = find_app(*connection, app_id, exit);
        if (!app) return exit;
        const std::optional<json> version = find_version(*connection, app_id, in_.arguments.value(1), exit);
        if (!version) return exit;

        InstallContext context = install_context();
        context.app = *app;
        context.base_url = connection->base_url;
        context.api_key = connection->api_key;
        const bool one = keys->size() == 1 && !in_.all_devices;
        if (one) context.device = keys->constFirst();
        else context.devices = *keys;
        const JobReport report = one ? install_app_version(context, *version) : install_on_all_devices(context, *version);

        ordered document{{"app", {{"id", to_ordered(app->value("id", json()))}, {"name", member_text(*app, "name").toStdString()},
                                  {"bundle_name", member_text(*app, "bundle_name").toStdString()}}},
                         {"version", {{"id", to_ordered(version->at("id"))}, {"version", member_text(*version, "version").toStdString()}}}};
        return report_job(report, std::move(document));
    }

    // Packages from this computer: the set is checked before anything reaches hdc.
    int install_local() {
        const PackageSetRead read = read_package_set(in_.arguments);
        if (!read.set) return fail(kExitUsage, read.error);
        const PackageSet& set = *read.set;
        ordered files = ordered::array();
        for (const PackageInfo& p : set.packages) {
            files.push_back({{"file", p.path.toStdString()}, {"type", p.module_type.toStdString()},
                             {"module", p.module_name.toStdString()}, {"bytes", p.size}});
        }
        ordered document{{"bundle", {{"name", set.bundle_name().toStdString()}, {"version", set.version_name().toStdString()},
                                     {"version_code", set.version_code()}, {"files", files}}}};
        if (const std::optional<int> exit = prepare_hdc()) return *exit;
        int exit = kExitOk;
        const std::optional<QStringList> keys = target_devices(true, exit);
        if (!keys) return exit;

        InstallContext context = install_context();
        const bool one = keys->size() == 1 && !in_.all_devices;
        if (one) context.device = keys->constFirst();
        else context.devices = *keys;
        const JobReport report = one ? install_packages(context, set) : install_packages_on_all_devices(context, set);
        return report_job(report, std::move(document));
    }

    // What every install job reads from here.
    InstallContext install_context() {
        InstallContext context;
        context.download_dir = download_dir();
        context.hdc_path = hdc_;
        context.hdc_servers = hdc_servers();
        context.network_devices = network_devices();
        context.ui.log = log_.sink();
        // The dialogs' texts come back in the report; there is nobody to click them away.
        context.ui.show_error = context.ui.show_warning = context.ui.show_success = [](const QString&, const QString&) {};
        return context;
    }

    // An install job's end: its exit status, and each device's outcome as a table or in `document`.
    int report_job(const JobReport& report, ordered document) {
        switch (report.end) {
            case JobReport::End::NoDevice: return fail(kExitNoDevice, report.message, document);
            case JobReport::End::Catalogue: return fail(kExitCatalogue, report.message, document);
            case JobReport::End::Cancelled: return interrupted(document);
            case JobReport::End::Busy:
            case JobReport::End::HdcFailed:
            case JobReport::End::Failed: return fail(kExitJobFailed, report.message, document);
            case JobReport::End::DeviceSteps: break;
        }
        ordered devices = ordered::array();
        Table table({QStringLiteral("DEVICE"), QStringLiteral("RESULT"), QStringLiteral("DETAIL")});
        bool all_installed = true;
        for (const DeviceOutcome& o : report.outcomes) {
            const char* outcome = o.kind == DeviceOutcome::Kind::Installed     ? "installed"
                                  : o.kind == DeviceOutcome::Kind::NotVerified ? "not_verified"
                                  : o.kind == DeviceOutcome::Kind::Cancelled   ? "cancelled"
                                                                               : "failed";
            all_installed = all_installed && o.kind == DeviceOutcome::Kind::Installed;
            ordered entry{{"key", o.device.toStdString()}, {"outcome", outcome}};
            QString detail;
            if (o.kind == DeviceOutcome::Kind::Failed) {
                entry["step"] = o.step.toStdString();
                entry["error"] = o.explanation.toStdString();
                detail = QCoreApplication::translate("Cli", "%1失败: %2").arg(o.step, o.explanation.section(u'\n', 0, 0));
            } else if (o.kind == DeviceOutcome::Kind::NotVerified) {
                entry["error"] = QCoreApplication::translate("Cli", "应用安装完成但验证失败。").toStdString();
                detail = QCoreApplication::translate("Cli", "应用安装完成但验证失败，请在设备上手动检查");
            }
            devices.push_back(entry);
            table.add({o.device, QString::fromLatin1(outcome), detail});
        }
        document["devices"] = devices;
        if (in_.json) write_json(document);
        else write_out(table.text());
        return all_installed ? kExitOk : kExitJobFailed;
    }

    int udid() {
        if (const std::optional<int> exit = prepare_hdc()) return *exit;
        int exit = kExitOk;
        const std::optional<QStringList> keys = target_devices(false, exit);
        if (!keys) return exit;
        const QString key = keys->constFirst();
        const ordered document{{"device", key.toStdString()}};
        log_.log(QCoreApplication::translate("Cli", "📱 获取设备UDID..."));
        const HdcResult result = runner(key).run(udid_command());
        if (stop_requested({})) return interrupted(document);
        if (!result.success) return fail(kExitJobFailed, QCoreApplication::translate("Cli", "获取UDID失败: %1").arg(format_hdc_error(result.output)), document);
        const QString udid = udid_from_output(result.output);
        if (udid.isEmpty()) {
            log_.log(QCoreApplication::translate("Cli", "⚠️ 未获取到UDID"));
            return fail(kExitJobFailed, QCoreApplication::translate("Cli", "未获取到设备UDID，请确认设备已连接并完成 HDC 授权"), document);
        }
        log_.log(QCoreApplication::translate("Cli", "🆔 设备UDID: %1").arg(udid));
        if (in_.json) {
            ordered with_udid = document;
            with_udid["udid"] = udid.toStdString();
            write_json(with_udid);
        } else {
            write_out(udid + u'\n');
        }
        return kExitOk;
    }

    int uninstall() {
        const std::optional<CatalogueConnection> connection = catalogue();
        if (!connection) return no_catalogue();
        if (const std::optional<int> exit = prepare_hdc()) return *exit;
        int exit = kExitOk;
        const std::optional<QStringList> keys = target_devices(true, exit);
        if (!keys) return exit;
        const std::optional<json> app = find_app(*connection, in_.arguments.value(0), exit);
        if (!app) return exit;
        ordered devices = ordered::array();
        Table table({QStringLiteral("DEVICE"), QStringLiteral("RESULT"), QStringLiteral("DETAIL")});
        bool all_done = true;
        for (const QString& key : *keys) {
            // With several devices each line names its device, as in an install on several devices.
            const auto say = [this, key, several = keys->size() > 1](const QString& line) {
                log_.log(several ? u'[' + key + QStringLiteral("] ") + line : line);
            };
            HdcRunner r = runner(key);
            r.log = say;
            say(QCoreApplication::translate("Cli", "🗑️ 卸载应用: %1").arg(member_text(*app, "name")));
            const HdcResult result = r.run(uninstall_command(member_text(*app, "bundle_name")), true, uninstall_confirmation());
            if (stop_requested({})) return interrupted();
            ordered entry{{"key", key.toStdString()}};
            if (result.success) {
                say(QCoreApplication::translate("Cli", "✅ 卸载成功"));
                entry["outcome"] = "uninstalled";
                table.add({key, QStringLiteral("uninstalled"), {}});
            } else {
                say(QCoreApplication::translate("Cli", "❌ 卸载失败: %1").arg(result.output));
                const QString explanation = format_hdc_error(result.output);
                entry["outcome"] = "failed";
                entry["error"] = explanation.toStdString();
                table.add({key, QStringLiteral("failed"), explanation.section(u'\n', 0, 0)});
                all_done = false;
            }
            devices.push_back(entry);
        }
        if (in_.json) {
            write_json(ordered{{"app", {{"id", to_ordered(app->value("id", json()))}, {"bundle_name", member_text(*app, "bundle_name").toStdString()}}},
                               {"devices", devices}});
        } else {
            write_out(table.text());
        }
        return all_done ? kExitOk : kExitJobFailed;
    }

    const Invocation& in_;
    QString app_dir_;
    ConsoleLog log_;
    std::optional<SettingsStore> store_;
    std::optional<Settings> settings_;
    bool key_pending_ = false;
    std::optional<QString> hdc_;
    int loaded_ = 0;  // versions received so far
};

}  // namespace

int run_command(const Invocation& invocation, const QString& app_dir) { return Command(invocation, app_dir).run(); }

}  // namespace quillfern::cli
