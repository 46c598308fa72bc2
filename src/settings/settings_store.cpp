#include "settings/settings_store.h"

#include "common/bounded_json.h"
#include "device/hdc_runner.h"
#include "device/network_devices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QSaveFile>
#include <nlohmann/json.hpp>

#include <optional>

namespace quillfern {
namespace {

using json = nlohmann::json;

struct ParsedFile {
    std::optional<json> document;  // a JSON object
    QString error;
};

// Far deeper than any settings file: members this build does not know are kept and written
// back, and a deeper one would run out of stack there.
constexpr int kMaxSettingsDepth = 64;

// The bounded builder, noting where a file goes wrong: the member nested too deep, the byte
// where the text stops being JSON.
template <typename Json>
class SettingsSax final : public BoundedJsonBuilder<Json> {
public:
    explicit SettingsSax(Json& result) : BoundedJsonBuilder<Json>(result, kMaxSettingsDepth) {}

    bool key(typename Json::string_t& name) {
        if (this->depth() == 1) member = QString::fromStdString(name);
        return BoundedJsonBuilder<Json>::key(name);
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
        error_position = position;
        return BoundedJsonBuilder<Json>::parse_error(position, token, ex);
    }

    QString member;  // the top-level member being read
    std::size_t error_position = 0;
};

// "line L, column C" of the byte nlohmann stopped at (counted from 1, as it counts them).
QString position_text(const QByteArray& bytes, std::size_t position) {
    const QByteArray before = bytes.left(static_cast<qsizetype>(position));
    const qsizetype line_start = before.lastIndexOf('\n') + 1;
    return QCoreApplication::translate("SettingsStore", "第 %1 行第 %2 列")
        .arg(before.count('\n') + 1)
        .arg(QString::fromUtf8(before.mid(line_start)).size());
}

// The file's JSON object, members in their order, or what is wrong with it and where.
template <typename Json>
std::optional<Json> parse_settings(const QByteArray& bytes, QString& error) {
    Json document;
    SettingsSax<Json> sax(document);
    if (!Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &sax)) {
        if (!sax.too_deep) {
            error = QCoreApplication::translate("SettingsStore", "不是有效的 JSON（%1）").arg(position_text(bytes, sax.error_position));
        } else if (sax.member.isEmpty()) {
            error = QCoreApplication::translate("SettingsStore", "嵌套超过 %1 层").arg(kMaxSettingsDepth);
        } else {
            error = QCoreApplication::translate("SettingsStore", "成员“%1”嵌套超过 %2 层").arg(sax.member).arg(kMaxSettingsDepth);
        }
        return std::nullopt;
    }
    if (!document.is_object()) {
        error = QCoreApplication::translate("SettingsStore", "内容不是 JSON 对象");
        return std::nullopt;
    }
    return document;
}

// The file's object, or (in `error`) "PATH: what is wrong".
template <typename Json>
std::optional<Json> read_settings(const QString& path, QString* error) {
    QString why;
    std::optional<Json> document;
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        why = QCoreApplication::translate("SettingsStore", "这是一个目录");
    } else if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            why = file.errorString();
        } else {
            document = parse_settings<Json>(bytes, why);
        }
    }
    if (!document && error) *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
    return document;
}

ParsedFile read_settings_file(const QString& path) {
    ParsedFile parsed;
    parsed.document = read_settings<json>(path, &parsed.error);
    return parsed;
}

// The members save() writes itself (some only when set): the rest of a file is kept as it is.
const std::string kOwnMembers[] = {"server_base_url", "download_dir", "api_key", "hdc_server", "selected_app_id", "selected_version_id", "language", "log_ring_lines", "launch_check_seconds", "new_build_check_minutes"};

bool save_failed(const LogFn& log, const QString& error) {
    log(QCoreApplication::translate("SettingsStore", "❌ 设置保存失败: %1").arg(error));
    return false;
}

// The settings file's folder, made when missing; false (logged) when it cannot be.
bool make_folder_of(const QString& file_path, const LogFn& log) {
    const QString folder = QFileInfo(file_path).absolutePath();
    return QDir().mkpath(folder) || save_failed(log, QCoreApplication::translate("SettingsStore", "无法创建目录 %1").arg(QDir::toNativeSeparators(folder)));
}

// The file as it is, members in their order; nothing (and why, in `error`) when it cannot be had.
std::optional<nlohmann::ordered_json> read_ordered(const QString& path, QString* error = nullptr) {
    return read_settings<nlohmann::ordered_json>(path, error);
}

// A remembered network device as the file keeps it; nothing for an entry this build does not read.
template <typename Json>
std::optional<DeviceRef> remembered_device(const Json& entry) {
    if (!entry.is_string()) return std::nullopt;
    return parse_network_device_id(QString::fromStdString(entry.template get<std::string>()).trimmed());
}

// Held while the file is read, changed and written back: the window and the command line may
// both change it at the same moment, and each must start from what the other wrote. A holder
// that does not let go within a few seconds does not stop the change.
class ChangeLock final {
public:
    explicit ChangeLock(const QString& file_path) : lock_(file_path + QStringLiteral(".lock")) {
        lock_.setStaleLockTime(10000);
        lock_.tryLock(5000);
    }

private:
    QLockFile lock_;
};

// Absent, null, false, 0, "", [] and {} all count as empty.
bool is_falsy(const json& value) {
    if (value.is_null()) return true;
    if (value.is_boolean()) return !value.get<bool>();
    if (value.is_number()) return value.get<double>() == 0.0;
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return value.empty();
    return false;
}

// A member taken as text; anything that is not a string reads as empty.
QString text_member(const json& document, const char* name) {
    const auto it = document.find(name);
    if (it == document.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

bool member_falsy(const json& document, const char* name) {
    const auto it = document.find(name);
    return it == document.end() || is_falsy(*it);
}

// A member that holds a whole number: its name, its range and its default.
struct WholeNumber {
    const char* name;
    qint64 min;
    qint64 max;
    qint64 fallback;
};

// The member's number when the file holds one in the range, else the default (said, as for the
// other members a file may hold wrongly, in `warning`'s words).
qint64 whole_number_member(const json& document, const WholeNumber& member, const std::function<QString()>& warning,
                           const LogFn& log) {
    const auto it = document.find(member.name);
    if (it == document.end()) return member.fallback;
    if (it->is_number_integer()) {
        const qint64 value = it->get<qint64>();
        if (value >= member.min && value <= member.max) return value;
    }
    log(warning());
    return member.fallback;
}

void read_numbers(const json& document, Settings& settings, const LogFn& log) {
    settings.log_ring_lines = static_cast<qsizetype>(whole_number_member(
        document, {"log_ring_lines", kMinLogRingLines, kMaxLogRingLines, kDefaultLogRingLines},
        [] {
            return QCoreApplication::translate("SettingsStore", "⚠️ 日志行数设置无效（应为 %1 到 %2 之间的整数），已使用默认值 %3")
                .arg(kMinLogRingLines)
                .arg(kMaxLogRingLines)
                .arg(kDefaultLogRingLines);
        },
        log));
    // 0 switches the launch check off.
    settings.launch_check_seconds = static_cast<int>(whole_number_member(
        document, {"launch_check_seconds", 0, kMaxLaunchCheckSeconds, kDefaultLaunchCheckSeconds},
        [] {
            return QCoreApplication::translate("SettingsStore", "⚠️ 启动检查时长设置无效（应为 0 到 %1 之间的整数秒，0 为不检查），已使用默认值 %2")
                .arg(kMaxLaunchCheckSeconds)
                .arg(kDefaultLaunchCheckSeconds);
        },
        log));
    // 0 switches the window's look for new builds off.
    settings.new_build_check_minutes = static_cast<int>(whole_number_member(
        document, {"new_build_check_minutes", 0, kMaxNewBuildCheckMinutes, kDefaultNewBuildCheckMinutes},
        [] {
            return QCoreApplication::translate("SettingsStore", "⚠️ 新版本检查间隔设置无效（应为 0 到 %1 之间的整数分钟，0 为不检查），已使用默认值 %2")
                .arg(kMaxNewBuildCheckMinutes)
                .arg(kDefaultNewBuildCheckMinutes);
        },
        log));
}

}  // namespace

LanguageChoice stored_language_choice(const QString& path) {
    const ParsedFile parsed = read_settings_file(path);
    return parsed.document ? language_choice_from_key(text_member(*parsed.document, "language")) : LanguageChoice::Automatic;
}

Language startup_language(const QString& app_dir) {
    const QString path = settings_file_path(SettingsEnvironment::current(app_dir));
    return choose_language(stored_language_choice(path), system_language_environment());
}

SettingsStore::SettingsStore(SettingsEnvironment environment, KeyStore keys)
    : environment_(std::move(environment)), keys_(std::move(keys)) {}

Settings SettingsStore::load(const LogFn& log, bool* key_pending, DownloadDirDefault download_dir) const {
    if (key_pending) *key_pending = false;
    const QString file_path = path();
    // Only when needed: finding the default download directory creates and write-tests a folder.
    const bool fill = download_dir == DownloadDirDefault::Fill;
    auto defaults = [this, fill] { return Settings{QString(), fill ? default_download_dir() : QString(), QString()}; };
    if (!QFileInfo::exists(file_path)) {
        log(QCoreApplication::translate("SettingsStore", "📝 首次运行，需要配置"));
        return defaults();
    }
    const ParsedFile parsed = read_settings_file(file_path);
    if (!parsed.document) {
        log(QCoreApplication::translate("SettingsStore", "⚠️ 设置加载失败，需要重新配置: %1").arg(parsed.error));
        return defaults();
    }
    const json& document = *parsed.document;
    Settings settings;
    settings.server_base_url = text_member(document, "server_base_url");
    // An earlier version wrote C:/…\downloads on Windows: shown and kept with one kind of slash.
    settings.download_dir = QDir::toNativeSeparators(text_member(document, "download_dir"));
    settings.api_key = text_member(document, "api_key");
    if (settings.api_key.isEmpty()) {
        if (key_pending) {
            *key_pending = true;
        } else {
            settings.api_key = read_stored_key(log);
        }
    }
    settings.hdc_server = text_member(document, "hdc_server").trimmed();
    if (!settings.hdc_server.isEmpty() && !parse_hdc_servers(settings.hdc_server)) {
        log(QCoreApplication::translate("SettingsStore", "⚠️ HDC 服务器地址无效，已忽略: %1").arg(settings.hdc_server));
        settings.hdc_server.clear();
    }
    settings.selected_app_id = text_member(document, "selected_app_id");
    settings.selected_version_id = text_member(document, "selected_version_id");
    settings.language = language_choice_from_key(text_member(document, "language"));
    read_numbers(document, settings, log);
    if (member_falsy(document, "download_dir") || settings.download_dir.isEmpty()) {
        settings.download_dir = fill ? default_download_dir() : QString();
    }
    log(QCoreApplication::translate("SettingsStore", "⚙️ 已加载本地设置"));
    return settings;
}

QString SettingsStore::read_stored_key(const LogFn& log) const {
    const KeyStore::Result stored = keys_.read();
    if (!stored.ok) log(QCoreApplication::translate("SettingsStore", "⚠️ 无法读取系统凭据存储，本次不使用 API Key: %1").arg(stored.error));
    return stored.ok ? stored.key : QString();
}

bool SettingsStore::check_initial_config(const LogFn& log) const {
    const QString file_path = path();
    if (!QFileInfo::exists(file_path)) {
        log(QCoreApplication::translate("SettingsStore", "⚠️ 首次运行，需要配置"));
        return false;
    }
    const ParsedFile parsed = read_settings_file(file_path);
    bool damaged = !parsed.document;
    if (!damaged) {
        const json& document = *parsed.document;
        const auto url = document.find("server_base_url");
        if (url != document.end() && !url->is_string()) damaged = true;
        const auto dir = document.find("download_dir");
        if (dir != document.end() && !dir->is_string() && !is_falsy(*dir)) damaged = true;
    }
    if (damaged) {
        log(QCoreApplication::translate("SettingsStore", "⚠️ 配置文件损坏，需要重新配置"));
        return false;
    }
    const QString url = text_member(*parsed.document, "server_base_url").trimmed();
    QString dir = text_member(*parsed.document, "download_dir").trimmed();
    if (dir.isEmpty()) dir = default_download_dir();
    if (!url.isEmpty() && !dir.isEmpty()) return true;
    log(QCoreApplication::translate("SettingsStore", "⚠️ 配置不完整，需要重新配置"));
    return false;
}

QByteArray SettingsStore::serialize(const Settings& settings) {
    nlohmann::ordered_json document;
    document["server_base_url"] = settings.server_base_url.toStdString();
    document["download_dir"] = settings.download_dir.toStdString();
    document["api_key"] = "";
    if (!settings.hdc_server.isEmpty()) document["hdc_server"] = settings.hdc_server.toStdString();
    if (!settings.selected_app_id.isEmpty()) document["selected_app_id"] = settings.selected_app_id.toStdString();
    if (!settings.selected_version_id.isEmpty()) document["selected_version_id"] = settings.selected_version_id.toStdString();
    if (settings.language != LanguageChoice::Automatic) document["language"] = language_choice_key(settings.language).toStdString();
    if (settings.log_ring_lines != kDefaultLogRingLines) document["log_ring_lines"] = static_cast<qint64>(settings.log_ring_lines);
    if (settings.launch_check_seconds != kDefaultLaunchCheckSeconds) document["launch_check_seconds"] = settings.launch_check_seconds;
    if (settings.new_build_check_minutes != kDefaultNewBuildCheckMinutes) document["new_build_check_minutes"] = settings.new_build_check_minutes;
    return QByteArray::fromStdString(document.dump(2));
}

std::optional<QString> SettingsStore::unreadable() const {
    const QString file_path = path();
    if (!QFileInfo::exists(file_path)) return std::nullopt;
    QString error;
    if (read_settings<json>(file_path, &error)) return std::nullopt;
    return error;
}

QString SettingsStore::unreadable_copy_path() const {
    const QString first = path() + QStringLiteral(".unreadable");
    QString candidate = first;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
        candidate = first + QStringLiteral("-%1").arg(n);
    }
    return candidate;
}

bool SettingsStore::save_choice(const QString& app_id, const QString& version_id, QString* error, const LogFn& log) const {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const QString file_path = path();
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    const ChangeLock lock(file_path);
    const QByteArray bytes = file.readAll();
    file.close();
    // Ordered, so the members keep their places.
    QString why;
    std::optional<nlohmann::ordered_json> document = read_ordered(file_path, &why);
    if (!document) return fail(why);
    auto set = [&document](const char* name, const QString& value) {
        if (value.isEmpty()) {
            document->erase(name);
        } else {
            (*document)[name] = value.toStdString();
        }
    };
    set("selected_app_id", app_id);
    set("selected_version_id", version_id);
    // A key an older build kept in the file moves to the credential store with this write.
    bool key_moved = false;
    const auto key = document->find("api_key");
    if (key != document->end() && key->is_string() && !key->get_ref<const std::string&>().empty() && !key_move_failed_) {
        const KeyStore::Result stored = keys_.write(QString::fromStdString(key->get<std::string>()));
        if (stored.ok) {
            *key = "";
            key_moved = true;
        } else {
            // Asked once: every later choice would wait for the same refusal.
            key_move_failed_ = true;
            if (log) log(QCoreApplication::translate("SettingsStore", "⚠️ 无法写入系统凭据存储，API Key 仍保存在设置文件中: %1").arg(stored.error));
        }
    }
    const QByteArray updated = QByteArray::fromStdString(document->dump(2));
    if (updated == bytes) return true;
    if (!write_file(updated, [&](const QString& line) { fail(line.section(QStringLiteral(": "), 1)); })) return false;
    if (key_moved && log) log(QCoreApplication::translate("SettingsStore", "🔑 设置文件中的 API Key 已移到系统凭据存储"));
    return true;
}

bool SettingsStore::save(const Settings& settings, const LogFn& log) const {
    const QString file_path = path();
    auto fail = [&](const QString& error) { return save_failed(log, error); };
    // Checked before the key is stored, so a folder that cannot be made leaves the store alone.
    if (!make_folder_of(file_path, log)) return false;
    // A file this build cannot read may still hold what the user wants back: its bytes are kept
    // beside it before anything changes.
    if (const std::optional<QString> problem = unreadable()) {
        const QString copy = unreadable_copy_path();
        if (!QFile::copy(file_path, copy)) {
            return fail(QCoreApplication::translate("SettingsStore", "%1；它也无法另存为 %2，所以没有覆盖它")
                            .arg(*problem, QDir::toNativeSeparators(copy)));
        }
        log(QCoreApplication::translate("SettingsStore", "📋 无法读取的设置文件已另存为: %1").arg(QDir::toNativeSeparators(copy)));
    }

    // The key goes first: if the credential store refuses it, the previous file stays as it was.
    if (!settings.api_key.isEmpty()) {
        const KeyStore::Result stored = keys_.write(settings.api_key);
        if (!stored.ok) return fail(QCoreApplication::translate("SettingsStore", "无法写入系统凭据存储: %1").arg(stored.error));
    } else if (const KeyStore::Result removed = keys_.write(QString()); !removed.ok) {
        // A store that still answers and keeps the old key would bring it back on the next start.
        // One that cannot be reached at all brings nothing back: the save goes on without it.
        const KeyStore::Result kept = keys_.read();
        if (kept.ok && !kept.key.isEmpty()) {
            return fail(QCoreApplication::translate("SettingsStore", "无法从系统凭据存储删除旧的 API Key: %1").arg(removed.error));
        }
        if (!kept.ok) log(QCoreApplication::translate("SettingsStore", "⚠️ 未能从系统凭据存储删除旧的 API Key: %1").arg(removed.error));
    }

    const ChangeLock lock(file_path);
    if (!write_file(contents_for(settings), log)) return false;
    log(QCoreApplication::translate("SettingsStore", "💾 设置已保存"));
    return true;
}

QByteArray SettingsStore::contents_for(const Settings& settings) const {
    QByteArray bytes = serialize(settings);
    // What the file holds beyond the members written here stays, after them, in its order.
    if (const std::optional<nlohmann::ordered_json> previous = read_ordered(path())) {
        nlohmann::ordered_json document = nlohmann::ordered_json::parse(bytes.toStdString());
        bool extra = false;
        for (auto it = previous->begin(); it != previous->end(); ++it) {
            if (std::find(std::begin(kOwnMembers), std::end(kOwnMembers), it.key()) != std::end(kOwnMembers)) continue;
            document[it.key()] = it.value();
            extra = true;
        }
        if (extra) bytes = QByteArray::fromStdString(document.dump(2));
    }
    return bytes;
}

bool SettingsStore::write_file(const QByteArray& bytes, const LogFn& log) const {
    const QString file_path = path();
    auto fail = [&](const QString& error) { return save_failed(log, error); };
    if (!make_folder_of(file_path, log)) return false;
    // Written beside the old file and swapped in, so a crash or a full disk never leaves it truncated.
    QSaveFile file(file_path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return fail(error);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

std::vector<DeviceRef> SettingsStore::network_devices() const {
    std::vector<DeviceRef> devices;
    const ParsedFile parsed = read_settings_file(path());
    if (!parsed.document) return devices;
    const auto it = parsed.document->find("network_devices");
    if (it == parsed.document->end() || !it->is_array()) return devices;
    for (const json& entry : *it) {
        const std::optional<DeviceRef> device = remembered_device(entry);
        if (device && std::find(devices.begin(), devices.end(), *device) == devices.end()) devices.push_back(*device);
    }
    return devices;
}

bool SettingsStore::change_network_devices(const DeviceRef& device, bool remember, const LogFn& log) const {
    const QString file_path = path();
    if (!make_folder_of(file_path, log)) return false;
    const ChangeLock lock(file_path);
    QString why;
    std::optional<nlohmann::ordered_json> document = read_ordered(file_path, &why);
    if (!document) {
        if (QFileInfo::exists(file_path)) return save_failed(log, why);
        document = nlohmann::ordered_json::object();
    }
    const auto member = document->find("network_devices");
    if (member != document->end() && !member->is_array()) {
        return save_failed(log, QCoreApplication::translate("SettingsStore", "network_devices 不是列表，未作改动"));
    }
    const nlohmann::ordered_json before = member != document->end() ? *member : nlohmann::ordered_json::array();
    // This device's entries go; every other entry stays as it is, understood or not (a newer
    // build's form, an address this build refuses).
    nlohmann::ordered_json after = nlohmann::ordered_json::array();
    if (remember) after.push_back(device.id().toStdString());
    for (const auto& entry : before) {
        if (remembered_device(entry) != device) after.push_back(entry);
    }
    if (after == before) return true;
    if (after.empty()) {
        document->erase("network_devices");
    } else {
        (*document)["network_devices"] = after;  // in its place when it was there, else last
    }
    return write_file(QByteArray::fromStdString(document->dump(2)), log);
}

bool SettingsStore::remember_network_device(const DeviceRef& device, const LogFn& log) const {
    return change_network_devices(device, true, log);
}

bool SettingsStore::forget_network_device(const DeviceRef& device, const LogFn& log) const {
    return change_network_devices(device, false, log);
}

}  // namespace quillfern
