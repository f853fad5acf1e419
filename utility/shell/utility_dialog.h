// CRID_Edezove_DezereDlg: Orvane Utility's main dialog logic. Owns the program's
// state and runs every handler; talks to the window only through DialogView and to
// the outside only through the platform.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/hid_finder.h"
#include "link/hid_link.h"
#include "journal/operation_journal.h"
#include "link/permission_notice.h"
#include "platform/platform.h"
#include "ui/dialog/dialog_events.h"
#include "ui/dialog/dialog_view.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"
#include "engine/utility/frame_port.h"
#include "utility/ledbench/led_bench.h"
#include "utility/record/log_panel.h"
#include "utility/record/record_engine.h"
#include "utility/shell/companions.h"
#include "utility/shell/login_panel.h"
#include "utility/touch/parameter_panel.h"

namespace orv::utility {

inline constexpr const char* kProgramName = "Orvane Utility";
inline constexpr const char* kDialogCaption = "Orvane Production Tool";
inline constexpr const char* kAboutItem = "&About Orvane Utility......";

class CRID_Edezove_DezereDlg : public ui::DialogEvents {
public:
    // credentials: where the login finds its table (tests give folders of their own);
    // station: the journal each operation is written to and the doctor's summary.
    CRID_Edezove_DezereDlg(ui::DialogView& view, platform::Platform& platform,
                           CredentialSource credentials = SystemCredentialSource(),
                           journal::StationHooks station = {});

    // DialogEvents
    void OnInitDialog() override;
    void OnClicked(int id) override;
    void OnDoubleClicked(int id) override;
    void OnDialogDoubleClick(ui::Point at) override;
    void OnSelectionChanged(int id) override;
    void OnTextChanged(int id) override;
    void OnSpinDelta(int id, int delta) override;
    bool OnKeyDown(ui::Key key) override;
    void OnClose() override;

    // The controller found and its parameter block read: the read's result, or no device.
    engine::Result Connect();
    void ApplyControlState(std::uint8_t connected);
    void ApplyStartupDefaults();
    // Moves every member into its control (false) or pulls and validates every
    // control into its member (true); false when a control was refused.
    bool UpdateData(bool saveAndValidate);

    const DeviceState& State() const { return state; }
    DeviceState& MutableState() { return state; }
    const DialogMembers& Members() const { return members; }
    HidLink& Link() { return link; }
    ParameterPanel& Parameters() { return parameters; }
    LedBench& Bench() { return bench; }
    RecordEngine& Records() { return records; }
    LogPanel& Logs() { return logs; }
    LoginPanel& LoginRow() { return login; }
    // "Login In" against a table loaded with LoginRow().LoadTable().
    void Login(const CredentialTableLoad& table);

private:
    bool ExchangeMembers(bool saveAndValidate);
    void ClearPasswordEdit();  // the PW edit emptied after a login, outside any exchange
    void OnExit();
    // Save, Default and Switch, under the frame lock the chase worker shares.
    void OnParameterButton(int control);
    void ShowDeviceInfoLine();
    // Journals an engine operation's entry from its result.
    void Record(const char* operation, const engine::Result& result, std::chrono::milliseconds started);
    // The record format the Administrator's login runs, journalled.
    void FormatAtLogin();
    // A button's operation, journalled from its result; the bytes of the button's
    // Connect count as the operation's.
    void Journalled(const char* operation, const std::function<engine::Result()>& run);
    void JournalledConnect();
    void Login();
    journal::DeviceFacts ConnectedDevice();
    void TellPermissions(const std::string& notice);

    ui::DialogView& view;
    platform::Platform& platform;
    HidLink link;
    HidFinder finder;
    FramePort frames;
    DeviceState state;
    DialogMembers members;
    ParameterPanel parameters;
    LedBench bench;
    RecordEngine records;
    LogPanel logs;
    LoginPanel login;
    CompanionPanel companions;
    journal::StationHooks station;
    journal::OperationJournal journal;
    ActiveIdentity connected;  // the identity Connect took
    PermissionNotice permissionNotice;
    std::vector<engine::Notice> permissionTold;  // what the last Connect's search told
    bool exchanging = false;  // UpdateData is moving members and controls
};

}  // namespace orv::utility
