#include "device/screenshot.h"

#include "device/device_list.h"
#include "device/hdc_error.h"
#include "device/jpeg_check.h"
#include "device/shell_quote.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillfern {
namespace {

// snapshot_display says this when the file is written.
const QString kSnapshotDone = QStringLiteral("success: snapshot display");
// `file recv` says this only when the whole file arrived.
const QString kTransferDone = QStringLiteral("FileTransfer finish");

struct Received {
    HdcResult result;
    bool too_large = false;
};

// `file recv` into `partial`, stopped as soon as the file grows past kMaxScreenshotBytes (hdc
// itself would take any size) or the runner's job is cancelled.
Received receive_bounded(const HdcRunner& runner, const QString& device_path, const QString& partial) {
    Received received;
    HdcRunner r = runner;
    r.cancel = std::make_shared<CancelFlag>();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> too_large{false};
    std::thread watcher([&] {
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
            if (stop_requested(runner.cancel)) {
                r.cancel->cancel();
            } else if (QFileInfo(partial).size() > kMaxScreenshotBytes) {
                too_large.store(true);
                r.cancel->cancel();
            }
        }
    });
    received.result = r.run({QStringLiteral("file"), QStringLiteral("recv"), device_path, QDir::toNativeSeparators(partial)}, false,
                            Confirmation{kTransferDone, QCoreApplication::translate("Screenshot", "截图传输未完成：hdc 没有报告传输完成。")});
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watcher.join();
    received.too_large = too_large.load() || QFileInfo(partial).size() > kMaxScreenshotBytes;
    return received;
}

}  // namespace

std::optional<QString> screenshot_path_problem(const QString& local_file) {
    const std::optional<QString> shown = hdc_misread_path(local_file);
    if (!shown) return std::nullopt;
    return QCoreApplication::translate("Screenshot", "截图的保存路径中有双引号（\"）、制表符或换行，hdc 无法写入这样的路径：%1\n\n请换一个不含这些字符的路径。").arg(*shown);
}

QString screenshots_folder(const QString& download_dir) { return QDir(download_dir).filePath(QStringLiteral("screenshots")); }

QString screenshot_file_name(const QString& device, const QDateTime& time) {
    QString safe = device;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return QStringLiteral("screenshot-%1-%2.jpeg").arg(safe, time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString device_screenshot_path() {
    return QStringLiteral("/data/local/tmp/quillfern-%1.jpeg").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
}

QStringList snapshot_command(const QString& device_path) {
    return device_shell({QStringLiteral("snapshot_display"), QStringLiteral("-f"), shell_quote(device_path)});
}

QStringList remove_device_file_command(const QString& device_path) {
    return device_shell({QStringLiteral("rm"), QStringLiteral("-f"), shell_quote(device_path)});
}

SnapshotOutput read_snapshot_output(const HdcResult& result) {
    SnapshotOutput read;
    if (result.success && result.output.contains(kSnapshotDone)) {
        read.ok = true;
        return read;
    }
    // The tool's own line: the one that says "error" (a refusal or a failure), else the last.
    const QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral("error"), Qt::CaseInsensitive) || line.contains(QStringLiteral("fail"), Qt::CaseInsensitive)) {
            read.device_line = line.trimmed();
            return read;
        }
    }
    if (!lines.isEmpty()) read.device_line = lines.constLast().trimmed();
    return read;
}

ScreenshotResult take_screenshot(const HdcRunner& runner, const QString& local_file) {
    ScreenshotResult result;
    auto say = [&runner](const QString& line) {
        if (runner.log) runner.log(line);
    };
    auto cancelled = [&] {
        if (!stop_requested(runner.cancel)) return false;
        result.outcome = ScreenshotResult::Outcome::Cancelled;
        return true;
    };
    if (const std::optional<QString> problem = screenshot_path_problem(local_file)) {
        result.error = *problem;
        say(QStringLiteral("❌ ") + result.error);
        return result;
    }
    const QString device_path = device_screenshot_path();
    say(QCoreApplication::translate("Screenshot", "📸 截屏: %1").arg(device_id(runner.target, runner.server)));
    const HdcResult shot = runner.run(snapshot_command(device_path), false);
    if (cancelled()) return result;
    const SnapshotOutput snapshot = read_snapshot_output(shot);
    if (shot.cut == HdcResult::Cut::TimedOut) {
        result.outcome = ScreenshotResult::Outcome::Failed;
        result.error = QCoreApplication::translate("Screenshot", "截屏超时：设备没有在限定的时间内完成截屏。");
    } else if (!snapshot.ok) {
        // Nothing printed at all, or hdc's own failure: the device is not there; anything else
        // is the tool's own answer.
        const bool hdc_failed = !shot.success && (says_device_gone(shot.output) || shot.output.contains(QStringLiteral("[Fail]")));
        if (hdc_failed || shot.output.trimmed().isEmpty()) {
            result.outcome = ScreenshotResult::Outcome::Failed;
            result.device_gone = hdc_failed ? says_device_gone(shot.output) : true;
            result.error = shot.output.trimmed().isEmpty() ? QCoreApplication::translate("Screenshot", "截屏失败：设备没有回答，与设备的连接可能已中断。")
                                                           : QCoreApplication::translate("Screenshot", "截屏失败: %1").arg(format_hdc_error(shot.output));
        } else {
            result.outcome = ScreenshotResult::Outcome::Refused;
            result.device_line = snapshot.device_line;
            result.error = QCoreApplication::translate("Screenshot", "设备拒绝截屏: %1").arg(snapshot.device_line);
        }
    }
    if (!result.error.isEmpty()) {
        say(QStringLiteral("❌ ") + result.error);
        // The tool may have written part of a file before it failed.
        runner.run(remove_device_file_command(device_path), false);
        return result;
    }

    const QFileInfo target(local_file);
    QDir().mkpath(target.absolutePath());
    // Received under a name of its own and renamed once whole: the picture's name never holds
    // half a picture.
    const QString partial = target.absoluteFilePath() + QStringLiteral(".part");
    QFile::remove(partial);
    const Received received = receive_bounded(runner, device_path, partial);
    runner.run(remove_device_file_command(device_path), false);
    if (cancelled()) {
        QFile::remove(partial);
        return result;
    }
    const JpegCheck picture = received.result.success && !received.too_large ? check_jpeg_file(partial) : JpegCheck{};
    if (!received.result.success || received.too_large || !picture.ok()) {
        QFile::remove(partial);
        result.outcome = ScreenshotResult::Outcome::NotReceived;
        result.device_gone = says_device_gone(received.result.output);
        QString why;
        if (received.too_large) why = QCoreApplication::translate("Screenshot", "截图过大（超过 %1 MB），没有保存").arg(kMaxScreenshotBytes / (1024 * 1024));
        else if (received.result.cut == HdcResult::Cut::TimedOut) why = QCoreApplication::translate("Screenshot", "传输超时，截图没有在限定的时间内传完");
        else if (!received.result.success) why = received.result.output.trimmed();
        else why = picture.problem;
        result.error = QCoreApplication::translate("Screenshot", "截图已在设备上生成，但没有传到本机: %1").arg(why);
        say(QStringLiteral("❌ ") + result.error);
        return result;
    }
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(partial, target.absoluteFilePath())) {
        QFile::remove(partial);
        result.outcome = ScreenshotResult::Outcome::Failed;
        result.error = QCoreApplication::translate("Screenshot", "无法保存截图: %1").arg(QDir::toNativeSeparators(target.absoluteFilePath()));
        say(QStringLiteral("❌ ") + result.error);
        return result;
    }
    result.outcome = ScreenshotResult::Outcome::Saved;
    result.file = target.absoluteFilePath();
    result.bytes = QFileInfo(result.file).size();
    say(QCoreApplication::translate("Screenshot", "✅ 截图已保存: %1").arg(QDir::toNativeSeparators(result.file)));
    return result;
}

}  // namespace quillfern
