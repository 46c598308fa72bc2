// The controller's settings operations: the store, the settings dialog and the first-run prompt.
#include "app/modern_design_installer.h"

#include "catalogue/http_client.h"
#include "device/hdc_runner.h"
#include "settings/widgets/settings_dialog.h"
#include "settings/settings_store.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

namespace quillfern {

QString ModernDesignInstaller::_get_settings_path() const { return settings_store_->path(); }

QString ModernDesignInstaller::_get_app_dir() const { return environment_.app_dir; }

bool ModernDesignInstaller::_is_dir_writable(const QString& path) const { return is_dir_writable(path); }

QString ModernDesignInstaller::_get_system_download_dir() const {
    return system_download_dir(settings_store_->environment());
}

QString ModernDesignInstaller::_get_default_download_dir() const { return settings_store_->default_download_dir(); }

void ModernDesignInstaller::load_local_settings() {
    const auto log_line = [this](const QString& line) { log(line); };
    bool key_pending = false;
    const Settings loaded = settings_store_->load(log_line, first_frame_pending_ ? &key_pending : nullptr);
    server_base_url = loaded.server_base_url;
    download_dir = loaded.download_dir;
    api_key = loaded.api_key;
    hdc_server = loaded.hdc_server;
    language_ = loaded.language;
    log_ring_lines_ = loaded.log_ring_lines;
    launch_check_seconds = loaded.launch_check_seconds;
    new_build_check_minutes = loaded.new_build_check_minutes;
    remembered_ = {loaded.selected_app_id, loaded.selected_version_id};
    if (!remembered_.app_id.isEmpty()) choice_to_restore_ = remembered_;
    // The credential store may take a while (D-Bus, a keyring to unlock): the window comes first.
    if (key_pending) after_first_frame([this, log_line] { api_key = settings_store_->read_stored_key(log_line); });
}

bool ModernDesignInstaller::check_initial_config() {
    return settings_store_->check_initial_config([this](const QString& line) { log(line); });
}

void ModernDesignInstaller::save_local_settings() {
    // A choice waiting for its own write goes with the settings.
    if (choice_save_timer_.isActive()) {
        choice_save_timer_.stop();
        remembered_ = choice_to_save_;
    }
    settings_store_->save({server_base_url, download_dir, api_key, hdc_server, remembered_.app_id, remembered_.version_id, language_, log_ring_lines_,
                           launch_check_seconds, new_build_check_minutes},
                          [this](const QString& line) { log(line); });
}

void ModernDesignInstaller::show_initial_config_dialog() {
    // A file that is there but cannot be read is no first run: the user learns what is wrong with
    // it, and that starting afresh keeps it.
    const std::optional<QString> unreadable = settings_store_->unreadable();
    const bool open =
        unreadable ? ask_yesno(tr("设置文件无法读取"),
                               tr("无法读取设置文件：\n%1\n\n它会原样保留，不会被覆盖。\n\n是否现在重新配置？保存新设置前，它会先另存为：\n%2\n\n"
                                  "选择“否”将退出程序，以便手动修复它。")
                                   .arg(*unreadable, QDir::toNativeSeparators(settings_store_->unreadable_copy_path())))
                   : ask_yesno(tr("配置向导"), tr("欢迎使用Quillfern！\n\n未检测到初始配置。\n\n是否现在打开配置界面？"));
    if (open) {
        configure_server();
        return;
    }
    log(QStringLiteral("User cancelled configuration, exiting application"));
    if (quit_application) {
        quit_application();
    } else {
        QCoreApplication::exit(0);
    }
}

void ModernDesignInstaller::configure_server() {
    ui::SettingsDialog::Hooks hooks;
    hooks.choose_directory = [this](QWidget* owner, const QString& start) {
        if (directory_chooser) return directory_chooser(owner, start);
        // The chooser answers with forward slashes; the field shows the system's own.
        return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(owner, tr("选择下载目录"), start));
    };
    hooks.stored_download_dir = [this] { return download_dir; };
    hooks.warn = [this](const QString& title, const QString& message) { show_warning(title, message); };
    hooks.valid_hdc_server = [](const QString& text) { return parse_hdc_servers(text).has_value(); };
    hooks.save = [this](const ui::SettingsForm& values) {
        const QString previous[4] = {server_base_url, download_dir, api_key, hdc_server};
        server_base_url = values.server_base_url;
        download_dir = QDir::toNativeSeparators(values.download_dir);  // C:/… typed: kept as C:\…
        api_key = values.api_key;
        hdc_server = values.hdc_server;
        const LanguageChoice language_before = language_;
        language_ = values.language;
        const int new_builds_before = new_build_check_minutes;
        new_build_check_minutes = values.new_build_check_minutes;
        if (!QFileInfo::exists(download_dir) && !QDir().mkpath(download_dir)) {
            // Nothing is written: the fields go back and the dialog stays open.
            server_base_url = previous[0];
            download_dir = previous[1];
            api_key = previous[2];
            hdc_server = previous[3];
            language_ = language_before;
            new_build_check_minutes = new_builds_before;
            show_warning(tr("警告"),
                         tr("无法创建下载目录:\n%1\n\n请检查路径和权限。").arg(values.download_dir));
            return false;
        }
        save_local_settings();
        log(tr("✅ 配置已更新"));
        log(tr("🌐 服务器地址: %1").arg(url_for_log(server_base_url)));
        log(tr("📁 下载目录: %1").arg(download_dir));
        log(api_key.isEmpty() ? tr("⚠️ 未设置 API Key") : tr("🔑 API Key 已设置"));
        if (!hdc_server.isEmpty()) log(tr("🔌 HDC 服务器: %1").arg(hdc_server));
        restart_new_build_clock();
        return true;
    };
    flush_log();
    const QString hdc_server_before = hdc_server;
    ui::SettingsDialog dialog(root, *theme_, {server_base_url, api_key, download_dir, hdc_server, language_, new_build_check_minutes},
                              std::move(hooks));
    dialog.exec();
    if (!dialog.saved()) return;
    // Another hdc server has other devices.
    if (hdc_server != hdc_server_before) detect_hdc_tool();
    load_apps_list_async();
}

}  // namespace quillfern
