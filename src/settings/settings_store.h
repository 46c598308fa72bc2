#pragma once

#include "common/language.h"
#include "device/device_list.h"
#include "device/launch_check.h"
#include "device/log_ring.h"
#include "catalogue/new_builds.h"
#include "settings/key_store.h"
#include "settings/settings_paths.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

using LogFn = std::function<void(const QString&)>;

// The settings the program keeps between runs.
struct Settings {
    QString server_base_url;
    QString download_dir;
    QString api_key;
    // The hdc servers with the devices, HOST:PORT separated by commas; empty: the local one.
    QString hdc_server;
    // The app and version chosen last (their ids' text forms), to be chosen again at start.
    QString selected_app_id;
    QString selected_version_id;
    // "界面语言 / Language"; read at start, so a change shows after a restart.
    LanguageChoice language = LanguageChoice::Automatic;
    // How many of the app's log lines the log window keeps (the oldest go first).
    qsizetype log_ring_lines = kDefaultLogRingLines;
    // How long an install watches the app after its starts (0: not at all).
    int launch_check_seconds = kDefaultLaunchCheckSeconds;
    // How often the window asks the catalogue for new builds of the selected app (0: never).
    int new_build_check_minutes = kDefaultNewBuildCheckMinutes;
};

// The language chosen in the settings file at `path`: automatic when the file is missing,
// damaged or chooses none. Read before any window or log line exists, so it says nothing.
LanguageChoice stored_language_choice(const QString& path);
// The language both programs start in: the settings file's choice, else the system's.
Language startup_language(const QString& app_dir);

// Whether load() fills in the default download directory when the file names none. Finding it
// creates and write-tests a folder, which only a program about to download should do.
enum class DownloadDirDefault { Fill, Leave };

// settings.json in the per-user folder, with the API key in the credential store.
class SettingsStore final {
public:
    SettingsStore(SettingsEnvironment environment, KeyStore keys);

    QString path() const { return settings_file_path(environment_); }
    QString default_download_dir() const { return quillfern::default_download_dir(environment_); }
    const SettingsEnvironment& environment() const { return environment_; }

    // load_local_settings: never fails; a missing or damaged file gives the defaults. Given
    // key_pending, a key that must come from the credential store is left for read_stored_key
    // and the flag says so (start-up reads it once the window is on screen). With
    // DownloadDirDefault::Leave, download_dir stays empty unless the file names one.
    Settings load(const LogFn& log, bool* key_pending = nullptr, DownloadDirDefault download_dir = DownloadDirDefault::Fill) const;
    // The key kept in the credential store; empty, with a log line, when the store cannot be read.
    QString read_stored_key(const LogFn& log) const;
    // check_initial_config: true when a server address is configured.
    bool check_initial_config(const LogFn& log) const;
    // save_local_settings: the file never holds the key, which goes to the credential store.
    // Members it does not write itself (the remembered network devices, a newer build's) stay.
    // A file that cannot be read is first copied to unreadable_copy_path() (said in the log);
    // when that fails nothing is written.
    bool save(const Settings& settings, const LogFn& log) const;
    // Keeps the chosen app and version in the file as it stands, every other member untouched
    // and the credential store left alone (a choice is made far more often than a setting).
    // Nothing is written where there is no readable settings file; false with `error` on failure.
    // A key an older build left in the file moves to the credential store with this write (or
    // stays, with a line in `log`, when the store does not take it).
    bool save_choice(const QString& app_id, const QString& version_id, QString* error = nullptr, const LogFn& log = {}) const;

    // What is wrong with the settings file and where ("PATH: why"), when it is there but cannot
    // be read; nothing when it is missing or readable.
    std::optional<QString> unreadable() const;
    // Where save() keeps an unreadable file before it writes the new one: beside it, a name
    // no file has yet.
    QString unreadable_copy_path() const;

    // Network devices connected by address, remembered so that they are connected again when
    // they went away (ids: "HOST:PORT", or "HOST:PORT@SERVER"), the latest first. Kept in the
    // file as a list after the other members, only while it is not empty. The window and the
    // command line both change it: a change edits the list as the file holds it at that moment
    // (the entries of this device taken out, a new one put first), keeps the entries this build
    // does not understand, and waits for another program's change to the file to end first.
    std::vector<DeviceRef> network_devices() const;
    bool remember_network_device(const DeviceRef& device, const LogFn& log) const;
    bool forget_network_device(const DeviceRef& device, const LogFn& log) const;

    // The file's exact bytes for the given settings (api_key always ""; the later members only
    // when set, after the three members older builds know).
    static QByteArray serialize(const Settings& settings);
    // What save() writes to the file: serialize()'s members, then the other members the file
    // holds now (a newer build's, the remembered devices), in their order. save() holds the
    // file's change lock from this read to its write.
    QByteArray contents_for(const Settings& settings) const;

private:
    bool write_file(const QByteArray& bytes, const LogFn& log) const;
    bool change_network_devices(const DeviceRef& device, bool remember, const LogFn& log) const;

    SettingsEnvironment environment_;
    KeyStore keys_;
    // The credential store refused the key an older file holds: not asked again by this store.
    mutable bool key_move_failed_ = false;
};

}  // namespace quillfern
