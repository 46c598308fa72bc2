#pragma once

// What both start-up children report: "FRAME <peak RSS MiB>" once their window has painted its
// first frame, then "SETTLED <peak RSS MiB>" a second later, and they end. With
// QUILLFERN_BENCH_EXIT_AT_FRAME set they end right after FRAME, so a profiler run (perf,
// callgrind) covers start-up alone.
#include "bench_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <cstdio>
#include <cstdlib>

namespace quillfern::bench {

class FirstFrameProbe final : public QObject {
public:
    explicit FirstFrameProbe(QObject* painted) { painted->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || seen_) return false;
        seen_ = true;
        // A zero timer runs once the whole frame has been painted and flushed.
        QTimer::singleShot(0, [] {
            std::printf("FRAME %.2f\n", peak_rss_mib());
            std::fflush(stdout);
            if (qEnvironmentVariableIsSet("QUILLFERN_BENCH_EXIT_AT_FRAME")) std::_Exit(0);
        });
        QTimer::singleShot(1000, [] {
            std::printf("SETTLED %.2f\n", peak_rss_mib());
            std::fflush(stdout);
            std::_Exit(0);  // a modal error dialog may be open; nothing here needs tidying
        });
        return false;
    }

private:
    bool seen_ = false;
};

}  // namespace quillfern::bench
