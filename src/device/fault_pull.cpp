#include "device/fault_pull.h"

#include "common/file_names.h"
#include "device/hdc_error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace quillfern {
namespace {

// `file recv` says this only when the whole file arrived.
const QString kTransferDone = QStringLiteral("FileTransfer finish");

}  // namespace

std::optional<QString> pull_folder_problem(const QString& folder) {
    const std::optional<QString> shown = hdc_misread_path(folder);
    if (!shown) return std::nullopt;
    return QCoreApplication::translate("FaultList", "故障日志的保存目录中有双引号（\"）、制表符或换行，hdc 无法写入这样的路径：%1\n\n请换一个不含这些字符的目录。")
        .arg(*shown);
}

bool FaultPull::ok() const {
    return !cancelled && !device_gone && std::all_of(files.begin(), files.end(), [](const FaultPullFile& f) { return f.error.isEmpty(); });
}

FaultPull pull_fault_logs(const HdcRunner& runner, const std::vector<FaultListEntry>& entries, const QString& folder, qint64 max_bytes) {
    FaultPull pull;
    const QDir into(folder);
    const std::optional<QString> misread = pull_folder_problem(folder);
    // Made only when there is something to put in it.
    const bool made = entries.empty() || (!misread && QDir().mkpath(into.absolutePath()));
    for (const FaultListEntry& entry : entries) {
        FaultPullFile file;
        file.file = entry.log.name.file;
        // The name came from the device and holds the bundle's: it must stay one name in the folder.
        if (misread) {
            file.error = *misread;
        } else if (const QString problem = file_name_problem(file.file); !problem.isEmpty()) {
            file.error = QCoreApplication::translate("FaultList", "文件名不能用作本机文件名: %1").arg(problem);
        } else if (!made) {
            file.error = QCoreApplication::translate("FaultList", "无法创建文件夹 %1").arg(QDir::toNativeSeparators(into.absolutePath()));
        } else if (pull.cancelled) {
            file.error = QCoreApplication::translate("FaultList", "已取消");
        } else if (pull.device_gone) {
            file.error = QCoreApplication::translate("FaultList", "未复制：与设备的连接已中断");
        } else if (entry.bytes > max_bytes) {
            file.error = QCoreApplication::translate("FaultList", "未复制：文件有 %1 MB，超过 %2 MB").arg(entry.bytes / (1024 * 1024)).arg(max_bytes / (1024 * 1024));
        } else {
            const QString target = into.absoluteFilePath(file.file);
            const QString partial = target + QStringLiteral(".part");
            QFile::remove(partial);
            const HdcOutput received = runner.capture({QStringLiteral("file"), QStringLiteral("recv"), QLatin1String(kFaultLogFolder) + u'/' + file.file,
                                                       QDir::toNativeSeparators(partial)});
            const QString said = (received.out + u'\n' + received.err).trimmed();
            if (stop_requested(runner.cancel)) {
                pull.cancelled = true;
                file.error = QCoreApplication::translate("FaultList", "已取消");
            } else if (!received.finished) {
                file.error = received.failure;
            } else if (!received.out.contains(kTransferDone)) {
                // Nothing at all, or hdc's word for a missing device: the device is gone.
                pull.device_gone = said.isEmpty() || says_device_gone(said);
                file.error = said.isEmpty() ? QCoreApplication::translate("FaultList", "传输未完成：设备没有回答，与设备的连接可能已中断。") : format_hdc_error(said);
            } else if (QFileInfo(partial).size() > max_bytes) {
                file.error = QCoreApplication::translate("FaultList", "未复制：收到的文件超过 %1 MB").arg(max_bytes / (1024 * 1024));
            } else {
                QFile::remove(target);
                if (QFile::rename(partial, target)) file.local = target;
                else file.error = QCoreApplication::translate("FaultList", "无法保存为 %1").arg(QDir::toNativeSeparators(target));
            }
            if (file.local.isEmpty()) QFile::remove(partial);
        }
        pull.files.push_back(file);
    }
    return pull;
}

}  // namespace quillfern
