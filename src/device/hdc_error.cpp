#include "device/hdc_error.h"

#include "common/front_end.h"
#include "device/hdc_runner.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace quillfern {
namespace {

// What to check about another machine's hdc server at `server`; on the command line, the place its
// address came from.
QString check_server_address(const QString& server) {
    if (!front_end().command_line) {
        return QCoreApplication::translate("HdcError", "请检查设置中的“HDC 服务器”地址是否正确、那台机器上的 HDC 服务器是否在运行"
                                                       "（hdc -s 0.0.0.0:8710 -m），以及网络是否可达。");
    }
    if (front_end().hdc_server_option) {
        return QCoreApplication::translate("HdcError", "请检查 --hdc-server 给出的地址 %1 是否正确、那台机器上的 HDC 服务器是否在运行"
                                                       "（hdc -s 0.0.0.0:8710 -m），以及网络是否可达。")
            .arg(server);
    }
    return QCoreApplication::translate("HdcError", "请检查窗口设置中的“HDC 服务器”地址 %1 是否正确（也可以用 --hdc-server 指定另一个）、"
                                                   "那台机器上的 HDC 服务器是否在运行（hdc -s 0.0.0.0:8710 -m），以及网络是否可达。")
        .arg(server);
}

}  // namespace

QString format_hdc_error(const QString& raw_text) {
    const QString text = raw_text.trimmed();
    const QString low = text.toLower();
    const bool command_line = front_end().command_line;
    const QString generic = QCoreApplication::translate("HdcError", "HDC 执行失败，请确认设备连接与授权后重试。");
    if (low.contains(u"need connect-key") || low.contains(u"need connect key")) {
        if (command_line) {
            return QCoreApplication::translate("HdcError", "未检测到已授权的设备连接。\n\n请按以下步骤操作：\n1) 使用 USB 连接设备\n"
                                                           "2) 在设备上确认 HDC 授权/连接提示\n3) 运行 quillfern-cli devices 确认设备可用后重试");
        }
        return QCoreApplication::translate("HdcError", "未检测到已授权的设备连接。\n\n请按以下步骤操作：\n1) 使用 USB 连接设备\n"
                                                       "2) 在设备上确认 HDC 授权/连接提示\n3) 返回电脑端点击“刷新”后重试");
    }
    if (low.contains(u"no device") || low.contains(u"device not found") || low.contains(u"not connected") ||
        low.contains(u"no targets")) {
        if (command_line) {
            return QCoreApplication::translate("HdcError", "未检测到设备连接。\n\n请使用 USB 连接鸿蒙设备并确保设备已开启调试模式，"
                                                           "然后重试（quillfern-cli devices 列出 HDC 看到的设备）。");
        }
        return QCoreApplication::translate("HdcError", "未检测到设备连接。\n\n请使用 USB 连接鸿蒙设备并确保设备已开启调试模式，然后点击“刷新”重试。");
    }
    if (low.contains(u"[fail]")) {
        QString rest = text;
        rest.remove(QStringLiteral("[Fail]"));
        rest.remove(QStringLiteral("[FAIL]"));
        rest = rest.trimmed();
        return rest.isEmpty() ? generic : QCoreApplication::translate("HdcError", "HDC 执行失败：%1").arg(rest);
    }
    if (low.contains(u"uninstall missing installed bundle") ||
        (low.contains(u"failed to uninstall bundle") && low.contains(u"missing installed bundle"))) {
        if (command_line) {
            return QCoreApplication::translate("HdcError", "卸载失败：设备上未安装该应用。\n\n说明：当前设备找不到这个包名对应的已安装应用，所以无法卸载。\n\n"
                                                           "你可以：\n1) 直接用 quillfern-cli install 安装\n2) 或运行 quillfern-cli devices 确认设备连接后再操作");
        }
        return QCoreApplication::translate("HdcError", "卸载失败：设备上未安装该应用。\n\n说明：当前设备找不到这个包名对应的已安装应用，所以无法卸载。\n\n"
                                                       "你可以：\n1) 直接点击【安装选中版本】进行安装\n2) 或点击【刷新】确认设备连接后再操作");
    }
    if (low.contains(u"failed to retrieve specified package information") || low.contains(u"is not installed")) {
        if (command_line) {
            return QCoreApplication::translate("HdcError", "操作失败：设备上未安装该应用。\n\n说明：当前设备找不到该包名的应用，停止/启动等操作会失败属于正常现象。\n\n"
                                                           "建议：直接用 quillfern-cli install 进行安装。");
        }
        return QCoreApplication::translate("HdcError", "操作失败：设备上未安装该应用。\n\n说明：当前设备找不到该包名的应用，停止/启动等操作会失败属于正常现象。\n\n"
                                                       "建议：直接点击【安装选中版本】进行安装。");
    }
    if (low.contains(u"install sign info inconsistent")) {
        if (command_line) {
            return QCoreApplication::translate("HdcError",
                "安装失败：签名不一致。\n\n含义：设备上可能残留了同包名应用/模块，但签名与本次安装包不同；或本次 HAP/HSP 不是同一套证书签名。\n\n"
                "建议按下面做（从上到下）：\n"
                "1) 先卸载一次（quillfern-cli uninstall APP_ID，已做彻底卸载与清理），完成后再安装一次\n"
                "2) 运行 quillfern-cli devices 确认设备连接状态正常后再重试安装\n"
                "3) 如果仍失败：\n"
                "   - 说明安装包签名确实不一致（HAP/HSP 不同证书或不是同一次构建）\n"
                "   - 请让构建/打包同事确认该版本的 HAP 与 HSP 来自同一次构建、同一证书签名\n\n"
                "标准错误中的日志含有 bm install 的完整输出，可以据此进一步判断是哪一种冲突。");
        }
        return QCoreApplication::translate("HdcError",
            "安装失败：签名不一致。\n\n含义：设备上可能残留了同包名应用/模块，但签名与本次安装包不同；或本次 HAP/HSP 不是同一套证书签名。\n\n"
            "建议你在客户端里按下面做（从上到下）：\n"
            "1) 点击右侧【卸载】一次（已做彻底卸载与清理），完成后再点【安装选中版本】重试\n"
            "2) 点击【刷新】后再重试安装（确保设备连接状态正常）\n"
            "3) 如果仍失败：\n"
            "   - 说明安装包签名确实不一致（HAP/HSP 不同证书或不是同一次构建）\n"
            "   - 请让构建/打包同事确认该版本的 HAP 与 HSP 来自同一次构建、同一证书签名\n\n"
            "如果你愿意，把客户端日志里 bm install 的完整输出发我，我可以进一步判断是哪一种冲突。");
    }
    if (low.contains(u"connect server failed")) {
        if (command_line && front_end().hdc_server_option) {
            return QCoreApplication::translate("HdcError", "无法连接到 HDC 服务器（hdc：%1）。\n\n请检查 --hdc-server 给出的地址；使用本机的 HDC 服务器时，"
                                                           "请在终端运行“hdc kill”结束它，然后重试（hdc 会重新启动服务器）。")
                .arg(text);
        }
        if (command_line) {
            return QCoreApplication::translate("HdcError", "无法连接到 HDC 服务器（hdc：%1）。\n\n请检查窗口设置中的“HDC 服务器”地址（也可以用 --hdc-server 指定）；"
                                                           "使用本机的 HDC 服务器时，请在终端运行“hdc kill”结束它，然后重试（hdc 会重新启动服务器）。")
                .arg(text);
        }
        return QCoreApplication::translate("HdcError", "无法连接到 HDC 服务器（hdc：%1）。\n\n请检查设置中的“HDC 服务器”地址；使用本机的 HDC 服务器时，"
                                                       "请在终端运行“hdc kill”结束它，然后点击“刷新”重试（hdc 会重新启动服务器）。")
            .arg(text);
    }
    return text.isEmpty() ? generic : text;
}

QString HdcFailure::text() const { return QCoreApplication::translate("HdcError", "%1。\n\nhdc 输出：%2\n\n%3").arg(what, said, advice); }

QString HdcFailure::one_line() const { return QCoreApplication::translate("HdcError", "%1（hdc：%2）").arg(what, QString(said).replace(u'\n', u' ')); }

HdcFailure explain_hdc_failure(const QString& error, const QString& server) {
    HdcFailure failure;
    failure.said = error.trimmed().isEmpty() ? QCoreApplication::translate("HdcError", "（没有输出）") : error.trimmed();
    const QString low = error.toLower();
    const QString restart = front_end().command_line
                                ? QCoreApplication::translate("HdcError", "请在终端运行“hdc kill”结束 HDC 服务器，然后重试（hdc 会重新启动服务器）。")
                                : QCoreApplication::translate("HdcError", "请在终端运行“hdc kill”结束 HDC 服务器，然后点击“刷新”重试（hdc 会重新启动服务器）。");
    if (low.contains(u"connect server failed")) {
        if (server.isEmpty()) {
            failure.what = QCoreApplication::translate("HdcError", "无法连接到本机的 HDC 服务器");
            failure.advice = restart;
        } else {
            failure.what = QCoreApplication::translate("HdcError", "无法连接到 HDC 服务器 %1").arg(server);
            failure.advice = check_server_address(server);
        }
    } else if (error == QCoreApplication::translate("HdcRunner", "命令执行超时")) {
        failure.what = QCoreApplication::translate("HdcError", "HDC 没有在规定时间内列出设备");
        failure.advice = restart;
    } else {
        failure.what = QCoreApplication::translate("HdcError", "HDC 无法列出设备");
        failure.advice = restart + QCoreApplication::translate("HdcError", "如果仍然失败，请检查所用的 HDC 工具是否完好。");
    }
    return failure;
}

QString unanswered_server_line(const QString& server, const QString& error) {
    return QCoreApplication::translate("HdcError", "⚠️ HDC 服务器 %1 没有响应，它的设备未列出（hdc：%2）").arg(server, QString(error).trimmed().replace(u'\n', u' '));
}

bool says_device_gone(const QString& raw_text) {
    const QString low = raw_text.toLower();
    if (low.contains(u"not match target") || low.contains(u"need connect-key") || low.contains(u"need connect key")) return true;
    return std::any_of(kNoDeviceMarkers.begin(), kNoDeviceMarkers.end(), [&](const QString& marker) { return low.contains(marker); });
}

}  // namespace quillfern
