#include "device/hdc_stream.h"

#include "device/hdc_child.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

namespace quillfern {
namespace {

// What standard error keeps of a long run: its last words are the ones that say why it ended.
constexpr qsizetype kErrTail = 4096;

}  // namespace

StreamEnd stream_hdc(const HdcRunner& runner, const QStringList& command,
                     const std::function<void(const QByteArray& chunk)>& output, const std::function<bool()>& stop,
                     int poll_ms) {
    StreamEnd end;
    if (!runner.hdc_path || runner.hdc_path->isEmpty() || !QFileInfo::exists(*runner.hdc_path)) {
        end.reason = StreamEnd::Reason::StartFailed;
        end.error = QCoreApplication::translate("HdcRunner", "HDC工具不可用");
        return end;
    }
    auto stopping = [&] { return stop_requested(runner.cancel) || (stop && stop()); };
    if (stopping()) {
        end.reason = StreamEnd::Reason::Stopped;
        return end;
    }
    const QStringList args = runner.arguments(command);
    if (runner.log) runner.log(QCoreApplication::translate("HdcRunner", "⚡ 执行: %1").arg(args.join(u' ')));

    HdcChild child;
    QProcess& process = child.process();
    if (!child.start(*runner.hdc_path, args)) {
        end.reason = StreamEnd::Reason::StartFailed;
        end.error = process.errorString();
        return end;
    }

    QByteArray err;
    auto take = [&](const QByteArray& chunk) {
        if (!chunk.isEmpty()) output(chunk);
    };
    auto keep_err = [&] {
        err += process.readAllStandardError();
        if (err.size() > kErrTail) err = err.right(kErrTail);
    };
    for (;;) {
        if (stopping()) {
            child.kill();
            end.reason = StreamEnd::Reason::Stopped;
            break;
        }
        QElapsedTimer waited;
        waited.start();
        // False at once when the output was closed: wait for the end instead of spinning.
        if (!process.waitForReadyRead(poll_ms) && waited.elapsed() < poll_ms / 2) process.waitForFinished(poll_ms);
        take(process.readAllStandardOutput());
        keep_err();
        if (process.state() == QProcess::NotRunning) {
            take(process.readAllStandardOutput());
            end.reason = StreamEnd::Reason::Ended;
            break;
        }
    }
    keep_err();
    end.err = decode_output(err).trimmed();
    return end;
}

}  // namespace quillfern
