/*
 * Runs a job's steps on one unit in order. Each step builds its own link to the unit's node
 * through a OneNodePlatform pinned to the unit's socket. StepRunner is visited on each step's
 * variant: entering download mode, flashing, restoring defaults, setting parameters and writing
 * the record. Entering download mode restarts the unit under a new node, so the runner waits for
 * it to reappear and updates the current device that later steps open. The run stops at the first
 * failing step or at a cancel, and it reports the node the unit ended on.
 */
#include "engine/station/unit_job.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <variant>

#include "engine/flash/flash_operations.h"
#include "engine/message_events.h"
#include "engine/station/one_node_platform.h"
#include "engine/utility/connect.h"
#include "engine/utility/parameters.h"
#include "engine/utility/production_record.h"
#include "link/device_check.h"
#include "link/reply_wait.h"

namespace orv::engine::station {

namespace {


// Flashwick's operations on the unit's node alone, set up as for one device of orvane's.
struct FlashUnit {
    // Members are built in declaration order, and the initialisers rely on it: link uses one,
    // finder uses link, the census is taken with finder, and operations uses one, noPorts,
    // messages and waiter, all declared before it.
    FlashUnit(platform::Platform& all, const PresentDevice& unit, const UsbSettings& settings, Events& events)
        : one(all, unit.node, unit.portPath),
          link(one.hid(), LinkFlavor::Updater),
          finder(one.hid(), link),
          census(TakeCensus(finder, settings)),
          messages(events),
          operations(one, noPorts, messages, waiter) {
        operations.ClearTransferState();
    }
    flash::FlashDevice Device() { return {link, finder, census, rom}; }

    OneNodePlatform one;
    HidLink link;
    HidFinder finder;
    DeviceCensus census;
    RomImage rom;
    platform::NoSerialPorts noPorts;  // a station's units are on USB
    MessageEvents messages;  // boxes of the download link, told like the operation's own
    ConditionReplyWaiter waiter;
    flash::FlashOperations operations;
};

// Orvane Utility's controller on the unit's node alone, connected and its block read
// as the window does at Connect.
struct UtilityUnit {
    // The controller is given link and frames, both of which are declared and built before it.
    UtilityUnit(platform::Platform& all, const PresentDevice& unit)
        : one(all, unit.node, unit.portPath), link(one.hid(), LinkFlavor::Utility), finder(one.hid(), link), frames(link),
          controller{link, frames} {}

    // The block read; the result of Connect or of the read when there is none.
    ParameterResult Connect(Events& events) {
        const FoundController found = FindUtilityController(finder);
        // Without a controller, the notice is both told to events and returned with no block, so
        // callers stop before touching parameters.
        if (!found.taken) {
            const Notice notice{"no controller found", "", Notice::Face::Error};
            events.Tell(notice);
            return {{Verdict::NoDevice, "connect", {notice}}, std::nullopt};
        }
        // The found kind and addresses are copied into the controller before ReadParameters uses
        // it.
        controller.kind = found.kind;
        controller.frameAddress = found.frameAddress;
        controller.replyAddress = found.replyAddress;
        return ReadParameters(controller, events);
    }

    OneNodePlatform one;
    HidLink link;
    HidFinder finder;
    utility::FramePort frames;
    utility::Controller controller;
};

Result Ended(Verdict verdict, const char* step = "") {
    Result result;
    result.verdict = verdict;
    result.step = step;
    return result;
}

// The notice is told to events and also kept in the returned result.
Result Told(Verdict verdict, const char* step, std::string text, Events& events) {
    const Notice notice{std::move(text), "", Notice::Face::Error};
    events.Tell(notice);
    return {verdict, step, {notice}};
}

// Runs one step of the job on the unit; current follows the unit to its new node.
class StepRunner {
public:
    StepRunner(platform::Platform& all, PresentDevice& current, const UnitRun& run, UnitEvents& events)
        : all(all), current(current), run(run), events(events) {}

    Result operator()(const EnterDownloadStep& step) {
        // A unit already in download mode is not restarted, and it keeps its node.
        if (current.InDownloadMode()) return Ended(Verdict::Success);
        // The rule is fixed before asking the unit, because OwnRule without a socket records the
        // download-mode devices present at this moment.
        const ComesBack comesBack = run.comesBack ? run.comesBack : OwnRule();
        flash::FlashRequest request;
        request.cancel = &run.cancel;
        Result asked;
        {
            FlashUnit unit(all, current, run.settings, events);
            flash::FlashDevice device = unit.Device();
            asked = unit.operations.EnterDownload(request, device, events);
        }
        if (!asked.Succeeded()) return asked;
        return WaitForDownloadMode(step, comesBack, asked);
    }

    Result operator()(const FlashStep& step) {
        const auto unit = std::make_unique<FlashUnit>(all, current, run.settings, events);
        flash::FlashRequest request;
        request.firmwarePath = step.file.string();
        request.firmwareChosen = true;
        // The transfer checks the bytes it loads, so a file replaced after arming is refused.
        request.firmwareSha256 = step.sha256;
        request.cancel = &run.cancel;
        // The file is loaded into the unit's rom before the device is contacted, and a load
        // failure ends the step there.
        const Result loaded = flash::LoadFirmware(unit->rom, request.firmwarePath, events);
        if (!loaded.Succeeded()) return loaded;
        events.FirmwareLoaded(unit->rom, request.firmwarePath);
        flash::FlashDevice device = unit->Device();
        return unit->operations.Download(request, device, events);
    }

    Result operator()(const DefaultStep&) {
        UtilityUnit unit(all, current);
        const ParameterResult read = unit.Connect(events);
        // A failed connect or read returns its own result, and nothing is written.
        if (!read.block) return read.result;
        return RestoreDefaultParameters(unit.controller, *read.block, events).result;
    }

    Result operator()(const ParamsStep& step) {
        UtilityUnit unit(all, current);
        const ParameterResult read = unit.Connect(events);
        if (!read.block) return read.result;
        ParameterBlock block = *read.block;
        // When ApplySettings refuses, the text names both kinds from Touch(); for example, with
        // Touch() true it reads "this step sets LED controller parameters, but the unit is a touch
        // controller".
        if (!ApplySettings(step, block))
            return Told(Verdict::Refused, "params",
                        std::string("this step sets ") + (unit.controller.Touch() ? "LED" : "touch") +
                            " controller parameters, but the unit is a" +
                            (unit.controller.Touch() ? " touch" : "n LED") + " controller",
                        events);
        return SaveParameters(unit.controller, block, events);
    }

    Result operator()(const RecordStep&) {
        UtilityUnit unit(all, current);
        const ParameterResult read = unit.Connect(events);
        if (!read.block) return read.result;
        RecordRequest request;
        request.operation = RecordOperation::Record;
        request.staff = run.staff;
        request.customer = run.job.customer;
        request.adapterAddress = all.network().firstAdapterAddress();
        return RunRecord(unit.controller, all.clock(), request, events).result;
    }

private:
    // The unit come back, when the caller gives no rule: the device in its own USB socket,
    // so a neighbour restarting at the same moment is not taken; without a known socket,
    // the one download-mode device that is new since the unit was asked.
    ComesBack OwnRule() const {
        // With a known socket, any download-mode device in that socket counts as the unit.
        if (!current.portPath.empty())
            return [port = current.portPath](const PresentDevice& device) { return device.portPath == port; };
        std::set<std::string> before;
        for (const PresentDevice& device : ListPresentDevices(all, run.settings))
            if (device.InDownloadMode()) before.insert(device.node);
        // Without a socket, a node that was already in download mode before asking never counts.
        return [before = std::move(before)](const PresentDevice& device) { return !before.contains(device.node); };
    }

    // Looks on the platform clock, up to the step's time-out, for the one download-mode
    // device that is the unit come back.
    Result WaitForDownloadMode(const EnterDownloadStep& step, const ComesBack& comesBack, Result asked) {
        platform::Clock& clock = all.clock();
        const auto deadline = clock.now() + std::chrono::duration_cast<std::chrono::milliseconds>(step.timeout);
        std::size_t candidates = 0;
        for (;;) {
            // A cancel is checked on each pass, before listing.
            if (run.cancel) return Ended(Verdict::Cancelled, "wait");
            std::vector<PresentDevice> back;
            for (const PresentDevice& device : ListPresentDevices(all, run.settings))
                if (device.InDownloadMode() && comesBack(device))
                    back.push_back(device);
            candidates = back.size();
            // Only exactly one candidate is taken. With two, for example two socketless units
            // restarting together, polling continues to the deadline and then fails rather than
            // guess.
            if (candidates == 1) {
                // current refers to RunUnitJob's copy, so later steps open the new node.
                current = back.front();
                return asked;
            }
            // The deadline is checked after a listing, so even a zero timeout gets one look.
            if (clock.now() >= deadline) break;
            clock.sleep(kDownloadModePoll);
        }
        const std::string waited = std::to_string(step.timeout.count()) + " s";
        return Told(Verdict::Failed, "wait",
                    candidates == 0 ? "the unit did not come back in download mode within " + waited
                                    : std::to_string(candidates) +
                                          " devices came up in download mode: which one is this unit is not clear",
                    events);
    }

    platform::Platform& all;
    PresentDevice& current;
    const UnitRun& run;
    UnitEvents& events;
};

}  // namespace

UnitOutcome RunUnitJob(platform::Platform& platform, const PresentDevice& unit, const UnitRun& run,
                       UnitEvents& events) {
    UnitOutcome outcome;
    PresentDevice current = unit;
    StepRunner runner(platform, current, run, events);
    for (std::size_t i = 0; i < run.job.steps.size(); ++i) {
        const JobStep& step = run.job.steps[i];
        // A cancel seen between steps is recorded against the step not yet started, with StepEnded
        // but no StepStarted.
        if (run.cancel) {
            outcome.steps.push_back({i, Ended(Verdict::Cancelled)});
            events.StepEnded(i, step, outcome.steps.back().result);
            break;
        }
        events.StepStarted(i, step);
        outcome.steps.push_back({i, std::visit(runner, step.what)});
        events.StepEnded(i, step, outcome.steps.back().result);
        if (!outcome.steps.back().result.Succeeded()) break;
    }
    // Both conditions are needed, because a cancel at the last step records as many outcomes as
    // there are steps.
    outcome.passed = outcome.steps.size() == run.job.steps.size() &&
                     std::all_of(outcome.steps.begin(), outcome.steps.end(),
                                 [](const StepOutcome& done) { return done.result.Succeeded(); });
    // After a download-mode restart, this node may differ from the one given.
    outcome.node = current.node;
    return outcome;
}

}  // namespace orv::engine::station
