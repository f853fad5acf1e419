/*
 * Drives the main updater dialog by turning view events into calls on the watch, the flash
 * operations and the journal. OnInitDialog resets the shared UpdaterState, loads the USB settings,
 * runs the start-up device check and starts the watch timer; each later tick runs
 * DeviceWatch::Tick and then the permission notice. Operation buttons go through RunOperation,
 * which builds a FlashRequest, records device and firmware facts around the engine call and writes
 * a journal entry. Changes of the port combo switch between USB mode, which runs the watch timer,
 * and COM mode, where Exit, Esc and closing stop the serial link and flag a running transfer to
 * cancel.
 */
#include "updater/shell/updater_dialog.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "ui/dialog/data_exchange.h"
#include "protocol/device_catalog.h"
#include "protocol/load_rom.h"
#include "updater/shell/about_dialog.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/operation_facts.h"
#include "updater/shell/show_rom_message.h"
#include "updater/shell/window_flash_events.h"
#include "link/serial_ports.h"

namespace orv::updater {

namespace {

constexpr int kUsbItem = 0;
// The combo index of the download baud rate, selected at start-up.
const int kDownloadBaudItem = BaudItem(kDownloadBaud);
// Clears the low four bits, so a command that differs from AboutCommand only in those bits still
// matches.
constexpr int kSystemCommandMask = 0xFFF0;

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
    // Compares the last ending.size() characters without regard to letter case; "FW.ROM" ends with
    // ".rom". The cast to unsigned char keeps std::tolower defined for characters with the high
    // bit set.
    return name.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// A dropped firmware file: a name that fits the drop buffer and ends in ".rom" or
// ".orom", in any letter case.
bool AcceptableDrop(const std::string& name) {
    // A name whose length equals kDropNameBuffer or more is refused.
    return name.size() < kDropNameBuffer && (EndsWithNoCase(name, ".rom") || EndsWithNoCase(name, ".orom"));
}

// Whether the last device check took a device.
bool AnyTaken(const DeviceCensus& c) {
    // The same six counts that CensusKind checks.
    for (std::uint16_t count :
         {c.downloadCount, c.deviceCount, c.vesperDeckCount, c.deviceAltCount, c.capTouchCount, c.ledStripCount})
        if (count != 0) return true;
    return false;
}

}  // namespace

CUSB_DOZ_ARDlg::CUSB_DOZ_ARDlg(UpdaterView& view_, platform::Platform& platform_,
                               engine::flash::Operations& operations_, std::string settingsPath_,
                               journal::StationHooks station_)
    : view(view_),
      operations(operations_),
      settingsPath(std::move(settingsPath_)),
      link(platform_.hid(), LinkFlavor::Updater),
      finder(platform_.hid(), link),
      watch(view, finder, platform_.instances(), settings),
      instances(platform_.instances()),
      station(std::move(station_)),
      journal(station.journal, station.station, [&clock = platform_.clock()] { return clock.now(); }),
      permissionNotice(platform_.instances(), [this](const std::string& text) { TellPermissions(text); }) {
    // Notices from the journal are shown as warnings under the journal's own caption.
    journal.SetNotice([this](const std::string& text) { view.ShowWarning(text, journal::kJournalNoticeCaption); });
}

void CUSB_DOZ_ARDlg::TellPermissions(const std::string& notice) {
    // The doctor summary is optional; with none or an empty one, the notice is shown alone.
    const std::string summary = station.doctorSummary ? station.doctorSummary() : "";
    view.ShowInformation(summary.empty() ? notice : notice + "\r\n\r\n" + summary, kProgramName);
}

engine::flash::FlashRequest CUSB_DOZ_ARDlg::Request(bool transfer) {
    // Only transfers read the port combo again; the other operations keep the port name the dialog
    // already holds.
    if (transfer) state.portName = view.ControlText(id::Port);
    engine::flash::FlashRequest request;
    request.firmwarePath = state.romPath;
    request.firmwareChosen = state.romReady == 1;
    request.options = state.optionsChecked == 1;
    // The settings file is loaded again for every COM request, and a port with no configured path
    // gets an empty device path. The baud value passed here is the combo index, not a rate.
    if (!IsUsbMode(state.portName))
        request.serial = {state.portName,
                          SerialDevicePath(state.portName, IniFile::Load(settingsPath).file).value_or(""),
                          view.ComboSelection(id::Baudrate)};
    // Points at the dialog's own flag, so LeaveComTransfer and Close can request a cancel while
    // the operation runs.
    request.cancel = &cancelRequest;
    return request;
}

void CUSB_DOZ_ARDlg::RunOperation(const char* name, FirmwareOf firmware, Operation run) {
    const bool transfer = firmware != FirmwareOf::None;
    const engine::flash::FlashRequest request = Request(transfer);
    // The device as the last check saw it: a download may restart it as another.
    const journal::DeviceFacts facts =
        OperationDevice(request, instances, state.census, finder.GetActiveIdentity().vendorId);
    std::optional<journal::FirmwareFacts> file;
    // Erase records the firmware as it stood before the run; a download loads the image itself, so
    // its facts are read only afterwards, at the LoadedByRun step.
    if (firmware == FirmwareOf::LoadedBefore) file = FirmwareFactsOf(rom, request.firmwarePath);
    const auto started = journal.Now();
    WindowFlashEvents events(view, state);
    // Cleared before each run, and operationRunning brackets the call, so a cancel request can
    // only be set while an operation is in progress.
    cancelRequest = false;
    operationRunning = true;
    const engine::Result result = (operations.*run)(request, device, events);
    operationRunning = false;
    if (firmware == FirmwareOf::LoadedByRun) file = FirmwareFactsOf(rom, request.firmwarePath);
    // The entry is stamped with the time taken before the run, not the time it ended.
    journal.Record(journal::EntryOf(result, name, facts, std::move(file)), started);
}

void CUSB_DOZ_ARDlg::OnInitDialog() {
    // The dialog template accepts dropped files.
    view.AcceptDroppedFiles(true);
    view.PrepareWindow(kAboutItem);

    rom.image.fill(0xFF);
    operations.ClearTransferState();
    state.busy = 0;
    state.romReady = 0;
    // Clears the vendor the finder last took and keeps its product id.
    finder.SetActiveIdentity({0, finder.GetActiveIdentity().productId});

    // The help hot spot is read once, so later layout changes do not move it.
    helpHotSpot = view.ControlRect(id::HelpIcon);
    state.romPath = kRomPathPlaceholder;
    ShowRomPath();
    view.SetProgressPosition(id::Progress, 0);
    view.ShowControl(id::Progress, false);

    view.SetComboSelection(id::Port, kUsbItem);
    view.SetComboSelection(id::Baudrate, kDownloadBaudItem);
    // The port name is read back from the combo after item 0 is selected.
    state.portName = view.ControlText(id::Port);

    // A settings file that is there but cannot be taken is said once, here; the
    // program goes on with the defaults.
    const IniLoad settingsFile = IniFile::Load(settingsPath);
    // The settings must be loaded before StartupCheck, because the census and the device line
    // filter on them.
    settings = ReadUsbSettings(settingsFile.file);
    if (settingsFile.refusal) view.ShowWarning(*settingsFile.refusal, "Error");
    watch.StartupCheck(state);
    // The same check OnTimer runs after each tick, using the start-up census.
    permissionNotice.AfterSearches(AnyTaken(state.census), finder.TakePermissionDenied());

    state.optionsChecked = 0;
    view.SetChecked(id::Options, false);
    // Download and Erase need exactly one download device and a ready firmware.
    const bool ready = state.census.downloadCount == 1 && state.romReady == 1;
    view.EnableControl(id::Download, ready);
    view.EnableControl(id::Erase, ready);
    view.StartTimer(kWatchTimer, kWatchPeriod);
}

void CUSB_DOZ_ARDlg::OnClicked(int control) {
    switch (control) {
    case id::Browse:
        Browse();
        break;
    case id::Download:
        // The Download, Erase, Connect and Default buttons each pass a member pointer into
        // RunOperation; FirmwareOf::None also means the request keeps the current port name.
        RunOperation(journal::operation::Download, FirmwareOf::LoadedByRun,
                     &engine::flash::Operations::Download);
        break;
    case id::Erase:
        RunOperation(journal::operation::Erase, FirmwareOf::LoadedBefore, &engine::flash::Operations::Erase);
        break;
    case id::Connect:
        RunOperation(journal::operation::EnterDownload, FirmwareOf::None,
                     &engine::flash::Operations::EnterDownload);
        break;
    case id::Default:
        RunOperation(journal::operation::Default, FirmwareOf::None,
                     &engine::flash::Operations::RestoreDefaults);
        break;
    case id::Options:
        OnOptions();
        break;
    case id::Exit:
        OnExit();
        break;
    default:
        break;
    }
}

void CUSB_DOZ_ARDlg::OnSelectionChanged(int control) {
    if (control == id::Port) OnPortChange();
    if (control == id::Baudrate) OnBaudChange();
}

void CUSB_DOZ_ARDlg::OnTextChanged(int control) {
    if (control == id::PathLine) OnPathTyped();
}

bool CUSB_DOZ_ARDlg::OnKeyDown(ui::Key key) {
    // Esc is command 2; Enter has no command to run here (the path line takes it itself).
    if (key == ui::Key::Escape) Close();
    // Returns true for every key, Escape or not.
    return true;
}

void CUSB_DOZ_ARDlg::OnClose() {
    Close();
}

void CUSB_DOZ_ARDlg::OnTimer(int timerId) {
    watch.Tick(timerId, state);
    // Runs after every timer event, whatever its id.
    permissionNotice.AfterSearches(AnyTaken(state.census), finder.TakePermissionDenied());
}

void CUSB_DOZ_ARDlg::ShowRomPath() {
    view.SetControlText(id::PathLine, state.romPath);
}

void CUSB_DOZ_ARDlg::ForgetRomPath() {
    state.romPath = kRomPathPlaceholder;
    ShowRomPath();
    state.romReady = 0;
}

void CUSB_DOZ_ARDlg::LoadChosenFile() {
    // Any message from the loader is shown first; a failed load then forgets the path and clears
    // the ready flag.
    const LoadRomResult result = LoadRom(rom, state.romPath);
    if (result.message) ShowRomMessage(view, *result.message);
    if (result.Loaded())
        state.romReady = 1;
    else
        ForgetRomPath();
}

void CUSB_DOZ_ARDlg::Browse() {
    const auto chosen = view.ChooseFile({ui::FileChooser::Form::Open, kRomFilter, "", ""});
    // Cancelling the chooser also forgets any file loaded earlier.
    if (!chosen) {
        ForgetRomPath();
        return;
    }
    state.romPath = *chosen;
    ShowRomPath();
    LoadChosenFile();
}

void CUSB_DOZ_ARDlg::OnDropFiles(const std::vector<std::string>& names) {
    // Both refusals leave the current path and ready flag as they were.
    if (names.size() != 1) {
        view.ShowMessage("The file size is not correct!!!", ":(");
        return;
    }
    if (!AcceptableDrop(names.front())) {
        view.ShowMessage("Not found the download file!!!", ":(");
        return;
    }
    state.romPath = names.front();
    ShowRomPath();
    LoadChosenFile();
}

void CUSB_DOZ_ARDlg::OnPathTyped() {
    state.romPath = view.ControlText(id::PathLine);
    ShowRomPath();
    // A typed path is marked ready without being loaded.
    state.romReady = 1;
}

void CUSB_DOZ_ARDlg::OnOptions() {
    ui::DataExchange dx(view, true, kProgramName);
    bool checked = false;
    dx.Text(id::PathLine, state.romPath, std::numeric_limits<std::size_t>::max());
    dx.Check(id::Options, checked);
    // Only the checked flag read through the exchange is kept in the shared state.
    state.optionsChecked = checked ? 1 : 0;
}

void CUSB_DOZ_ARDlg::OnPortChange() {
    const bool wasUsb = IsUsbMode(state.portName);
    state.portName = view.ControlText(id::Port);
    const bool isUsb = IsUsbMode(state.portName);
    // Going from USB to COM enables Download and Erase and relabels Exit as "Cancel"; the watch
    // timer stops itself on its next tick.
    if (wasUsb && !isUsb) {
        view.EnableControl(id::Connect, false);
        view.EnableControl(id::Download, true);
        view.EnableControl(id::Erase, true);
        view.SetTitle(":) Uart device firmware downloading...");
        view.SetControlText(id::Exit, "Cancel");
        view.ShowControl(id::Progress, false);
    } else if (!wasUsb && !isUsb) {
        // Choosing another COM port stops the current link.
        LeaveComTransfer();
    } else if (!wasUsb && isUsb) {
        // Going back to USB stops the serial link and restarts the watch, which will set the
        // buttons again on its next tick. Staying in USB changes nothing.
        operations.StopSerialLink();
        view.StartTimer(kWatchTimer, kWatchPeriod);
        view.SetControlText(id::Exit, "Exit");
        view.EnableControl(id::Connect, true);
        view.EnableControl(id::Download, false);
        view.ShowControl(id::Progress, false);
    }
}

void CUSB_DOZ_ARDlg::OnBaudChange() {
    // A baud change matters only while a COM link is running.
    if (!IsUsbMode(state.portName) && operations.SerialLinkRunning()) LeaveComTransfer();
}

void CUSB_DOZ_ARDlg::LeaveComTransfer() {
    if (operationRunning) cancelRequest = true;  // the operator stopped a transfer waiting for a reply
    operations.StopSerialLink();
    view.ShowControl(id::Progress, false);
    view.EnableControl(id::Download, true);
    view.EnableControl(id::Erase, true);
}

void CUSB_DOZ_ARDlg::OnExit() {
    // In COM mode the Exit button acts as Cancel: it stops the transfer and leaves the dialog
    // open.
    if (IsUsbMode(state.portName))
        Close();
    else
        LeaveComTransfer();
}

void CUSB_DOZ_ARDlg::Close() {
    // In COM mode, a running transfer is flagged and the link stopped before the timer stops and
    // the dialog closes.
    if (!IsUsbMode(state.portName)) {
        if (operationRunning) cancelRequest = true;
        operations.StopSerialLink();
    }
    view.StopTimer(kWatchTimer);
    view.CloseDialog();
}

void CUSB_DOZ_ARDlg::OnSystemCommand(int command) {
    if ((command & kSystemCommandMask) == id::AboutCommand) ShowInstructions();
}

void CUSB_DOZ_ARDlg::OnMouseMove(Point at) {
    if (helpHotSpot.StrictlyContains(at)) view.SetHandCursor();
}

void CUSB_DOZ_ARDlg::OnLeftButtonDown(Point at) {
    if (helpHotSpot.StrictlyContains(at)) ShowInstructions();
}

void CUSB_DOZ_ARDlg::ShowInstructions() {
    // The instructions view exists only for this modal run.
    const auto instructions = view.CreateInstructionsView();
    CAboutDlg about(*instructions);
    instructions->RunModal(about);
}

}  // namespace orv::updater
