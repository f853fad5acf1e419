// The device watch's cost: process CPU time per tick of timer 1, with the window
// handling what the tick changed.
#pragma once

#include <QApplication>

#include <ctime>

#include "bench/support/flashwick_rig.h"
#include "updater/shell/device_watch.h"

namespace orv::bench {

inline double ProcessCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Ticks the watch `ticks` times by hand (its own timer stopped, so no tick is counted
// twice); returns the milliseconds of CPU per tick.
inline double WatchTickCpuMs(FlashwickRig& rig, int ticks) {
    rig.window.StopTimer(updater::kWatchTimer);
    QApplication::processEvents();
    const double before = ProcessCpuMs();
    for (int i = 0; i < ticks; ++i) {
        rig.dialog->OnTimer(updater::kWatchTimer);
        QApplication::processEvents();
    }
    const double perTick = (ProcessCpuMs() - before) / ticks;
    rig.window.StartTimer(updater::kWatchTimer, updater::kWatchPeriod);
    return perTick;
}

}  // namespace orv::bench
