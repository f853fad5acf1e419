// The Flashwick dialog on the in-process bus with a recording view and a fake of the
// four operations, for the shell's tests.
#pragma once

#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "updater/shell/control_ids.h"
#include "engine/flash/flash_operations.h"
#include "updater/shell/recording_updater_view.h"
#include "updater/shell/updater_dialog.h"

namespace orv::updater::test {

// Records which operation ran and keeps a serial running flag.
class FakeOperations : public engine::flash::Operations {
public:
    using Request = engine::flash::FlashRequest;
    using Device = engine::flash::FlashDevice;
    using Events = engine::flash::FlashEvents;

    // Appends only a marker and touches no other state, unlike the four result-returning
    // operations below.
    void ClearTransferState() override { calls.push_back("clear"); }
    // Each of the four device operations ignores its request, device and event sink, records its
    // name and reports success, so a test sees only which operation the dialog chose and in what
    // order.
    engine::Result Download(const Request&, Device&, Events&) override { return Ran("download"); }
    engine::Result Erase(const Request&, Device&, Events&) override { return Ran("erase"); }
    engine::Result EnterDownload(const Request&, Device&, Events&) override { return Ran("connect"); }
    engine::Result RestoreDefaults(const Request&, Device&, Events&) override { return Ran("default"); }
    // Stopping records the call and clears the flag, so a later SerialLinkRunning returns false
    // until a test sets the flag again.
    void StopSerialLink() override {
        calls.push_back("stop serial");
        serialRunning = false;
    }
    bool SerialLinkRunning() const override { return serialRunning; }

    // Public so a test can mark the serial link as running before exercising the dialog.
    bool serialRunning = false;
    // Names in call order, with duplicates kept.
    std::vector<std::string> calls;

private:
    // A default-constructed result with only the verdict set to Success.
    engine::Result Ran(const char* name) {
        calls.push_back(name);
        engine::Result result;
        result.verdict = engine::Verdict::Success;
        return result;
    }
};

// Index 0 is the USB entry and index n is COMn, so SelectPort(1) chooses COM1.
inline const std::vector<std::string> kPortItems = {"USB",   "COM1",  "COM2",  "COM3",  "COM4",  "COM5",
                                                    "COM6",  "COM7",  "COM8",  "COM9",  "COM10", "COM11",
                                                    "COM12", "COM13", "COM14", "COM15", "COM16"};
inline const std::vector<std::string> kBaudItems = {"1200",  "2400",  "4800",  "9600",
                                                    "19200", "38400", "57600", "115200"};

// The members are declared with platform, view and operations ahead of dialog, so they are
// constructed before the dialog is given references to them; reordering them would hand the dialog
// unconstructed objects.
class FlashwickFixture {
public:
    // settingsPath: a file that does not exist unless a test writes it.
    explicit FlashwickFixture(std::string settingsPath = "/nonexistent/rovaruzo.ini")
        : dialog(view, platform, operations, std::move(settingsPath)) {
        // The combo lists are filled after the dialog is constructed and before any test drives
        // it.
        view.SetComboItems(id::Port, kPortItems);
        view.SetComboItems(id::Baudrate, kBaudItems);
        // Gives the help icon a fixed rectangle in the recording view.
        view.rects[id::HelpIcon] = Rect{403, 63, 433, 96};
    }

    bool Enabled(int control) const { return view.IsControlEnabled(control); }
    // Changing the selection in the view alone does not reach the dialog, so the selection-changed
    // handler is called explicitly.
    void SelectPort(int item) {
        view.SetComboSelection(id::Port, item);
        dialog.OnSelectionChanged(id::Port);
    }
    // Fires timer 1 without advancing any clock.
    void Tick() { dialog.OnTimer(1); }

    sim::InProcessPlatform platform;
    RecordingUpdaterView view;
    FakeOperations operations;
    CUSB_DOZ_ARDlg dialog;
};

}  // namespace orv::updater::test
