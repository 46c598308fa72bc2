#pragma once

#include "install/job_ui.h"

#include <QtCore/QtGlobal>

#include <algorithm>
#include <mutex>

namespace quillfern {

// How far the job is, as the progress bar shows it: the downloads fill the first half, the
// device steps of every device the second. The value shown only grows within a job, also when
// several devices report at the same moment.
class ProgressMeter final {
public:
    explicit ProgressMeter(const JobUi& ui) : ui_(ui) {}
    void downloads(qint64 done, qint64 total) {
        std::lock_guard lock(mutex_);
        show(total > 0 ? static_cast<int>(std::min<qint64>(kHalf, done * kHalf / total)) : -1);
    }
    void start_steps(int devices, int units_per_device) {
        std::lock_guard lock(mutex_);
        units_ = std::max(1, devices * units_per_device);
        done_ = 0;
    }
    // A job without downloads: the device steps fill the whole bar.
    void no_downloads() { steps_from_ = 0; }
    void units_done(int count) {
        std::lock_guard lock(mutex_);
        done_ += count;
        const int span = 2 * kHalf - steps_from_;
        show(steps_from_ + static_cast<int>(std::min<qint64>(span, qint64(done_) * span / units_)));
    }

private:
    static constexpr int kHalf = 500;
    // Called under the lock, so values reach the bar in the order they were taken. -1 (cannot be
    // told) only until a value was shown.
    void show(int permille) {
        if (permille < 0 ? shown_ >= 0 : permille <= shown_) return;
        shown_ = permille;
        if (ui_.progress) ui_.progress(permille);
    }
    const JobUi& ui_;
    std::mutex mutex_;
    int units_ = 1;
    int done_ = 0;
    int shown_ = -2;
    int steps_from_ = kHalf;
};

// One device's share of the steps: what it did not count when its steps ended (a failure, a
// cancel) is counted then, so the bar is full once every device is done.
class DeviceProgress final {
public:
    DeviceProgress(ProgressMeter& meter, int units) : meter_(meter), units_(units) {}
    ~DeviceProgress() { meter_.units_done(units_ - done_); }
    DeviceProgress(const DeviceProgress&) = delete;
    DeviceProgress& operator=(const DeviceProgress&) = delete;
    void unit_done() {
        ++done_;
        meter_.units_done(1);
    }

private:
    ProgressMeter& meter_;
    const int units_;
    int done_ = 0;
};

}  // namespace quillfern
