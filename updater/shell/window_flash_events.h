// How Flashwick's window answers an operation of the engine: notices become message
// boxes with the same text, caption and icon; progress and the transfer's moments
// become the progress bar and the enabling of the file and transfer controls.
#pragma once

#include "engine/flash/flash_events.h"
#include "updater/shell/updater_state.h"
#include "updater/shell/updater_view.h"

namespace orv::updater {

class WindowFlashEvents : public engine::flash::FlashEvents {
public:
    WindowFlashEvents(UpdaterView& view, UpdaterState& state) : view(view), state(state) {}

    void Tell(const engine::Notice& notice) override;
    void Progress(int done, int total) override;
    // The window asks nothing during Flashwick's operations.
    bool Ask(const std::string&, const std::string&) override { return false; }

    void FileForgotten() override;
    void SerialInUse() override;
    void DeviceMissing() override;
    void TransferRunning(bool running) override;
    void Busy(bool busy) override { state.busy = busy ? 1 : 0; }
    void ProgressRange(int total) override;
    void ProgressShown(bool shown) override;
    void KeepAnswering() override { view.KeepAnswering(); }

private:
    UpdaterView& view;
    UpdaterState& state;
};

}  // namespace orv::updater
