/*
 * Runs the utility's main dialog. Window events arrive here and are sent to the panels:
 * parameters, LED bench, records, logs, login and companions. The panels share this dialog's
 * DeviceState, DialogMembers, HidLink and FramePort, all built in the constructor. Connect scans
 * the instance list, finds a controller, stores its kind and frame addresses in state, sets the
 * controls to match and reads the parameter block. Most button operations are wrapped so that
 * their result, start time and link bytes go into the operation journal. The exchanging flag keeps
 * text-change notices raised by UpdateData from starting a second exchange.
 */
#include "utility/shell/utility_dialog.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "engine/utility/connect.h"
#include "ui/dialog/data_exchange.h"
#include "protocol/command_frame.h"
#include "protocol/device_catalog.h"
#include "utility/shell/control_ids.h"
#include "access/credential_table.h"
#include "access/roles.h"
#include "journal/device_facts.h"
#include "utility/shell/role_controls.h"

namespace orv::utility {

namespace {

// ApplyControlState picks one of these three titles from what Connect found, and JournalledConnect
// copies view.Title() into the journal entry instead of telling the operator anything.
constexpr const char* kTitleNoDevice = "Orvane Utility V220618 :(  No device detected";
constexpr const char* kTitleLed = "Orvane Utility V220618 :)  LED Controller connected";
constexpr const char* kTitleTouch = "Orvane Utility V220618 :)  Touch Controller connected";


// LED bench controls other than Drive Mode 1100 and SET 1101.
constexpr int kBenchControls[] = {
    id::StripId, id::BoardId, id::PwmPercent, id::Delay, id::Red, id::Green, id::Blue,
    id::AllOff, id::AllOn, id::RedOn, id::GreenOn, id::BlueOn, id::SingleColour,
    id::MoveMinus10, id::MoveMinus1, id::Reset, id::MovePlus1, id::MovePlus10,
    id::ChasePattern, id::RandomColour,
};

// These controls are enabled only while a touch controller is connected. Changes to them are
// collected into the touch parameter block through OnSelectionChanged, OnTextChanged or the XSwap,
// YSwap and LogOn clicks.
constexpr int kTouchParameterControls[] = {
    id::UsbReportMode, id::UsbPoints, id::MouseRightHold, id::ComProtocol, id::ComBaudRate,
    id::Rotation, id::InProtocol, id::InBaudRate, id::XSwap, id::YSwap,
};

// Indexed by the PwmPercent combo item. For example, item 3, the startup selection, gives 100.
// ApplyStartupDefaults checks that the item is in 0..3 before reading the table.
constexpr std::uint8_t kPwmPercentByItem[] = {25, 50, 75, 100};

// The device line's acceptance list once an operator has logged in.
bool UtilityAccepts(std::string_view id) {
    // Each count is its literal's length, 12 or 21 characters, so only the leading part of the
    // instance id is compared. ShowDeviceInfoLine calls this only when an operator role is set.
    return PrefixEquals(id, 12, "USB\\VID_2965") || PrefixEquals(id, 21, "USB\\VID_1234&PID_5678") ||
           PrefixEquals(id, 21, "USB\\VID_8765&PID_4321") || PrefixEquals(id, 21, "USB\\VID_126C&PID_4352");
}

}  // namespace

// Initializers run in the header's declaration order. Because of that, link exists before finder
// and frames take it, and station is moved in before journal reads station.journal and
// station.station. The panels keep references to state and members, and their callbacks capture
// this to reach UpdateData, Connect and the login helpers.
CRID_Edezove_DezereDlg::CRID_Edezove_DezereDlg(ui::DialogView& view_, platform::Platform& platform_,
                                               CredentialSource credentials, journal::StationHooks station_)
    : view(view_),
      platform(platform_),
      link(platform_.hid(), LinkFlavor::Utility),
      finder(platform_.hid(), link),
      frames(link),
      parameters(view, link, frames, state, members, [this] { return UpdateData(true); }),
      bench(view, frames, state, members, platform_.clock(), [this](bool save) { return UpdateData(save); }),
      records(view, link, frames, state, members, platform_.clock(), [this] { return Connect(); }),
      logs(view, link, frames, state, members, platform_.files(), [this] { return Connect(); },
           [this] { return UpdateData(true); }),
      login(view, state, members, std::move(credentials), [this] { return UpdateData(true); },
            [this] { ClearPasswordEdit(); }, [this] { Connect(); },
            [this] { FormatAtLogin(); }),
      companions(view, frames, state, platform_.clock(), platform_.instances(),
                 {platform_.resources(), platform_.files(), platform_.processes()}, kProgramName,
                 [this] { Connect(); }),
      station(std::move(station_)),
      journal(station.journal, station.station, [&clock = platform_.clock()] { return clock.now(); }),
      permissionNotice(platform_.instances(), [this](const std::string& text) { TellPermissions(text); }) {
    // Each journal notice is shown as a warning box under the journal's own caption.
    journal.SetNotice([this](const std::string& text) { view.ShowWarning(text, journal::kJournalNoticeCaption); });
}

// The doctor's summary is added after a blank line only when the hook is set and returns non-empty
// text. The notice is shown at once and also kept in permissionTold, so Connect can return it
// inside its NoDevice result.
void CRID_Edezove_DezereDlg::TellPermissions(const std::string& notice) {
    const std::string summary = station.doctorSummary ? station.doctorSummary() : "";
    const engine::Notice told{summary.empty() ? notice : notice + "\r\n\r\n" + summary, kProgramName,
                              engine::Notice::Face::Plain};
    view.ShowMessage(told.text, told.caption);
    permissionTold.push_back(told);
}

// Returns empty facts while the link is not connected. Otherwise it looks up the instance by the
// kind in state and the vendor and product ids Connect stored in connected.
journal::DeviceFacts CRID_Edezove_DezereDlg::ConnectedDevice() {
    if (!link.IsConnected()) return {};
    return journal::FindDevice(platform.instances(), engine::CatalogKind(state.deviceKind), connected.vendorId,
                               connected.productId);
}

// Only this Connect's traffic is counted: the tally is read before and after. For example, 1000
// bytes before and 1064 after give 64.
void CRID_Edezove_DezereDlg::JournalledConnect() {
    const auto started = journal.Now();
    const std::uint64_t before = link.Tally().bytesMoved;
    engine::Result result = Connect();
    result.bytesMoved = link.Tally().bytesMoved - before;
    // Nothing told: the title says what was found.
    journal.Record(journal::EntryOf(result, journal::operation::Connect, ConnectedDevice(), std::nullopt, view.Title()),
                   started);
}

// The credential table is loaded again on every press, so a changed table takes effect at the next
// login.
void CRID_Edezove_DezereDlg::Login() { Login(login.LoadTable()); }

// The operator is set before the format runs, so the format's entry already names the one logging
// in. Login(table) sets it again once login.Login returns.
void CRID_Edezove_DezereDlg::FormatAtLogin() {
    // The entry names the operator whose login formats.
    journal.SetOperator(members.staff, access::RoleName(state.operatorRole));
    const auto started = journal.Now();
    // RunRecordEngine's outcome is not returned directly; it is read back through LastOutcome for
    // the entry.
    records.RunRecordEngine(RecordOperation::Format);
    Record(journal::operation::RecordFormat, records.LastOutcome(), started);
}

// The byte count spans the whole run. Any Connect the operation makes on the way is counted, as
// the header says.
void CRID_Edezove_DezereDlg::Journalled(const char* operation, const std::function<engine::Result()>& run) {
    const auto started = journal.Now();
    const std::uint64_t before = link.Tally().bytesMoved;
    engine::Result result = run();
    result.bytesMoved = link.Tally().bytesMoved - before;  // the button's Connect is part of it
    Record(operation, result, started);
}

// A role of 0 after login.Login means no one is logged in. The journal's operator is then cleared
// instead of keeping an earlier operator's name.
void CRID_Edezove_DezereDlg::Login(const CredentialTableLoad& table) {
    login.Login(table);
    if (state.operatorRole == 0)
        journal.SetOperator("", "");
    else
        journal.SetOperator(members.staff, access::RoleName(state.operatorRole));
}

// The order matters. Members go into the controls first, then the defaults are applied and Debug
// is checked. Pulling everything back then makes members.debug and the others match the controls
// before the first journalled Connect.
void CRID_Edezove_DezereDlg::OnInitDialog() {
    UpdateData(false);
    view.PrepareWindow(kAboutItem);
    companions.SetIconHotSpot(view.ControlRect(id::Icon));
    ApplyStartupDefaults();
    view.SetChecked(id::Debug, true);
    UpdateData(true);
    JournalledConnect();
}

// std::exchange saves the earlier flag and restores it afterwards. A nested call therefore leaves
// exchanging set until the outermost exchange returns.
bool CRID_Edezove_DezereDlg::UpdateData(bool save) {
    const bool before = std::exchange(exchanging, true);
    const bool exchanged = ExchangeMembers(save);
    exchanging = before;
    return exchanged;
}

void CRID_Edezove_DezereDlg::ClearPasswordEdit() {
    // The member is already wiped; the edit's notice must not start an exchange with
    // its prompts a second time within the login.
    const bool before = std::exchange(exchanging, true);
    view.SetControlText(id::Password, "");
    exchanging = before;
}

// The && chain stops at the first control the exchange refuses, and the later members keep their
// old values. The ranges are kept here: delay 1..60000, and texts limited to 128, 64, 64 and 1024
// characters.
bool CRID_Edezove_DezereDlg::ExchangeMembers(bool save) {
    ui::DataExchange dx(view, save, kProgramName);
    DialogMembers& m = members;
    return dx.Unsigned(id::Delay, m.delay, 1, 60000) && dx.Byte(id::Red, m.red) &&
           dx.Byte(id::Green, m.green) && dx.Byte(id::Blue, m.blue) &&
           dx.Text(id::Customer, m.customer, 128) && dx.Text(id::Staff, m.staff, 64) &&
           dx.Text(id::Password, m.password, 64) && dx.Byte(id::LeftTop, m.zoneBrightness[0]) &&
           dx.Byte(id::RightTop, m.zoneBrightness[1]) && dx.Byte(id::LeftBottom, m.zoneBrightness[2]) &&
           dx.Byte(id::RightBottom, m.zoneBrightness[3]) &&
           dx.Byte(id::MiddleBottom, m.zoneBrightness[4]) && dx.Check(id::Debug, m.debug) &&
           dx.Check(id::XSwap, m.xSwap) && dx.Check(id::YSwap, m.ySwap) &&
           dx.Byte(id::MouseRightHold, m.mouseRightHold) && dx.Byte(id::UsbPoints, m.usbPoints) &&
           dx.Check(id::LogOn, m.logOn) && dx.Text(id::LogPath, m.logPath, 1024);
}

// Drops any open link, buffers and frames, and resets state to a touch controller with no operator
// role and no chase running. The combos are set and then read back, so state matches what the view
// actually holds.
void CRID_Edezove_DezereDlg::ApplyStartupDefaults() {
    link.SetConnected(0);
    link.CloseAll();
    link.ClearBuffers();
    frames.Clear();
    logs.logBuffer.fill(0);

    state.deviceKind = kTouchController;
    state.operatorRole = 0;
    state.singleColourStep = 0;
    state.boardSelection = 0;
    state.stripSelection = 0;
    state.chaseRunning = 0;

    view.SetComboSelection(id::BoardId, 0);
    view.SetComboSelection(id::StripId, 0);
    view.SetComboSelection(id::DriveMode, 0);
    view.SetComboSelection(id::PwmPercent, 3);

    // The chase delay and colour come from the members as they stand now, before OnInitDialog's
    // second UpdateData.
    state.chaseDelay = members.delay;
    state.currentColour = {members.red, members.green, members.blue};

    const int pwmItem = view.ComboSelection(id::PwmPercent);
    if (pwmItem >= 0 && pwmItem < 4) state.pwmPercent = kPwmPercentByItem[pwmItem];
    state.driveMode = static_cast<std::uint8_t>(view.ComboSelection(id::DriveMode));

    // adapterAddressValid records whether the network gave an address, so later readers need not
    // test adapterAddress itself.
    if (const auto address = platform.network().firstAdapterAddress()) {
        state.adapterAddress = *address;
        state.adapterAddressValid = 1;
    } else {
        state.adapterAddressValid = 0;
    }
}

// The role is captured by value. With role 0 every instance is rejected and the line lists none.
void CRID_Edezove_DezereDlg::ShowDeviceInfoLine() {
    const OperatorRole role = state.operatorRole;
    const auto scan = ScanInstances(platform.instances(), [role](std::string_view instanceId) {
        return role != 0 && UtilityAccepts(instanceId);
    });
    using Outcome = InstanceScanResult::Outcome;
    // A refused list returns before the device line is set, leaving its earlier text. A failed
    // string read still shows whatever was accepted.
    if (scan.outcome == Outcome::ListRefused) {
        view.ShowMessage("Failed Get System Device List!!!:(", kProgramName);
        return;
    }
    if (scan.outcome == Outcome::ReadFailed)
        view.ShowMessage("Failed Get Deivce String Descriptor!!!:(", kProgramName);
    view.SetControlText(id::DeviceLine, DeviceInfoText(scan.accepted));
}

engine::Result CRID_Edezove_DezereDlg::Connect() {
    // The lock is held to the end of Connect, including the parameter read. A running chase cannot
    // send frames while the link is searched and replaced.
    const auto exclusive = frames.Exclusive();  // a running chase waits; the link may be replaced
    ShowDeviceInfoLine();
    const engine::FoundController found = engine::FindUtilityController(finder);
    // The list is cleared before AfterSearches, because that call may refill it through
    // TellPermissions.
    permissionTold.clear();
    permissionNotice.AfterSearches(found.taken, found.permissionDenied);
    if (!found.taken) {
        ApplyControlState(0);
        return {engine::Verdict::NoDevice, "search", std::move(permissionTold), 0, 0};
    }
    // Identity, kind and addresses are stored before ApplyControlState and the read.
    // ParameterPanel::Connected builds its Controller from these fields of state.
    connected = found.identity;
    state.deviceKind = found.kind;
    state.frameAddress = found.frameAddress;
    state.replyAddress = found.replyAddress;
    ApplyControlState(1);
    return parameters.ReadParameterBlock();
}

// led and touch are both false when not connected, so every kind-specific control is disabled
// then. The full bench needs the LedBench permission; Drive Mode and SET need only LedSet.
void CRID_Edezove_DezereDlg::ApplyControlState(std::uint8_t connected) {
    const bool led = connected && state.deviceKind == kLedController;
    const bool touch = connected && state.deviceKind == kTouchController;

    view.SetTitle(!connected ? kTitleNoDevice : led ? kTitleLed : kTitleTouch);
    view.SetComboSelection(id::StripId, state.stripSelection);
    view.SetComboSelection(id::BoardId, state.boardSelection);

    const OperatorRole role = state.operatorRole;
    const bool fullBench = led && access::May(role, access::Operation::LedBench);
    const bool driveAndSet = led && access::May(role, access::Operation::LedSet);
    for (int control : kBenchControls) view.EnableControl(control, fullBench);
    view.EnableControl(id::DriveMode, driveAndSet);
    view.EnableControl(id::Set, driveAndSet);
    // Debug is disabled for a touch controller. For an LED controller it follows fullBench. With
    // no device it is left as it was.
    if (touch) view.EnableControl(id::Debug, false);
    if (led) {
        view.EnableControl(id::Debug, fullBench);
        if (!fullBench) {
            view.EnableControl(id::LogClear, false);
            view.EnableControl(id::LogDiagnose, false);
        }
    }

    // These loops assume the zone edit ids and the spin ids are each contiguous. The spin range
    // 1..100 matches StepBrightness's clamp.
    for (int control = id::LeftTop; control <= id::MiddleBottom; ++control) view.EnableControl(control, led);
    for (int spin = id::LeftTopSpin; spin <= id::MiddleBottomSpin; ++spin) {
        view.EnableControl(spin, led);
        if (led) view.SetSpinRange(spin, 1, 100);
    }
    for (int control : kTouchParameterControls) view.EnableControl(control, touch);

    for (int control : {id::Save, id::Default, id::RecordRead, id::RecordWrite, id::RecordFormat})
        view.EnableControl(control, connected != 0);
    for (int control : {id::Connect, id::Exit, id::Update, id::Burning}) view.EnableControl(control, true);
    view.SetControlText(id::Burning, led ? "Bruning" : "Draw Test");

    // This runs last, so whatever it sets on the record controls replaces the connected-only
    // enabling above.
    ApplyRoleRecordControls(view, role, connected);
}

void CRID_Edezove_DezereDlg::OnExit() {
    // The chase is stopped before the link is closed and the dialog ends.
    bench.StopChase();
    link.CloseAll();
    view.CloseDialog();
}

// Connect, the record buttons, log capture and clear, and SET go through the journal. Update,
// Burning, diagnose and the bench tests are not journalled. PowerSwitch is handled by the Switch
// path in OnParameterButton.
void CRID_Edezove_DezereDlg::OnClicked(int control) {
    switch (control) {
    case id::Connect:
    case id::TouchConnect:
        JournalledConnect();
        break;
    case id::Exit:
        OnExit();
        break;
    case id::Update:
        companions.UpdateCompanion();
        break;
    case id::Burning:
        companions.BurnOrDrawTest();
        break;
    case id::LoginIn:
        Login();
        break;
    case id::RecordRead:
        Journalled(journal::operation::RecordRead, [this] { return records.OnRead(); });
        break;
    case id::RecordWrite:
        Journalled(journal::operation::RecordWrite, [this] { return records.OnRecord(); });
        break;
    case id::RecordFormat:
        Journalled(journal::operation::RecordFormat, [this] { return records.OnFormat(); });
        break;
    case id::LogRecord:
        Journalled(journal::operation::LogCapture, [this] { return logs.CaptureDeviceLog(); });
        break;
    case id::LogClear:
        Journalled(journal::operation::LogClear, [this] { return logs.ClearDeviceLog(); });
        break;
    case id::LogDiagnose:
        logs.DiagnoseLog();
        break;
    case id::Save:
    case id::Default:
    case id::PowerSwitch:
        OnParameterButton(control);
        break;
    case id::MoveMinus10:
    case id::MoveMinus1:
    case id::MovePlus1:
    case id::MovePlus10:
        bench.OnMove(control);
        break;
    case id::Reset:
        bench.OnReset();
        break;
    case id::ChasePattern:
        bench.OnChasePattern();
        break;
    case id::RandomColour:
        bench.OnRandomColour();
        break;
    case id::AllOff:
    case id::AllOn:
    case id::RedOn:
    case id::GreenOn:
    case id::BlueOn:
    case id::SingleColour:
        bench.OnBasicTest(control);
        break;
    case id::Debug:
        bench.OnDebugClicked();
        break;
    case id::Set:
        Journalled(journal::operation::LedSet, [this] { return bench.OnSet(); });
        break;
    case id::XSwap:
    case id::YSwap:
    // These checkboxes collect the whole parameter block again, which pulls every member first.
    case id::LogOn:
        parameters.CollectParameterBlock();
        break;
    default:
        break;  // the other panels' buttons arrive with their own handlers
    }
}

void CRID_Edezove_DezereDlg::OnDoubleClicked(int) {}

void CRID_Edezove_DezereDlg::OnDialogDoubleClick(ui::Point at) { companions.OpenDevicesAndPrinters(at); }

// The strip, board, PWM and drive-mode combos go to the bench. The touch combos are collected into
// the parameter block.
void CRID_Edezove_DezereDlg::OnSelectionChanged(int control) {
    switch (control) {
    case id::BoardId:
    case id::StripId:
    case id::PwmPercent:
    case id::DriveMode:
        bench.OnStripSettingChanged(control);
        break;
    case id::UsbReportMode:
    case id::ComProtocol:
    case id::ComBaudRate:
    case id::Rotation:
    case id::InProtocol:
    case id::InBaudRate:
        parameters.CollectParameterBlock();
        break;
    default:
        break;
    }
}

void CRID_Edezove_DezereDlg::OnTextChanged(int control) {
    // The texts an exchange puts into the edits are the members themselves; handling
    // them would start an exchange inside the running one, with its prompts again.
    if (exchanging) return;
    switch (control) {
    case id::Customer:
    case id::Staff:
    case id::Password:
        // Pulling every member also runs the other members' prompts. A refused field stops the
        // exchange, but the handler returns nothing either way.
        UpdateData(true);  // the login texts stay current for the login and the record
        break;
    case id::Delay:
    case id::Red:
    case id::Green:
    case id::Blue:
        // The edit's update notice comes just before its change notice.
        bench.OnEditUpdate(control);
        bench.OnEditChanged(control);
        break;
    case id::UsbPoints:
    // ParameterPanel ignores these notices while it is filling the edits itself.
    case id::MouseRightHold:
        parameters.OnEditChanged();
        break;
    default:
        break;  // the other edits have no change handler
    }
}

void CRID_Edezove_DezereDlg::OnSpinDelta(int spin, int delta) {
    // Spins outside the brightness range are ignored here.
    if (spin >= id::LeftTopSpin && spin <= id::MiddleBottomSpin) parameters.StepBrightness(spin, delta);
}

void CRID_Edezove_DezereDlg::OnParameterButton(int control) {
    const auto started = journal.Now();
    // The lock covers the engine call and the journal entry, which is recorded before the lock is
    // released.
    const auto exclusive = frames.Exclusive();  // a running chase waits for the exchange
    if (control == id::Save)
        Record(journal::operation::ParameterSave, parameters.SaveParameterBlock(), started);
    else if (control == id::Default)
        Record(journal::operation::ParameterDefault, parameters.RestoreDefaultParameters(), started);
    else
        Record(journal::operation::ParameterSwitch, parameters.SwitchTouchController(), started);
}

void CRID_Edezove_DezereDlg::Record(const char* operation, const engine::Result& result,
                                    std::chrono::milliseconds started) {
    // Device facts are read when the entry is made, so they follow the link's state after the
    // operation.
    journal.Record(journal::EntryOf(result, operation, ConnectedDevice()), started);
}

bool CRID_Edezove_DezereDlg::OnKeyDown(ui::Key key) {
    // Neither Enter nor Esc may close the dialog; Enter in the PW edit logs in.
    if (key == ui::Key::Enter && view.FocusedControl() == id::Password) Login();
    // Returning true consumes every key, including Enter in other controls and Esc, so neither
    // closes the dialog.
    return true;
}

void CRID_Edezove_DezereDlg::OnClose() {
    // The close box ends the dialog without Exit's steps; the program's end releases
    // the link.
}

}  // namespace orv::utility
