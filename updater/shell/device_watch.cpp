/*
 * Turns each tick of the watch timer into the dialog's title, its device information line and the
 * enabled state of its operation buttons. Tick checks the port mode, fills the line through
 * ShowDeviceLine, takes a census through the HID finder into the shared UpdaterState, classifies
 * it and hands the state to ApplyState. RowOf is the single table that ApplyState, OffersConnect
 * and OffersDefault all read. The lineBoxOpen flag makes ticks that arrive while a message box is
 * open return at once, and downloadFaceCounter keeps the title cycle going across ticks.
 */
#include "updater/shell/device_watch.h"

#include "updater/shell/control_ids.h"

namespace orv::updater {

namespace {

// Shared by the table row and by NextDownloadTitle, so the cycle's resting frame matches the plain
// title.
constexpr const char* kDownloadTitle = ":) The download device is connected...";

// One row per watch state: the title and four enable flags. Download and erase are false in every
// row, because only the download-device state enables those buttons, and Tick sets them from the
// dialog's state.
struct StateRow {
    const char* title;
    bool connect, download, erase, restore;
};

StateRow RowOf(WatchState state) {
    switch (state) {
    case WatchState::NoDevice:
        return {":( No device connected...", false, false, false, false};
    case WatchState::Device:
        return {":) The Device is connected...", true, false, false, true};
    case WatchState::VesperDeck:
        return {":) Vesper Deck is connected...", true, false, false, true};
    case WatchState::CapTouch:
        return {":) Cap-TouchScreen is connected...", true, false, false, false};
    case WatchState::LedStrip:
        return {":) LED Strip Controller is connected...", true, false, false, false};
    case WatchState::DownloadDevice:
        return {kDownloadTitle, false, false, false, false};
    // TooMany breaks out so that it ends at the same row as any value the switch does not list.
    case WatchState::TooMany:
        break;
    }
    return {":( Not support too many devices connected...", false, false, false, false};
}

}  // namespace

bool OffersConnect(WatchState state) {
    return RowOf(state).connect;
}

bool OffersDefault(WatchState state) {
    return RowOf(state).restore;
}

// Each test compares only a fixed-length prefix: 12 characters cover "USB\VID_" plus four hex
// digits, and 21 characters add "&PID_" plus four more.
bool WatchAccepts(std::string_view id, const UsbSettings& settings) {
    // Accepts vendor 1AAD for every product except the one whose 21-character prefix is excluded
    // here.
    if (PrefixEquals(id, 12, "USB\\VID_1AAD") && !PrefixEquals(id, 21, "USB\\VID_1AAD&PID_8888")) return true;
    for (const char* vendor : {"USB\\VID_31DB", "USB\\VID_8342", "USB\\VID_0596", "USB\\VID_2965", "USB\\VID_0EEF",
                               "USB\\VID_04E7", "USB\\VID_126C", "USB\\VID_0914", "USB\\VID_2B7F", "USB\\VID_23F6"})
        if (PrefixEquals(id, 12, vendor)) return true;
    // A 10-character prefix, so any vendor id whose first two hex digits are DF is accepted.
    if (PrefixEquals(id, 10, "USB\\VID_DF")) return true;
    if (PrefixEquals(id, 21, "USB\\VID_05AC&PID_F8FF") || PrefixEquals(id, 21, "USB\\VID_05AC&PID_F6FF")) return true;
    // A configured vendor of zero adds no configured device, and the id is refused here.
    if (settings.usbVid == 0) return false;
    // The configured vendor and product, turned into instance-id text, are compared on the same 21
    // characters as the fixed entries.
    return PrefixEquals(id, 21, InstanceIdText({settings.usbVid, settings.usbPid}, ""));
}

DeviceWatch::DeviceWatch(UpdaterView& view_, HidFinder& finder_, platform::DeviceInstances& instances_,
                         const UsbSettings& settings_)
    : view(view_), finder(finder_), instances(instances_), settings(settings_) {}

// The order matters: the box guard comes first, then any timer id in COM mode stops the watch
// timer and disables Connect, and only after that are ticks of other timers ignored.
void DeviceWatch::Tick(int timerId, UpdaterState& state) {
    if (lineBoxOpen) return;
    if (!IsUsbMode(state.portName)) {
        view.StopTimer(kWatchTimer);
        view.EnableControl(id::Connect, false);
        return;
    }
    if (timerId != kWatchTimer) return;

    ShowDeviceLine();
    // The census is kept in the shared state, so the dialog's permission check and its operations
    // see this tick's result.
    state.census = TakeCensus(finder, settings);
    const WatchState watchState = Classify(state.census);
    if (watchState != WatchState::DownloadDevice) {
        ApplyState(watchState, RowOf(watchState).title);
    } else {
        ApplyState(watchState, NextDownloadTitle());
        // In the download-device state, Download and Erase are enabled only while a firmware is
        // ready and no operation is busy.
        const bool free = state.romReady == 1 && state.busy == 0;
        view.EnableControl(id::Download, free);
        view.EnableControl(id::Erase, free);
    }
}

// Leaves out the device line, the face cycle and the COM-mode check; OnInitDialog sets Download
// and Erase itself afterwards.
void DeviceWatch::StartupCheck(UpdaterState& state) {
    state.census = TakeCensus(finder, settings);
    // The download-device state leaves Download and Erase to the start-up's own rule.
    const WatchState watchState = Classify(state.census);
    ApplyState(watchState, RowOf(watchState).title);
}

// The title is passed apart from the row, so the download-device state can show cycle frames while
// keeping its row's Connect and Default flags.
void DeviceWatch::ApplyState(WatchState watchState, const char* title) {
    const StateRow row = RowOf(watchState);
    view.SetTitle(title);
    view.EnableControl(id::Connect, row.connect);
    view.EnableControl(id::Default, row.restore);
    if (watchState == WatchState::DownloadDevice) return;
    view.EnableControl(id::Download, row.download);
    view.EnableControl(id::Erase, row.erase);
}

// Starting from zero, five ticks give the first alternate title, the second alternate title, and
// then kDownloadTitle three times; the fifth tick finds the counter at 4, resets it to 0 and
// starts the cycle again.
const char* DeviceWatch::NextDownloadTitle() {
    if (downloadFaceCounter > 3) {
        downloadFaceCounter = 0;
        return kDownloadTitle;
    }
    ++downloadFaceCounter;
    if (downloadFaceCounter == 1) return ":P The download device is connected...";
    if (downloadFaceCounter == 2) return ":b The download device is connected...";
    return kDownloadTitle;
}

void DeviceWatch::ShowDeviceLine() {
    const UsbSettings& configured = settings;
    // Only instance ids that WatchAccepts passes, checked against the current settings, end up in
    // scan.accepted.
    const auto scan = ScanInstances(instances, [&configured](std::string_view instanceId) {
        return WatchAccepts(instanceId, configured);
    });
    using Outcome = InstanceScanResult::Outcome;
    if (scan.outcome == Outcome::Done) {
        // An empty accepted text clears the line rather than leaving "Dev Info:" with nothing
        // after it.
        view.SetControlText(id::DeviceLine, scan.accepted.empty() ? "" : "Dev Info:" + scan.accepted + "\r\n");
        return;
    }
    // Held true while the box is open, so that watch ticks run from inside the box return at once
    // and no second box opens.
    lineBoxOpen = true;
    if (scan.outcome == Outcome::ListRefused) {
        view.ShowMessage("Failed Get System Device List!!!:(", kProgramName);
    } else {
        // Unlike a refused list, this failure also clears the line.
        view.ShowMessage("Failed Get Deivce String Descriptor!!!:(", kProgramName);
        view.SetControlText(id::DeviceLine, "");
    }
    lineBoxOpen = false;
}

}  // namespace orv::updater
