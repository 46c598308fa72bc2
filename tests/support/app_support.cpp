/*
 * Runs the application inside a test, with a home folder, environment and device simulator of its
 * own. The constructor lays down everything the program may read at startup (variables, simulator,
 * settings, dialog answers) before it creates the window and the installer object; the destructor
 * stops the workers first and restores the environment last. The other methods work through files
 * under that home: they change or read the simulator's config, state and log. The log helpers
 * instead read the text shown in the window.
 */
#include "app_support.h"

#include "common/ui_thread.h"
#include "common/workers.h"
#include "device/hdc_detect.h"
#include "ui/log_view.h"

#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

namespace quillfern::test {

AppHarness::AppHarness() : AppHarness(Options{}) {}

AppHarness::AppHarness(Options options) {
    UiThread::install();
    // A given home lets a run start on files that are already there, such as those of an earlier
    // run; otherwise the harness uses its own folder.
    home_path_ = options.home.isEmpty() ? home_.path() : options.home;
    const QString home = home_path_;
    env_.push_back(std::make_unique<ScopedEnv>("HOME", home.toUtf8()));
    for (const auto& [name, value] : PrivateFolders::variables(home)) env_.push_back(std::make_unique<ScopedEnv>(name.constData(), value.toUtf8()));
    QDir().mkpath(app_dir());
    if (options.device_config) {
        const auto build = hdc_build_for(system_name(), machine_name());
        const QString folder = QDir(app_dir()).filePath(QStringLiteral("resources/") + build->folder);
        QDir().mkpath(folder);
        // The simulator gets the folder and file name that hdc_build_for() reports for this
        // machine. QFile::copy() does not overwrite, so in a reused home a copy already there
        // stays.
        QFile::copy(tool_path(QStringLiteral("hdc-sim")), QDir(folder).filePath(build->file));
        // configure_device() writes into this folder but does not create it.
        QDir().mkpath(device_dir());
        env_.push_back(std::make_unique<ScopedEnv>("HDC_SIM_STATE", device_dir().toUtf8()));
        configure_device(*options.device_config);
    }
    // Runs after the simulator is in place, so a test can change or remove it, and before the
    // window exists.
    if (options.prepare_app_dir) options.prepare_app_dir(app_dir());
    // Without a server address no settings are written, and the run starts with whatever the home
    // already holds.
    if (options.server_base_url) {
        write_settings(settings_path(), *options.server_base_url,
                       options.download_dir.value_or(home + QStringLiteral("/downloads")), options.api_key, options.hdc_server,
                       options.network_devices);
    }
    dialogs_ = std::make_unique<DialogAnswerer>();
    if (options.queue_answers) options.queue_answers(*dialogs_);
    root_ = std::make_unique<MainWindow>();
    root_->resize(options.size);
    if (options.dpi) root_->system_dpi = options.dpi;
    app_ = new ModernDesignInstaller(root_.get(), {app_dir(), options.settle_after_first_frame});
    // Set before the wait below, which runs the event loop.
    app_->launch_check_override_ms = options.launch_check_ms;
    app_->new_build_check_override_ms = options.new_build_check_ms;
    if (options.show) {
        root_->show();
        // A window that is not exposed in time gives a warning only; the run goes on as if it were
        // visible.
        if (!QTest::qWaitForWindowExposed(root_.get())) qWarning("the main window was never shown");
        root_->window_visible = true;
    }
}

AppHarness::~AppHarness() {
    // Workers of this run stop (their waits poll the shutdown flag) before the next run starts.
    UiThread::shutdown();
    wait_for_workers(10000);
    // The window goes while the dialog answers and the private environment still exist, so its
    // teardown still sees this run's folders.
    root_.reset();
    dialogs_.reset();
    env_.clear();
}

QString AppHarness::app_dir() const { return QDir(home_path_).filePath(QStringLiteral("program")); }

QString AppHarness::settings_path() const { return QDir(home_path_).filePath(QStringLiteral("config/Quillfern/settings.json")); }

void AppHarness::write_settings(const QString& path, const QString& server, const QString& dir, const QString& key,
                                const QString& hdc_server, const QStringList& network_devices) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Backslashes are doubled before quotes are escaped. The other order would double the
    // backslash just added for a quote, and the quote would then end the JSON string.
    auto escape = [](QString s) { return s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")); };
    // Optional entries bring their own leading comma, as they follow api_key; an empty value
    // leaves the entry out altogether.
    QString extra = hdc_server.isEmpty() ? QString() : QStringLiteral(",\n  \"hdc_server\": \"%1\"").arg(escape(hdc_server));
    if (!network_devices.isEmpty()) {
        QStringList quoted;
        for (const QString& id : network_devices) quoted.append(u'"' + escape(id) + u'"');
        extra += QStringLiteral(",\n  \"network_devices\": [%1]").arg(quoted.join(QStringLiteral(", ")));
    }
    file.write(QStringLiteral("{\n  \"server_base_url\": \"%1\",\n  \"download_dir\": \"%2\",\n  \"api_key\": \"%3\"%4\n}")
                   .arg(escape(server), escape(dir), escape(key), extra)
                   .toUtf8());
}

QString AppHarness::device_dir() const { return QDir(home_path_).filePath(QStringLiteral("device")); }

void AppHarness::configure_device(const QByteArray& config_json) const {
    QFile f(QDir(device_dir()).filePath(QStringLiteral("config.json")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(config_json);
}

// A missing file gives an empty object. A file that still does not parse after 51 reads, 2 ms
// apart, gives a discarded value, so callers can tell the two apart.
nlohmann::json AppHarness::device_state(const QString& key) const {
    // The simulator truncates the file, then writes it: read again while it does not parse.
    for (int attempt = 0;; ++attempt) {
        QFile f(QDir(sim_device_folder(device_dir(), key)).filePath(QStringLiteral("state.json")));
        if (!f.open(QIODevice::ReadOnly)) return nlohmann::json::object();
        const QByteArray bytes = f.readAll();
        nlohmann::json state = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (!state.is_discarded() || attempt == 50) return state;
        f.close();
        QThread::msleep(2);
    }
}

void AppHarness::set_device_state(const nlohmann::json& state, const QString& key) const {
    const QString folder = sim_device_folder(device_dir(), key);
    // Lets a test set a device's state before the simulator has made a folder for it.
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(QStringLiteral("state.json")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QByteArray::fromStdString(state.dump()));
}

// Reads, changes and writes back the whole state, so its other fields are kept.
void AppHarness::plug_in_again(const QString& key) const {
    nlohmann::json state = device_state(key);
    state["lost"] = false;
    set_device_state(state, key);
}

QString AppHarness::device_file(const QString& device_path, const QString& key) const {
    return QDir::cleanPath(sim_device_folder(device_dir(), key) + QStringLiteral("/files/") + device_path);
}

QList<nlohmann::json> AppHarness::device_log() const {
    QList<nlohmann::json> records;
    QFile f(QDir(device_dir()).filePath(QStringLiteral("log.jsonl")));
    if (!f.open(QIODevice::ReadOnly)) return records;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The piece after the last line feed is empty and skipped. A line that does not parse
        // stays in the list as a discarded value.
        if (!line.trimmed().isEmpty()) records.append(nlohmann::json::parse(line.toStdString(), nullptr, false));
    }
    return records;
}

QString AppHarness::log_text() const { return app_->log_text->text(); }

QStringList AppHarness::log_messages() const {
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList messages;
    for (const QString& line : log_text().split(u'\n')) {
        // Lines without a stamp are dropped, so a message of several lines is represented by its
        // first.
        if (line.contains(stamp)) messages.append(QString(line).remove(stamp));
    }
    return messages;
}

// The log is checked before the deadline, so a message already there succeeds even with a timeout
// of 0. The whole message must match, not a part of it. qWait() keeps the event loop running, so
// the window can go on logging meanwhile.
bool AppHarness::wait_for_log(const QString& message, int timeout_ms) const {
    QDeadlineTimer deadline(timeout_ms);
    while (!log_messages().contains(message)) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

int AppHarness::count_log(const QString& message) const { return static_cast<int>(log_messages().count(message)); }

}  // namespace quillfern::test
