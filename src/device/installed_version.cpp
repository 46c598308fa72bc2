/*
 * Asks devices through hdc what they hold of a bundle and sorts each answer into installed, not
 * installed or unknown, then matches it against catalogue versions. A query builds the dump
 * command, runs it through the runner, classifies the output and reads the version from the JSON
 * only once the verdict is installed. The many-device form repeats the single query on copies of
 * the runner. The matching functions work on the finished struct alone and ask no device.
 */
#include "device/installed_version.h"

#include "common/parallel.h"
#include "device/device_list.h"
#include "device/hdc_error.h"
#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>
#include <nlohmann/json.hpp>

namespace quillfern {
namespace {

// bm's words for a bundle it does not know.
const QString kNoSuchBundle = QStringLiteral("failed to get information");

// The dump's JSON follows the "BUNDLE:" line. The top-level versionName and versionCode, else
// those of applicationInfo (older bm builds put them only there).
void read_version(const QString& output, InstalledVersion& installed) {
    const qsizetype brace = output.indexOf(u'{');
    if (brace < 0) return;
    const QByteArray bytes = output.mid(brace).toUtf8();
    // With exceptions switched off, malformed JSON comes back as a discarded value, which is no
    // object, so the version fields keep their "unknown" defaults.
    const nlohmann::json dump = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!dump.is_object()) return;
    // Fills only what is still missing, name and code separately, so the call order is the
    // precedence. A top level with just versionName "3.1.0" and an applicationInfo with
    // versionCode 1000100 give "3.1.0" and 1000100.
    auto take = [&installed](const nlohmann::json& object) {
        if (!object.is_object()) return;
        const auto name = object.find("versionName");
        if (installed.version_name.isEmpty() && name != object.end() && name->is_string()) {
            installed.version_name = QString::fromStdString(name->get<std::string>());
        }
        const auto code = object.find("versionCode");
        if (installed.version_code < 0 && code != object.end() && code->is_number_integer()) {
            installed.version_code = code->get<qint64>();
        }
    };
    take(dump);
    if (const auto info = dump.find("applicationInfo"); info != dump.end()) take(*info);
}

}  // namespace

QString InstalledVersion::text() const {
    switch (state) {
        case State::Installed:
            if (version_name.isEmpty() && version_code < 0) return QCoreApplication::translate("InstalledVersion", "已安装（版本未知）");
            if (version_code < 0) return version_name;
            if (version_name.isEmpty()) return QStringLiteral("(%1)").arg(version_code);
            return QStringLiteral("%1 (%2)").arg(version_name).arg(version_code);
        case State::NotInstalled: return QCoreApplication::translate("InstalledVersion", "未安装");
        case State::Unknown: break;
    }
    return device_gone ? QCoreApplication::translate("InstalledVersion", "设备已断开") : QCoreApplication::translate("InstalledVersion", "未知");
}

QStringList bundle_dump_command(const QString& bundle) {
    return device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-n"), shell_quote(bundle)});
}

InstalledVersion read_bundle_dump(const HdcResult& result) {
    InstalledVersion installed;
    const QString low = result.output.toLower();
    if (!result.success) {
        // A failed run proves absence only when bm itself answered; with hdc's own [fail] marker
        // in the output the result stays unknown.
        if (low.contains(kNoSuchBundle) && !low.contains(u"[fail]")) {
            installed.state = InstalledVersion::State::NotInstalled;
            return installed;
        }
        installed.error = result.output.trimmed();
        installed.device_gone = says_device_gone(result.output);
        return installed;
    }
    // The verification's reading: something printed, and no failure among it.
    if (result.output.trimmed().isEmpty() || low.contains(u"error:") || low.contains(u"[fail]") || low.contains(u"need connect-key")) {
        // An empty answer has no words to pass on, so it gets a text of its own and counts as a
        // lost device.
        installed.error = result.output.trimmed().isEmpty()
                              ? QCoreApplication::translate("InstalledVersion", "设备没有回答：与设备的连接可能已中断。")
                              : result.output.trimmed();
        installed.device_gone = result.output.trimmed().isEmpty() || says_device_gone(result.output);
        return installed;
    }
    // bm heads the dump with "BUNDLE:"; anything else (the shell's "bm: not found") is no answer.
    const QString heading = result.output.trimmed().section(u'\n', 0, 0).trimmed();
    // A heading such as "com.example.app:" passes; "sh: bm: not found" holds spaces and does not
    // end in a colon, so the state stays Unknown with that text as the error.
    if (!heading.endsWith(u':') || heading.contains(u' ')) {
        installed.error = result.output.trimmed();
        return installed;
    }
    // Set before the version is read: a dump whose JSON can't be used still means installed, shown
    // without a version.
    installed.state = InstalledVersion::State::Installed;
    read_version(result.output, installed);
    return installed;
}

InstalledVersion query_installed_version(const HdcRunner& runner, const QString& bundle) {
    InstalledVersion installed = read_bundle_dump(runner.run(bundle_dump_command(bundle), false));
    installed.device = device_id(runner.target, runner.server);
    return installed;
}

std::vector<InstalledVersion> query_installed_versions(const HdcRunner& runner, const std::vector<DeviceRef>& devices, const QString& bundle,
                                                       int parallel) {
    std::vector<InstalledVersion> results(devices.size());
    // The results are sized beforehand, so each worker writes only its own element, nothing
    // reallocates, and the order follows `devices` whichever device answers first.
    for_each_in_parallel(static_cast<int>(devices.size()), parallel, [&](int i) {
        HdcRunner device_runner = runner;
        device_runner.target = devices[static_cast<size_t>(i)].key;
        device_runner.server = devices[static_cast<size_t>(i)].server;
        results[static_cast<size_t>(i)] = query_installed_version(device_runner, bundle);
    });
    return results;
}

bool is_same_version(const InstalledVersion& installed, const QString& version_name, qint64 version_code) {
    if (installed.state != InstalledVersion::State::Installed) return false;
    // Two known codes decide alone: 1000100 against 1000200 is a different version even when both
    // are named "3.1.0".
    if (installed.version_code >= 0 && version_code >= 0) return installed.version_code == version_code;
    return !installed.version_name.isEmpty() && installed.version_name == version_name;
}

std::vector<int> versions_held(const InstalledVersion& installed, const std::vector<CatalogueVersion>& versions) {
    std::vector<int> by_code;
    std::vector<int> by_name;
    if (installed.state != InstalledVersion::State::Installed) return {};
    const QString code = installed.version_code >= 0 ? QString::number(installed.version_code) : QString();
    for (int i = 0; i < static_cast<int>(versions.size()); ++i) {
        const CatalogueVersion& v = versions[static_cast<size_t>(i)];
        // Compared as text, because a catalogue's number may be anything; one that holds a build
        // number simply doesn't match, and the rows found by name are used if no row matches by
        // code.
        if (!code.isEmpty() && v.number.trimmed() == code) by_code.push_back(i);
        if (!installed.version_name.isEmpty() && v.name == installed.version_name) by_name.push_back(i);
    }
    return by_code.empty() ? by_name : by_code;
}

}  // namespace quillfern
