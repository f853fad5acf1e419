// One unit's run of an armed job: its steps in order, each through the engine's own
// operation (Flashwick's Connect and Download, Orvane Utility's Default, Save and
// Record), on a platform that shows the unit's node only. The first step that does not
// succeed ends the unit's run; the unit passes only when every step succeeded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/flash/flash_events.h"
#include "engine/result.h"
#include "engine/station/job.h"
#include "engine/station/present_devices.h"
#include "platform/platform.h"
#include "protocol/rom_image.h"
#include "protocol/usb_settings.h"

namespace orv::engine::station {

// How often enter-download looks for the unit back in download mode.
inline constexpr std::chrono::milliseconds kDownloadModePoll{250};

// A unit's progress as a window tile or a JSON line shows it; notices and transfer
// progress come through the FlashEvents part while the step runs.
class UnitEvents : public flash::FlashEvents {
public:
    virtual void StepStarted(std::size_t index, const JobStep& step) {
        (void)index;
        (void)step;
    }
    virtual void StepEnded(std::size_t index, const JobStep& step, const Result& result) {
        (void)index;
        (void)step;
        (void)result;
    }
    // The flash step's firmware file as loaded, before its transfer checks and sends it.
    virtual void FirmwareLoaded(const RomImage& rom, const std::string& path) {
        (void)rom;
        (void)path;
    }
};

// Which download-mode device is the unit come back after enter-download.
using ComesBack = std::function<bool(const PresentDevice&)>;

struct UnitRun {
    const Job& job;
    std::string staff;  // of the login that armed the job, for the production record
    UsbSettings settings;
    // Looked at between steps, while enter-download waits, and by a transfer.
    const std::atomic<bool>& cancel;
    // Empty: the download-mode device in the unit's USB socket; when that socket is
    // unknown, the only download-mode device that was not there before the unit was asked.
    ComesBack comesBack;
};

struct StepOutcome {
    std::size_t index = 0;  // in the job's steps
    Result result;
};

struct UnitOutcome {
    // The steps run, in order; when the unit did not pass, the last is the step that
    // failed, or the one a cancel kept from starting (verdict Cancelled).
    std::vector<StepOutcome> steps;
    bool passed = false;
    std::string node;  // the unit's node at the end (download mode gives it a new one)
};

// platform: the whole bus; unit: the unit as present when the run starts.
UnitOutcome RunUnitJob(platform::Platform& platform, const PresentDevice& unit, const UnitRun& run,
                       UnitEvents& events);

}  // namespace orv::engine::station
