// The station's units: a unit newly seen in a USB socket gets the armed job at once on a
// thread and a platform of its own; each step's result is journalled as the operation it
// runs, with the station's facts (slot, port, job, unit, step), then the unit's own entry,
// a pass only when every step passed. The command line and the station window share it.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "engine/station/job.h"
#include "journal/operation_journal.h"
#include "platform/platform.h"
#include "protocol/usb_settings.h"
#include "station/sockets.h"
#include "station/station_events.h"

namespace orv::station {

struct StationSetup {
    const engine::station::Job& job;  // armed
    StationLogin login;
    journal::StationHooks hooks;
    UsbSettings settings;
    // A platform for each unit: no link, census or connection is shared between units.
    std::function<std::unique_ptr<platform::Platform>()> platformOfUnit;
};

struct StationCounts {
    int started = 0;
    int passed = 0;
    int failed = 0;
};

class StationRun {
public:
    // cancel: looked at between steps and by a transfer (Ctrl-C, the window closing).
    StationRun(StationSetup setup, StationEvents& events, const std::atomic<bool>& cancel);
    ~StationRun();  // waits for every unit

    // Starts a unit in each socket that has none; a socket whose unit finished and was
    // pulled out is free again.
    void Look(const SocketView& view);
    // Waits for every unit's end.
    StationCounts End();
    StationCounts Counts() const;
    // Whether a unit is still running.
    bool Busy() const;

private:
    struct Unit;

    StationSetup setup;
    StationEvents& events;
    const std::atomic<bool>& cancel;
    std::list<Unit> units;         // a unit's thread holds on to it
    std::set<std::string> told;    // nodes without a socket, told once
    mutable std::mutex mutex;
    StationCounts counts;
};

// One unit's run of the job, on its thread (StationRun's units; tests).
UnitEnd RunStationUnit(const StationSetup& setup, const PlacedUnit& unit, StationEvents& events,
                       const std::atomic<bool>& cancel);

}  // namespace orv::station
