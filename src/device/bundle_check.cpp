#include "device/bundle_check.h"

#include "device/device_commands.h"
#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillfern {

QString unknown_result_text(BundleWork work, HdcResult::Cut cut) {
    const QString why = cut == HdcResult::Cut::TimedOut ? QCoreApplication::translate("BundleCheck", "等待超时")
                                                        : QCoreApplication::translate("BundleCheck", "已取消");
    return work == BundleWork::Install
               ? QCoreApplication::translate("BundleCheck", "安装结果未知：%1，但 bm install 已在设备上开始，设备可能仍会完成安装。").arg(why)
               : QCoreApplication::translate("BundleCheck", "卸载结果未知：%1，但 bm uninstall 已在设备上开始，设备可能仍会完成卸载。").arg(why);
}

QString unknown_result_explanation(BundleWork work, HdcResult::Cut cut, const BundleOnDevice& holds, const QString& bundle) {
    return work == BundleWork::Install
               ? QCoreApplication::translate("BundleCheck", "%1\n\n%2。\n\n请稍后在设备上查看，或再安装一次。").arg(unknown_result_text(work, cut), holds.text(bundle))
               : QCoreApplication::translate("BundleCheck", "%1\n\n%2。\n\n请稍后在设备上查看，或再卸载一次。").arg(unknown_result_text(work, cut), holds.text(bundle));
}

QString BundleOnDevice::text(const QString& bundle) const {
    switch (state) {
        case State::Installed:
            return version_code.isEmpty()
                       ? QCoreApplication::translate("BundleCheck", "设备上现在装有 %1 %2").arg(bundle, version_name)
                       : QCoreApplication::translate("BundleCheck", "设备上现在装有 %1 %2（versionCode %3）").arg(bundle, version_name, version_code);
        case State::Absent: return QCoreApplication::translate("BundleCheck", "设备上现在没有安装 %1").arg(bundle);
        case State::Unknown: break;
    }
    return QCoreApplication::translate("BundleCheck", "无法查看设备上的 %1（%2）").arg(bundle, QString(said).replace(u'\n', u' '));
}

BundleOnDevice read_bundle_dump(const HdcResult& dump) {
    using json = nlohmann::json;
    BundleOnDevice found;
    found.said = dump.output.trimmed();
    // bm's answer for a bundle it does not hold; the runner counts its "error:" as a failure.
    if (dump.output.contains(QStringLiteral("failed to get information"), Qt::CaseInsensitive) &&
        !dump.output.contains(QStringLiteral("[Fail]"), Qt::CaseInsensitive)) {
        found.state = BundleOnDevice::State::Absent;
        return found;
    }
    const qsizetype brace = dump.output.indexOf(u'{');
    if (!dump.success || brace < 0) return found;
    const QByteArray body = dump.output.mid(brace).toUtf8();
    const json info = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!info.is_object()) return found;
    auto text = [](const json& value) {
        if (value.is_string()) return QString::fromStdString(value.get<std::string>());
        if (value.is_number_integer()) return QString::number(value.get<qint64>());
        return QString();
    };
    for (const json* where : {&info, info.contains("applicationInfo") ? &info["applicationInfo"] : nullptr}) {
        if (!where || !where->is_object()) continue;
        if (found.version_name.isEmpty() && where->contains("versionName")) found.version_name = text((*where)["versionName"]);
        if (found.version_code.isEmpty() && where->contains("versionCode")) found.version_code = text((*where)["versionCode"]);
    }
    found.state = BundleOnDevice::State::Installed;
    return found;
}

BundleOnDevice check_bundle(HdcRunner runner, const QString& bundle) {
    // `bm dump -n` answers at once: no longer than the runner's own limit, nor than a few seconds.
    runner.stoppable = false;
    runner.timeout_ms = std::min(runner.timeout_ms, 10000);
    return read_bundle_dump(runner.run(device_shell({QStringLiteral("bm"), QStringLiteral("dump"), QStringLiteral("-n"), shell_quote(bundle)}), false));
}

QString UninstallRun::unknown_text(const QString& bundle) const {
    return unknown_result_explanation(BundleWork::Uninstall, result.cut, *holds, bundle);
}

UninstallRun uninstall_bundle(const HdcRunner& runner, const QString& bundle) {
    UninstallRun run;
    run.result = runner.run(uninstall_command(bundle), true, uninstall_confirmation());
    if (run.result.cut == HdcResult::Cut::No) return run;
    if (runner.log) runner.log(QStringLiteral("⚠️ ") + unknown_result_text(BundleWork::Uninstall, run.result.cut));
    run.holds = check_bundle(runner, bundle);
    if (runner.log) runner.log(QStringLiteral("🔎 ") + run.holds->text(bundle));
    return run;
}

}  // namespace quillfern
