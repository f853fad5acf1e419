// CompanionPanel: the programs Orvane Utility carries inside itself and starts
// (Flashwick on "Update" 1110, touchprobe on button 1037), the LED controller's burn-in
// frame on the same button, and the devices view behind the icon at the bottom right.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/instances.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "ui/dialog/dialog_view.h"
#include "engine/utility/frame_port.h"
#include "utility/shell/device_state.h"

namespace orv::utility {

// Both written into the current directory, not the utility's own folder.
inline constexpr const char* kFlashwickPath = ".//Flashwick.exe";
inline constexpr const char* kTouchprobePath = ".//touchprobe.exe";
inline constexpr std::chrono::milliseconds kBurnInDelay{16};
inline constexpr const char* kDevicesCaption = "Devices";

// What the panel needs beyond the dialog's platform: its own resources, files and
// process start.
struct CompanionServices {
    platform::ModuleResources& resources;
    platform::Files& files;
    platform::Processes& processes;
};

class CompanionPanel {
public:
    // caption: the program's name, for the file error box. connect runs Connect.
    CompanionPanel(ui::DialogView& view, FramePort& frames, const DeviceState& state, platform::Clock& clock,
                   platform::DeviceInstances& instances, CompanionServices services, std::string caption,
                   std::function<void()> connect);

    // Writes the resource of type "EXE" with this id to path and starts the file there.
    void WriteOutAndStart(int resourceId, const std::string& path);
    // "Update" 1110: writes out and starts Flashwick; the utility's own link stays open.
    void UpdateCompanion();
    // Button 1037: touchprobe for a touch controller or none, the burn-in frame for an
    // LED controller.
    void BurnOrDrawTest();
    // The dialog's left-button double-click: the devices view when the point lies
    // strictly inside the icon's hot spot. The window's default handling follows anyway.
    void OpenDevicesAndPrinters(ui::Point at);

    // iconHotSpot: icon control 1136's rectangle, noted at start-up.
    void SetIconHotSpot(ui::Rect rect) { iconHotSpot = rect; }
    ui::Rect IconHotSpot() const { return iconHotSpot; }

private:
    ui::DialogView& view;
    FramePort& frames;
    const DeviceState& state;
    platform::Clock& clock;
    platform::DeviceInstances& instances;
    CompanionServices services;
    std::string caption;
    std::function<void()> connect;
    ui::Rect iconHotSpot;
};

// The devices view's text: every present device's instance identifier, one a line.
std::string DevicesViewText(platform::DeviceInstances& instances);

}  // namespace orv::utility
