#include "utility/shell/companions.h"

#include "platform/resources.h"

namespace orv::utility {

using platform::FileWrite;

CompanionPanel::CompanionPanel(ui::DialogView& view_, FramePort& frames_, const DeviceState& state_,
                               platform::Clock& clock_, platform::DeviceInstances& instances_,
                               CompanionServices services_, std::string caption_, std::function<void()> connect_)
    : view(view_),
      frames(frames_),
      state(state_),
      clock(clock_),
      instances(instances_),
      services(services_),
      caption(std::move(caption_)),
      connect(std::move(connect_)) {}

void CompanionPanel::WriteOutAndStart(int resourceId, const std::string& path) {
    const auto bytes = services.resources.find(platform::kProgramResourceType, resourceId);
    if (bytes.empty()) return;
    // A file that cannot be replaced (an earlier copy still running, a read-only
    // directory) is left as it is; whatever program file is there is started. Something
    // other than a program file there (a device node, a FIFO, a link) is told as a failure.
    const FileWrite written = services.files.writeProgram(path, bytes);
    if (written.outcome == FileWrite::Outcome::Failed || written.outcome == FileWrite::Outcome::Refused) {
        view.ShowWarning("An error occurred while writing to " + path + ".\n" + written.error, caption);
        return;
    }
    if (services.files.ownProgramExists(path)) services.processes.start(path);
}

void CompanionPanel::UpdateCompanion() {
    WriteOutAndStart(platform::kFlashwickResource, kFlashwickPath);
}

void CompanionPanel::BurnOrDrawTest() {
    connect();
    if (state.deviceKind == kTouchController) {
        WriteOutAndStart(platform::kTouchprobeResource, kTouchprobePath);
        return;
    }
    const auto exclusive = frames.Exclusive();  // a running chase waits
    clock.sleep(kBurnInDelay);
    // The burn-in frame: the address, then 0xFF throughout; no magic, code or checksum.
    frames.commandFrame.fill(0xFF);
    frames.commandFrame[0] = state.frameAddress;
    frames.SendFrame();
}

void CompanionPanel::OpenDevicesAndPrinters(ui::Point at) {
    if (!iconHotSpot.StrictlyContains(at)) return;
    // The desktop has no Devices and Printers view; a box listing the present devices
    // stands in for it, and closing it is the view returning.
    view.ShowMessage(DevicesViewText(instances), kDevicesCaption);
}

std::string DevicesViewText(platform::DeviceInstances& instances) {
    const auto entries = instances.list();
    if (!entries) return "The device list is not available.";
    std::string text;
    for (const auto& entry : *entries) {
        if (!entry.readable) continue;  // nothing to show for it
        text += entry.id;
        text += '\n';
    }
    return text.empty() ? "No devices are present." : text;
}

}  // namespace orv::utility
