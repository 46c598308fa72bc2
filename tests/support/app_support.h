#pragma once

#include "app/modern_design_installer.h"
#include "ui_support.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace quillfern::test {

// A running controller in a private home: its own settings folder, data folder and program
// folder, a settings file when asked for, and every dialog answered by `dialogs`.
class AppHarness final {
public:
    struct Options {
        std::optional<QString> server_base_url = QStringLiteral("http://127.0.0.1:9");
        std::optional<QString> download_dir;  // default: <home>/downloads
        QString api_key;
        QString hdc_server;  // written to the settings file when set
        QStringList network_devices;  // remembered network devices, written to the settings file when set
        bool show = true;
        QSize size{1280, 864};
        // The DPI start-up would have measured on the window (192: a screen at 200 %).
        std::optional<double> dpi;
        std::function<void(const QString& app_dir)> prepare_app_dir;
        // A simulated device in the program's resource directory, with this config.json.
        std::optional<QByteArray> device_config;
        // Queue answers for the dialogs of start-up before the controller exists.
        std::function<void(DialogAnswerer&)> queue_answers;
        // As start-up runs it: deferred work waits for app()->first_frame_shown().
        bool settle_after_first_frame = false;
        // A home the test keeps, to start the program again in it; default: a fresh one.
        QString home;
        // How long an install watches the app after its starts; nothing: the settings' time. No
        // check by default, so that a suite's many installs do not each wait for one.
        std::optional<int> launch_check_ms = 0;
        // How often the window looks for new builds; nothing: the settings' minutes.
        std::optional<int> new_build_check_ms;
    };

    AppHarness();
    explicit AppHarness(Options options);
    ~AppHarness();

    ModernDesignInstaller* app() const { return app_; }
    MainWindow* root() const { return root_.get(); }
    DialogAnswerer& dialogs() { return *dialogs_; }
    QString home() const { return home_path_; }
    QString app_dir() const;
    QString settings_path() const;
    QString log_text() const;
    QStringList log_messages() const;  // console lines without their timestamps
    bool wait_for_log(const QString& message, int timeout_ms = 20000) const;
    int count_log(const QString& message) const;

    // The simulator's folder, one device's state and files, and what the simulator has recorded.
    QString device_dir() const;
    void configure_device(const QByteArray& config_json) const;
    nlohmann::json device_state(const QString& key = QString::fromLatin1(kSimDeviceKey)) const;
    void set_device_state(const nlohmann::json& state, const QString& key = QString::fromLatin1(kSimDeviceKey)) const;
    // A path on a device (relative paths start at its /) as a file of the test machine.
    QString device_file(const QString& device_path, const QString& key = QString::fromLatin1(kSimDeviceKey)) const;
    QList<nlohmann::json> device_log() const;
    // A device lost in the middle of a command stays away until plugged in again.
    void plug_in_again(const QString& key = QString::fromLatin1(kSimDeviceKey)) const;

    static void write_settings(const QString& path, const QString& server, const QString& dir,
                               const QString& key = {}, const QString& hdc_server = {},
                               const QStringList& network_devices = {});

private:
    QTemporaryDir home_;
    QString home_path_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<DialogAnswerer> dialogs_;
    std::unique_ptr<MainWindow> root_;
    ModernDesignInstaller* app_ = nullptr;
};

}  // namespace quillfern::test
