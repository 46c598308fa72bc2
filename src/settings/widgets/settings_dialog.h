#pragma once

#include "catalogue/new_builds.h"
#include "common/language.h"

#include <QtWidgets/QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quillfern::ui {

class Theme;

// The texts the settings dialog edits.
struct SettingsForm {
    QString server_base_url;
    QString api_key;
    QString download_dir;
    QString hdc_server;
    LanguageChoice language = LanguageChoice::Automatic;
    int new_build_check_minutes = kDefaultNewBuildCheckMinutes;  // 0: off
};

// The modal settings dialog: server address, masked API key, download directory, hdc servers,
// how often to look for new builds and the interface language.
class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // The directory chooser; returns the chosen path or nothing when cancelled.
        std::function<QString(QWidget* owner, const QString& start)> choose_directory;
        // Where the chooser starts: the stored download directory, not the entry's text.
        std::function<QString()> stored_download_dir;
        // Shows a warning owned by the main window.
        std::function<void(const QString& title, const QString& message)> warn;
        // Whether a non-empty HDC server address is usable.
        std::function<bool(const QString&)> valid_hdc_server;
        // Applies trimmed, checked values; false keeps the dialog open.
        std::function<bool(const SettingsForm& values)> save;
    };

    SettingsDialog(QWidget* main_window, const Theme& theme, const SettingsForm& values, Hooks hooks);

    bool saved() const { return saved_; }
    QLineEdit* server_entry() const { return server_; }
    QLineEdit* key_entry() const { return key_; }
    QLineEdit* dir_entry() const { return dir_; }
    QLineEdit* hdc_server_entry() const { return hdc_server_; }
    QComboBox* language_choice() const { return language_; }
    QComboBox* new_build_choice() const { return new_builds_; }
    QPushButton* browse_button() const { return browse_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* cancel_button() const { return cancel_; }

    void browse_directory();
    void save_config();
    void cancel_config();

    // The dialog's size for a content size and a screen height.
    static QSize fitted_size(QSize content, int screen_height);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void style_entry(QLineEdit* entry);

    const Theme& theme_;
    Hooks hooks_;
    QLineEdit* server_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLineEdit* dir_ = nullptr;
    QLineEdit* hdc_server_ = nullptr;
    QComboBox* language_ = nullptr;
    QComboBox* new_builds_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool saved_ = false;
};

}  // namespace quillfern::ui
