/*
 * Runs the polls of a watch: each asks the catalogue for the newest version, lists the devices,
 * asks what they hold and starts an install job for those that are due. The steps run in that
 * order, and a step that cannot go on ends the poll with its reason in a WatchPollEnd. Between
 * polls the session keeps recent failures, the last known version on each device, the network
 * devices to reconnect and the problems already said. The job reports each device through a
 * callback that updates this state before passing the result on. Old downloads are pruned after a
 * job, or in a poll with nothing to install until that has been done once.
 */
#include "install/watch_session.h"

#include "catalogue/version_pager.h"
#include "device/hdc_error.h"
#include "device/installed_version.h"
#include "download/downloader.h"
#include "install/job_lock.h"
#include "install/watch_downloads.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>

#include <algorithm>

namespace quillfern {
namespace {

// A failed version is left alone on its device for a while; a device that went away during the
// install, or a cut bm, says nothing about the build.
bool holds_back(const DeviceOutcome& o) {
    // Failed counts against the version only while the device stayed reachable. The next three
    // count although the package is on the device, which is why WatchPoll::decide looks at
    // failures before it looks at what a device holds.
    switch (o.kind) {
        case DeviceOutcome::Kind::Failed: return !o.device_gone;
        case DeviceOutcome::Kind::NotVerified:
        case DeviceOutcome::Kind::Crashed:
        case DeviceOutcome::Kind::NotRunning: return true;
        case DeviceOutcome::Kind::Installed:
        case DeviceOutcome::Kind::Cancelled:
        case DeviceOutcome::Kind::Unknown: break;
    }
    return false;
}

// The bundle is on the device, whatever its verdict.
bool installed_there(const DeviceOutcome& o) {
    // Overlaps with holds_back on purpose: a crashed version is remembered as a failure and also
    // as what the device holds, so prune keeps the download that matches it.
    return o.kind == DeviceOutcome::Kind::Installed || o.kind == DeviceOutcome::Kind::NotVerified || o.kind == DeviceOutcome::Kind::Crashed ||
           o.kind == DeviceOutcome::Kind::NotRunning;
}

QString joined(const std::vector<DeviceRef>& devices) {
    QStringList ids;
    for (const DeviceRef& d : devices) ids.append(d.id());
    return ids.join(QStringLiteral(", "));
}

bool is_network_device(const DeviceInfo& d) {
    // Both tests must pass: a device listed as TCP whose id does not parse as a network id is not
    // remembered for reconnecting.
    return d.connection.compare(QStringLiteral("TCP"), Qt::CaseInsensitive) == 0 && parse_network_device_id(d.id()).has_value();
}

}  // namespace

void WatchSession::Said::problem(const std::function<void(const QString&)>& say, const QString& line) {
    // The whole text is compared, so the same problem at every poll is said once, while a changed
    // message is said at once. The sequence A, A, B, A gives three lines.
    if (line != said_ && say) say(line);
    said_ = line;
}

void WatchSession::Said::over(const std::function<void(const QString&)>& say, const QString& line) {
    // An empty line ends the problem silently, as the busy and device messages do. With no problem
    // pending nothing is said, so callers can call this after every success.
    if (!said_.isEmpty() && say && !line.isEmpty()) say(line);
    said_.clear();
}

WatchSession::WatchSession(WatchSettings settings) : settings_(std::move(settings)) {
    // Network devices named on the command line are connected again whenever they went away.
    for (const QString& given : settings_.given) {
        if (const std::optional<DeviceRef> device = parse_network_device_id(given)) network_seen_.push_back(*device);
    }
}

void WatchSession::say(const QString& line) const {
    if (settings_.say) settings_.say(line);
}

HdcRunner WatchSession::quiet_runner() const {
    HdcRunner runner;
    runner.hdc_path = settings_.install.hdc_path;
    runner.cancel = settings_.install.cancel;
    runner.timeout_ms = settings_.install.hdc_timeout_ms;
    // A poll that finds nothing new leaves no lines: a watch runs for days.
    runner.log = [](const QString&) {};
    return runner;
}

QString WatchSession::version_dir(const CatalogueVersion& version) const {
    DownloadContext context;
    context.download_dir = settings_.install.download_dir;
    context.app_id = settings_.app_id;
    // A missing path becomes an empty string, which watched_version and prune both test for before
    // they look at the disk.
    return Downloader(context).app_download_dir(version).value_or(QString());
}

std::optional<WatchPollEnd> WatchSession::load_app() {
    const CatalogueResult result = fetch_app_list(settings_.catalogue, apps_url(settings_.catalogue.base_url));
    // Cancellation is tested before the result, so that stopping the watch is not reported as a
    // catalogue problem. The other steps of a poll keep the same order.
    if (result.cancelled || stop_requested(settings_.install.cancel)) return WatchPollEnd{WatchPollEnd::Kind::Interrupted, {}};
    const json* apps = result.ok && result.document.is_object() && result.document.contains("apps") && result.document.at("apps").is_array()
                           ? &result.document.at("apps")
                           : nullptr;
    if (!apps) {
        const QString message = result.ok ? QCoreApplication::translate("Watch", "配置加载失败: 'apps'") : result.message;
        // newest_record shares this Said object and is the one that announces the recovery, once
        // the catalogue has given a usable version.
        catalogue_said_.problem(settings_.say, QCoreApplication::translate("Watch", "⚠️ 目录服务出错，下次查看时重试: %1").arg(QString(message).replace(u'\n', u' ')));
        return WatchPollEnd{WatchPollEnd::Kind::Catalogue, message};
    }
    for (const json& app : *apps) {
        // Ids are compared as text because the catalogue may write them as numbers: 42 there
        // matches "42" in the settings. app_id_ keeps the JSON value unchanged for the reports.
        if (!has_member(app, "id") || text_form(app.at("id")) != settings_.app_id) continue;
        const CatalogueApp read = read_app(app);
        if (read.bundle_name.value_or(QString()).isEmpty()) {
            return WatchPollEnd{WatchPollEnd::Kind::NoSuchApp,
                                QCoreApplication::translate("Watch", "应用 %1 没有 bundle_name：无法查看设备上装的版本").arg(settings_.app_id)};
        }
        // Kept for the rest of the session: poll loads the app only while app_ is empty, so a
        // later change to its catalogue entry is not picked up.
        app_ = read;
        app_id_ = app.at("id");
        return std::nullopt;
    }
    return WatchPollEnd{WatchPollEnd::Kind::NoSuchApp, QCoreApplication::translate("Watch", "目录中没有 ID 为 %1 的应用").arg(settings_.app_id)};
}

std::optional<std::vector<DeviceRef>> WatchSession::choose_devices(const DeviceList& list, WatchPollEnd& end) {
    std::vector<DeviceRef> chosen;
    QStringList given = settings_.given;
    // Once the only device is fixed, it is treated as a given list of one. Another device plugged
    // in later then neither ends the watch with Usage nor gets the app.
    if (settings_.devices == WatchSettings::Devices::Only && only_) given = {only_->id()};
    if (settings_.devices == WatchSettings::Devices::All || (settings_.devices == WatchSettings::Devices::Only && !only_)) {
        for (const DeviceInfo& d : list.usable()) chosen.push_back(d.ref());
        // With two usable devices and none fixed yet, the choice is ambiguous: the poll ends with
        // both ids for the caller to show, and only_ stays empty.
        if (settings_.devices == WatchSettings::Devices::Only && chosen.size() > 1) {
            end = {WatchPollEnd::Kind::Usage, {}, {}};
            for (const DeviceRef& d : chosen) end.devices.append(d.id());
            return std::nullopt;
        }
        if (settings_.devices == WatchSettings::Devices::Only && chosen.size() == 1) only_ = chosen.front();
    } else {
        for (const QString& id : given) {
            const DeviceInfo* d = list.find(id);
            // Two given names can lead to the same device, for instance its id and a key that
            // finds it, so duplicates are dropped. An unusable device is skipped and the others go
            // on.
            if (d && d->usable() && std::find(chosen.begin(), chosen.end(), d->ref()) == chosen.end()) chosen.push_back(d->ref());
        }
    }
    // Only watched network devices are remembered here; reconnected() hands them to later listings
    // and jobs, even after they have dropped out of the list.
    for (const DeviceInfo& d : list.usable()) {
        const bool watched = std::find(chosen.begin(), chosen.end(), d.ref()) != chosen.end();
        if (watched && is_network_device(d) && std::find(network_seen_.begin(), network_seen_.end(), d.ref()) == network_seen_.end()) {
            network_seen_.push_back(d.ref());
        }
    }
    // Called before the empty check, so the last device to leave is reported as gone before the
    // line that says the watch is waiting.
    note_presence(chosen);
    if (chosen.empty()) {
        // The devices waited for, by name: the one fixed at the start too, while others are there.
        devices_said_.problem(settings_.say, given.isEmpty()       ? QCoreApplication::translate("Watch", "⏳ 没有可用的设备，等待设备连接")
                                             : given.size() == 1 ? QCoreApplication::translate("Watch", "⏳ 设备 %1 不可用，等待它连接").arg(given.constFirst())
                                                                 : QCoreApplication::translate("Watch", "⏳ 设备 %1 都不可用，等待设备连接")
                                                                       .arg(given.join(QStringLiteral(", "))));
        end = {WatchPollEnd::Kind::NoDevice, {}};
        return std::nullopt;
    }
    devices_said_.over(settings_.say, {});
    return chosen;
}

void WatchSession::note_presence(const std::vector<DeviceRef>& present) {
    std::set<QString> now;
    for (const DeviceRef& d : present) now.insert(d.id());
    // The first listing gives one summary line instead of a line per device. If it is empty
    // nothing is said, but the flag is still cleared, so devices that come later are announced one
    // by one.
    if (first_listing_) {
        if (!present.empty()) say(QCoreApplication::translate("Watch", "📱 监视 %1 台设备: %2").arg(QString::number(present.size()), joined(present)));
    } else {
        // Compares the last poll's set with this one: from {A, B} to {B, C}, A is said to be gone,
        // C to be connected, and B gets no line.
        for (const QString& id : present_) {
            if (!now.contains(id)) say(QCoreApplication::translate("Watch", "📴 设备 %1 已断开，回来后继续").arg(id));
        }
        for (const QString& id : now) {
            if (!present_.contains(id)) say(QCoreApplication::translate("Watch", "📱 设备 %1 已连接").arg(id));
        }
    }
    first_listing_ = false;
    present_ = std::move(now);
}

std::vector<DeviceRef> WatchSession::reconnected() const {
    std::vector<DeviceRef> devices = settings_.install.network_devices;
    for (const DeviceRef& d : network_seen_) {
        if (std::find(devices.begin(), devices.end(), d) == devices.end()) devices.push_back(d);
    }
    return devices;
}

std::optional<json> WatchSession::newest_record(WatchPollEnd& end) {
    // The first of page 1, as an install without a version takes it.
    const VersionsPageResult page =
        fetch_versions_page(settings_.catalogue, versions_url(settings_.catalogue.base_url, settings_.app_id, 1, VersionPager::kPageSize), 1);
    if (page.cancelled || stop_requested(settings_.install.cancel)) {
        end = {WatchPollEnd::Kind::Interrupted, {}};
        return std::nullopt;
    }
    if (!page.ok) {
        catalogue_said_.problem(settings_.say, QCoreApplication::translate("Watch", "⚠️ 目录服务出错，下次查看时重试: %1").arg(QString(page.message).replace(u'\n', u' ')));
        end = {WatchPollEnd::Kind::Catalogue, page.message};
        return std::nullopt;
    }
    // The catalogue's own order decides what is newest; nothing is sorted here. Entries that are
    // not objects or have no id are passed over, and a page left with none counts as a problem to
    // retry.
    for (const json& entry : page.page.versions) {
        if (entry.is_object() && has_member(entry, "id")) {
            catalogue_said_.over(settings_.say, QCoreApplication::translate("Watch", "✅ 目录服务已恢复"));
            return entry;
        }
    }
    const QString message = QCoreApplication::translate("Watch", "应用 %1 没有任何版本").arg(settings_.app_id);
    catalogue_said_.problem(settings_.say, QCoreApplication::translate("Watch", "⏳ %1，下次查看时再看").arg(message));
    end = {WatchPollEnd::Kind::Catalogue, message};
    return std::nullopt;
}

std::optional<DeviceList> WatchSession::list_devices(WatchPollEnd& end) {
    // The network devices the watch has seen are connected again first: an hdc server that
    // restarted knows none of them.
    DeviceList list = list_devices_reconnecting(
        quiet_runner(), {settings_.install.hdc_servers, reconnected(), settings_.install.device_memory, std::make_shared<UnansweredServers>()});
    if (stop_requested(settings_.install.cancel)) {
        end = {WatchPollEnd::Kind::Interrupted, {}};
        return std::nullopt;
    }
    if (!list.ok) {
        const HdcFailure failure = explain_hdc_failure(list.error, list.error_server);
        hdc_said_.problem(settings_.say, QCoreApplication::translate("Watch", "⚠️ %1，下次查看时重试").arg(failure.one_line()));
        end = {WatchPollEnd::Kind::Hdc, failure.one_line()};
        return std::nullopt;
    }
    hdc_said_.over(settings_.say, QCoreApplication::translate("Watch", "✅ hdc 已恢复"));
    // One of several servers out of reach: its devices are gone meanwhile.
    std::set<QString> unanswered;
    // Only changes since the last listing are said: from {s1} to {s2}, s2 is reported as
    // unanswered and s1 as recovered. A listing that failed as a whole returned above and leaves
    // the remembered set alone.
    for (const auto& [server, error] : list.failed_servers) {
        unanswered.insert(server);
        if (!servers_unanswered_.contains(server)) say(unanswered_server_line(server, error));
    }
    for (const QString& server : servers_unanswered_) {
        if (!unanswered.contains(server)) say(QCoreApplication::translate("Watch", "✅ HDC 服务器 %1 已恢复").arg(server));
    }
    servers_unanswered_ = std::move(unanswered);
    return list;
}

WatchPollEnd WatchSession::poll(qint64 now_ms, const std::function<void(const WatchInstall&)>& ended) {
    const CancelToken& cancel = settings_.install.cancel;
    if (stop_requested(cancel)) return {WatchPollEnd::Kind::Interrupted, {}};
    if (!app_) {
        if (std::optional<WatchPollEnd> end = load_app()) return *end;
    }

    // Starts as Done. The helpers overwrite it when they return nothing, and run_job may set it
    // too, so returning it unchanged means the poll went through.
    WatchPollEnd end;
    const std::optional<json> record = newest_record(end);
    if (!record) return end;
    const CatalogueVersion newest = read_version(*record);
    const std::optional<DeviceList> list = list_devices(end);
    if (!list) return end;
    const std::optional<std::vector<DeviceRef>> devices = choose_devices(*list, end);
    if (!devices) return end;

    const QString bundle = app_->bundle_name.value_or(QString());
    const std::vector<InstalledVersion> holds = query_installed_versions(quiet_runner(), *devices, bundle);
    if (stop_requested(cancel)) return {WatchPollEnd::Kind::Interrupted, {}};
    // An Unknown answer leaves the earlier entry in place. A device that is away for a while thus
    // still protects the download of the version it last held when prune runs.
    for (const InstalledVersion& held : holds) {
        if (held.state != InstalledVersion::State::Unknown) holds_[held.device] = held;
    }
    const WatchedVersion watched = watched_version(newest, *record, version_dir(newest));
    const WatchPoll due = WatchPoll::decide(watched, holds, memory_, now_ms);
    for (const QString& id : due.newly_held_back) {
        say(QCoreApplication::translate("Watch", "⏸️ 设备 %1: 版本 %2 安装失败，30 分钟内（或有更新的版本之前）不再重试").arg(id, watched.name));
    }
    if (due.install.empty()) {
        // The timer is invalid at the start and after a job, so the line then comes at once. With
        // quiet_ms at 60000, a poll 45 s after the last line stays quiet and one at 60 s speaks.
        if (!since_nothing_new_.isValid() || since_nothing_new_.elapsed() >= settings_.quiet_ms) {
            QString line = QCoreApplication::translate("Watch", "💤 没有新版本: %1 已在 %2 台设备上").arg(watched.name, QString::number(due.current.size()));
            if (!due.held_back.empty()) line += QCoreApplication::translate("Watch", "，%1 台暂不重试").arg(due.held_back.size());
            // With no device current and some held back, the usual line would speak of a version
            // present on 0 devices, so the failure is named instead.
            if (due.current.empty() && !due.held_back.empty()) {
                line = QCoreApplication::translate("Watch", "💤 没有可安装的设备: 版本 %1 在 %2 台设备上安装失败，暂不重试")
                           .arg(watched.name, QString::number(due.held_back.size()));
            }
            say(line);
            since_nothing_new_.start();
        }
        // Clears old downloads even when no install is ever due. pruned_ stays false while another
        // job holds the lock, so the next idle poll tries again.
        if (!pruned_) prune(newest.id);
        return end;
    }
    {
        // Another job's lines, and its refusal, would come at every poll while it runs.
        const JobLock lock(settings_.install.download_dir);
        // This is only a look: the lock is released at the end of the block, before the job
        // starts. A job that gets in between still comes back from run_job as Busy.
        if (lock.busy()) {
            busy_said_.problem(settings_.say, QCoreApplication::translate("Watch", "⏳ 另一个安装任务（其他窗口或命令行）正在使用下载目录 %1，下次查看时再试")
                                                  .arg(settings_.install.download_dir));
            return {WatchPollEnd::Kind::Busy, QCoreApplication::translate("Watch", "另一个安装任务正在使用下载目录: %1").arg(settings_.install.download_dir)};
        }
    }
    busy_said_.over(settings_.say, {});
    std::vector<DeviceRef> install;
    for (const DeviceRef& d : *devices) {
        if (std::find(due.install.begin(), due.install.end(), d.id()) != due.install.end()) install.push_back(d);
    }
    run_job(newest, *record, install, now_ms, ended, end);
    // The next poll that finds nothing new says so: the devices are current now.
    since_nothing_new_.invalidate();
    return end;
}

void WatchSession::run_job(const CatalogueVersion& version, const json& record, const std::vector<DeviceRef>& due, qint64 now_ms,
                           const std::function<void(const WatchInstall&)>& ended, WatchPollEnd& end) {
    say(QCoreApplication::translate("Watch", "📲 版本 %1（版本ID %2）安装到 %3 台设备: %4")
            .arg(version.name.value_or(QString()), version.id, QString::number(due.size()), joined(due)));
    // Works on a copy, so the app, devices and unanswered servers set below apply to this job
    // alone and settings_.install stays as it was given.
    InstallContext context = settings_.install;
    context.app = *app_;
    context.base_url = settings_.catalogue.base_url;
    context.api_key = settings_.catalogue.api_key;
    context.device.reset();
    context.devices = due;
    context.unanswered_servers = std::make_shared<UnansweredServers>();
    context.network_devices = reconnected();
    // Each device's install is written as it ends, from the job's workers, one at a time; what
    // the job ended without judging is written once it is over.
    QMutex writing;
    std::set<QString> written;
    std::optional<WatchedVersion> installed;
    context.device_ended = [&](DeviceOutcome o) {
        // The lock also covers memory_, holds_ and `installed`, which the job's workers change
        // through this callback.
        const QMutexLocker lock(&writing);
        // The first outcome of a device wins. This lets the loop after the job pass in all
        // outcomes again without recording or reporting a device twice.
        if (!written.insert(o.device).second) return;
        // now_ms is the time the poll began, so the wait counts from there: an install that fails
        // 5 minutes into the job may be tried again 25 minutes later.
        if (holds_back(o)) memory_.failed(o.device, version.id, now_ms);
        if (installed_there(o)) {
            // The packages are in place by now: the entry HAP's own version.
            if (!installed) installed = watched_version(version, record, version_dir(version));
            InstalledVersion held;
            held.state = InstalledVersion::State::Installed;
            held.device = o.device;
            held.version_name = installed->name;
            held.version_code = installed->code;
            holds_[o.device] = held;
        }
        if (!ended) return;
        const auto device = std::find_if(due.begin(), due.end(), [&](const DeviceRef& d) { return d.id() == o.device; });
        // Braced initializers are evaluated left to right, so o.device is read before `o` is moved
        // into the outcome.
        ended(WatchInstall{*app_, app_id_, version, record.value("id", json()), device != due.end() ? *device : DeviceRef::from_id(o.device),
                           std::move(o), QDateTime::currentDateTimeUtc()});
    };
    const JobReport report = install_on_all_devices(context, version);

    // An outage records no failure, so the devices stay due. A catalogue error without this flag
    // falls to the switch below and holds the version back on every due device.
    if (report.end == JobReport::End::Catalogue && report.catalogue_unavailable && !stop_requested(settings_.install.cancel)) {
        // Nothing was tried on a device: the next poll tries again, resuming the partial files.
        download_said_.problem(settings_.say, QCoreApplication::translate("Watch", "⚠️ 目录服务出错，下次查看时重试: %1").arg(QString(report.message).replace(u'\n', u' ')));
        end = {WatchPollEnd::Kind::Catalogue, report.message};
        return;
    }
    // A cancelled job does not show that the catalogue answers again, so a pending problem stays
    // pending.
    if (report.end != JobReport::End::Cancelled) download_said_.over(settings_.say, QCoreApplication::translate("Watch", "✅ 目录服务已恢复"));
    std::vector<DeviceOutcome> outcomes = report.outcomes;
    switch (report.end) {
        case JobReport::End::DeviceSteps:
        case JobReport::End::Cancelled: break;
        case JobReport::End::Catalogue:
        case JobReport::End::Failed:
            // The version's own fault (or this machine's): the install failed on every device it was meant for.
            for (const DeviceRef& d : due) {
                // Devices the workers already reported are in `written`, so this made-up failure
                // takes effect only for the rest.
                DeviceOutcome o;
                o.kind = DeviceOutcome::Kind::Failed;
                o.device = d.id();
                o.step = QCoreApplication::translate("Watch", "下载安装包");
                o.explanation = report.message;
                outcomes.push_back(o);
            }
            break;
        // These three endings blame no version: no failure is added for the due devices, so those
        // left without an outcome are due again at the next poll.
        case JobReport::End::NoDevice: end = {WatchPollEnd::Kind::NoDevice, report.message}; break;
        case JobReport::End::HdcFailed: end = {WatchPollEnd::Kind::Hdc, report.message}; break;
        case JobReport::End::Busy: end = {WatchPollEnd::Kind::Busy, report.message}; break;
    }
    // Goes through the same callback as the workers, so memory_, holds_ and `ended` are served
    // alike whichever way an outcome arrives.
    for (const DeviceOutcome& o : outcomes) context.device_ended(o);
    // Comes after the outcomes are written, so finished installs are still reported when the watch
    // is stopped. It replaces any ending set above and skips the pruning.
    if (report.end == JobReport::End::Cancelled || stop_requested(settings_.install.cancel)) {
        end = {WatchPollEnd::Kind::Interrupted, {}};
        return;
    }
    // holds_ is up to date by now. If A took 1.1 while B stayed on 1.0, the 1.0 folder is kept for
    // B; once B has 1.1 as well, the next prune removes it.
    prune(version.id);
}

void WatchSession::prune(const QString& keep_id) {
    const QString download_dir = settings_.install.download_dir;
    CatalogueVersion keep;
    // The id alone is set, as only the folder's path is wanted; its parent is the app's download
    // folder.
    keep.id = keep_id;
    const QString dir = version_dir(keep);
    // No path or no app folder means there is nothing to delete, which counts as pruned so that
    // idle polls stop asking.
    if (dir.isEmpty() || !QFileInfo(QFileInfo(dir).path()).isDir()) {
        pruned_ = true;
        return;
    }
    // Another job (the window, an install) may be downloading into the folder right now.
    const JobLock lock(download_dir);
    if (lock.busy()) return;
    std::vector<InstalledVersion> held;
    for (const auto& [device, version] : holds_) held.push_back(version);
    QStringList failed;
    const QStringList removed = prune_app_downloads(QFileInfo(dir).path(), keep_id, held, &failed);
    if (!removed.isEmpty()) say(QCoreApplication::translate("Watch", "🧹 已删除不再需要的旧版本下载: %1").arg(removed.join(QStringLiteral(", "))));
    if (!failed.isEmpty()) say(QCoreApplication::translate("Watch", "⚠️ 无法删除旧版本下载: %1").arg(failed.join(QStringLiteral(", "))));
    // Set even when a folder could not be removed, so idle polls do not repeat the warning. The
    // prune after the next job tries that folder again.
    pruned_ = true;
}

}  // namespace quillfern
