#pragma once

#include "common/front_end.h"
#include "device/hdc_runner.h"
#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

namespace quillfern {

// The device actions outside the install job, shared by the window and the command line.

inline QStringList udid_command() { return device_shell({QStringLiteral("bm"), QStringLiteral("get"), QStringLiteral("--udid")}); }

// The UDID is the last line of what `bm get --udid` printed; empty when it printed only blanks,
// or only its heading (a device lost before the UDID line came).
inline QString udid_from_output(const QString& output) {
    const QString last = output.trimmed().split(u'\n').constLast().trimmed();
    return last.startsWith(QStringLiteral("udid of current device is"), Qt::CaseInsensitive) ? QString() : last;
}

inline QStringList uninstall_command(const QString& bundle_name) {
    return device_shell({QStringLiteral("bm"), QStringLiteral("uninstall"), QStringLiteral("-n"), shell_quote(bundle_name)});
}

// bm says in words that the bundle is gone; a device lost meanwhile leaves an empty answer,
// which is no proof.
inline Confirmation uninstall_confirmation() {
    return {QStringLiteral("uninstall bundle successfully"),
            front_end().command_line
                ? QCoreApplication::translate("DeviceCommands", "卸载未完成：与设备的连接可能已中断，bm 没有报告卸载成功。"
                                                                "请重新连接设备（quillfern-cli devices 列出 HDC 看到的设备），再卸载一次。")
                : QCoreApplication::translate("DeviceCommands", "卸载未完成：与设备的连接可能已中断，bm 没有报告卸载成功。请重新连接设备后点击“刷新”，再卸载一次。")};
}

}  // namespace quillfern
