// CUSB_DOZ_ARDlg: Flashwick's main dialog logic. Owns the dialog state, the HID link,
// the firmware image and the device watch, and runs every handler; the four device
// operations are the engine's, called with the controls' request, their events shown
// in the window and their results journalled.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/flash/flash_operations.h"

#include "link/hid_finder.h"
#include "link/hid_link.h"
#include "journal/operation_journal.h"
#include "link/permission_notice.h"
#include "platform/platform.h"
#include "protocol/rom_image.h"
#include "updater/shell/device_watch.h"
#include "updater/shell/updater_state.h"
#include "updater/shell/updater_view.h"
#include "protocol/usb_settings.h"

namespace orv::updater {

inline constexpr const char* kAboutItem = "&About Flashwick";
inline constexpr const char* kRomFilter = "Valid ROM File|*.Rom;*.ORom||";
// A dropped name must fit the drop's zero-terminated buffer of 1,024 bytes.
inline constexpr std::size_t kDropNameBuffer = 1024;

class CUSB_DOZ_ARDlg : public UpdaterEvents {
public:
    // settingsPath: the settings file, relative to the current directory; station: the
    // journal each operation is written to and the doctor's summary.
    CUSB_DOZ_ARDlg(UpdaterView& view, platform::Platform& platform, engine::flash::Operations& operations,
                   std::string settingsPath = kSettingsFileName, journal::StationHooks station = {});

    // DialogEvents
    void OnInitDialog() override;
    void OnClicked(int id) override;
    void OnDoubleClicked(int) override {}
    void OnSelectionChanged(int id) override;
    void OnTextChanged(int id) override;
    void OnSpinDelta(int, int) override {}
    bool OnKeyDown(ui::Key key) override;
    void OnClose() override;
    // UpdaterEvents
    void OnTimer(int id) override;
    void OnDropFiles(const std::vector<std::string>& names) override;
    void OnSystemCommand(int id) override;
    void OnMouseMove(Point at) override;
    void OnLeftButtonDown(Point at) override;

    const UpdaterState& State() const { return state; }
    UpdaterState& MutableState() { return state; }
    const UsbSettings& Settings() const { return settings; }
    const HidFinder& Finder() const { return finder; }
    const DeviceWatch& Watch() const { return watch; }
    const RomImage& Rom() const { return rom; }
    Rect HelpHotSpot() const { return helpHotSpot; }

private:
    void Browse();
    void LoadChosenFile();
    void ShowRomPath();
    void ForgetRomPath();
    void OnPathTyped();
    void OnOptions();
    void OnPortChange();
    void OnBaudChange();
    void OnExit();
    void LeaveComTransfer();
    void Close();
    void ShowInstructions();
    // Which firmware an entry names: none; the file as loaded before the run (Erase
    // overwrites the image with its erase pattern); the file the run loaded (Download).
    enum class FirmwareOf { None, LoadedBefore, LoadedByRun };
    using Operation = engine::Result (engine::flash::Operations::*)(const engine::flash::FlashRequest&,
                                                                     engine::flash::FlashDevice&,
                                                                     engine::flash::FlashEvents&);
    // Runs one of the four operations and journals its result.
    void RunOperation(const char* name, FirmwareOf firmware, Operation run);
    // The request of the controls: the port (Download and Erase take it afresh), the
    // file and the Options box.
    engine::flash::FlashRequest Request(bool transfer);
    void TellPermissions(const std::string& notice);

    UpdaterView& view;
    engine::flash::Operations& operations;
    std::string settingsPath;
    HidLink link;
    HidFinder finder;
    RomImage rom;
    UpdaterState state;
    UsbSettings settings;
    engine::flash::FlashDevice device{link, finder, state.census, rom};
    // Set when the operator leaves COM mode or closes the window during a serial transfer.
    std::atomic<bool> cancelRequest = false;
    DeviceWatch watch;
    platform::DeviceInstances& instances;
    journal::StationHooks station;
    journal::OperationJournal journal;
    bool operationRunning = false;
    PermissionNotice permissionNotice;
    Rect helpHotSpot;
};

}  // namespace orv::updater
