// The enabling and visibility tables of the main dialog, cell by cell: the control state
// by device and, for an LED controller, by role; the record and log controls by role
// for connected 0 and 1; and the login's visibility by role. A cell that leaves its
// control unchanged is checked from both states the control may be in before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "access/credential_source.h"
#include "access/credential_table.h"
#include "utility/shell/login_panel.h"
#include "utility/shell/role_controls.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

// A cell: '+' shown or enabled, '0' hidden or disabled, '-' left as it was.
bool Expected(char cell, bool before) { return cell == '-' ? before : cell == '+'; }

constexpr OperatorRole kRoles[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 188, 198};

// --- Record and log controls by role ---------------------------------------------

// Columns: Record 1108 and Format 1109 shown, Clear 1141 and Diagnose 1140 enabled,
// record lines 1039-1044 shown, pictures 1113 and 1114 shown.
struct RoleRow {
    OperatorRole role;
    const char* noDevice;
    const char* connected;
};

const RoleRow kRoleRows[] = {
    {0, "00+000-", "00+0000"},   {1, "++++++0", "++++++0"}, {2, "00+0+00", "00+0+00"},
    {3, "+0+0++-", "+0--++0"},   {4, "00+0++-", "00+0++0"},   {5, "00+0+0+", "00+0+0+"},
    {6, "00+0+00", "0000+00"},   {7, "00+0++0", "0000++0"},   {8, "0000+00", "0000+0+"},
    {9, "-------", "-------"},   {10, "-------", "-------"},  {188, "+++++00", "+++++00"},
    {198, "-------", "-------"},
};

struct Column {
    std::vector<int> controls;
    bool enabling;  // false: visibility
};

const Column kRoleColumns[] = {
    {{id::RecordWrite}, false}, {{id::RecordFormat}, false}, {{id::LogClear}, true}, {{id::LogDiagnose}, true},
    {{1039, 1040, 1041, 1042, 1043, 1044}, false}, {{id::RecordBitmap1}, false}, {{id::RecordBitmap2}, false},
};

bool StateOf(const ui::RecordingView& view, int control, bool enabling) {
    return enabling ? view.IsControlEnabled(control) : view.IsControlVisible(control);
}

void Preset(ui::RecordingView& view, const std::vector<int>& controls, bool state) {
    for (int control : controls) {
        view.EnableControl(control, state);
        view.ShowControl(control, state);
    }
}

TEST(RoleRecordControlsTest, EveryRoleSetsItsRowForBothConnectedStates) {
    for (const RoleRow& row : kRoleRows) {
        for (const std::uint8_t connected : {0, 1}) {
            const std::string cells = connected ? row.connected : row.noDevice;
            ASSERT_EQ(cells.size(), std::size(kRoleColumns)) << int{row.role};
            for (const bool before : {false, true}) {
                ui::RecordingView view;
                for (const Column& column : kRoleColumns) Preset(view, column.controls, before);
                ApplyRoleRecordControls(view, row.role, connected);
                for (std::size_t c = 0; c < cells.size(); ++c)
                    for (int control : kRoleColumns[c].controls)
                        EXPECT_EQ(StateOf(view, control, kRoleColumns[c].enabling), Expected(cells[c], before))
                            << "role " << int{row.role} << " connected " << int{connected} << " control " << control
                            << " before " << before;
            }
        }
    }
}

// --- Control state by device and role --------------------------------------------

enum class Device { None, Touch, Led };

constexpr int kBenchExceptDriveAndSet[] = {1002, 1022, 1099, 1094, 1095, 1096, 1097, 1023, 1024, 1028,
                                           1029, 1027, 1033, 1030, 1031, 1038, 1034, 1032, 1035, 1098};

// Columns: no device, touch controller, LED controller; 'r' for the LED controller
// means "by role", from the table below. Enabling only.
struct DeviceRow {
    std::vector<int> controls;
    const char* byDevice;
};

const std::vector<DeviceRow> kDeviceRows = {
    {{std::begin(kBenchExceptDriveAndSet), std::end(kBenchExceptDriveAndSet)}, "00b"},
    {{id::DriveMode, id::Set}, "00s"},
    {{id::Debug}, "-0b"},
    {{1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123, 1124}, "00+"},
    {{1128, 1132, 1129, 1133, 1134, 1001, 1131, 1130, 1125, 1126}, "0+0"},
    {{id::Save, id::Default}, "0++"},
    {{id::Connect, id::Exit, id::Update}, "+++"},
    {{id::RecordRead, id::RecordWrite, id::RecordFormat}, "0++"},
    {{id::Burning}, "+++"},
    {{id::LogClear, id::LogDiagnose}, "--c"},
    // Never touched by the control state.
    {{id::LogOn, id::TouchConnect, id::PowerSwitch, id::LogRecord, id::Customer, id::Staff, id::Password,
      id::LoginIn},
     "---"},
};

// LED controller by role: the bench but Drive Mode and SET with DEBUG ('b'), Drive Mode
// and SET ('s'), Clear and Diagnose ('c').
struct LedRoleRow {
    std::vector<OperatorRole> roles;
    char bench, driveAndSet, clearAndDiagnose;
};

const LedRoleRow kLedRoleRows[] = {
    {{0}, '0', '0', '0'},
    {{3, 5, 6, 7, 8, 198}, '0', '+', '0'},
    {{1, 2, 4, 9, 10, 188}, '+', '+', '-'},
};

char LedCell(char cell, OperatorRole role) {
    for (const LedRoleRow& row : kLedRoleRows)
        for (OperatorRole r : row.roles)
            if (r == role) return cell == 'b' ? row.bench : cell == 's' ? row.driveAndSet : row.clearAndDiagnose;
    ADD_FAILURE() << "role " << int{role} << " is in no row";
    return '?';
}

// What the record and log table leaves to the control state: its '-' cells.
char RoleTableCell(OperatorRole role, std::uint8_t connected, int control) {
    for (const RoleRow& row : kRoleRows) {
        if (row.role != role) continue;
        const std::string cells = connected ? row.connected : row.noDevice;
        for (std::size_t c = 0; c < cells.size(); ++c)
            for (int id : kRoleColumns[c].controls)
                if (id == control && kRoleColumns[c].enabling) return cells[c];
    }
    return '-';
}

struct DeviceCase {
    const char* name;
    Device device;
    std::size_t column;
    const char* title;
    const char* button1037;
};

class ControlStateTableTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(ControlStateTableTest, EveryRoleEnablesItsCells) {
    const DeviceCase& c = GetParam();
    for (OperatorRole role : kRoles) {
        for (const bool before : {false, true}) {
            sim::InProcessPlatform platform;
            ui::RecordingView view;
            CRID_Edezove_DezereDlg dialog(view, platform);
            DeviceState& state = dialog.MutableState();
            state.deviceKind = c.device == Device::Led ? kLedController : kTouchController;
            state.operatorRole = role;
            state.stripSelection = 2;
            state.boardSelection = 1;
            for (const DeviceRow& row : kDeviceRows) Preset(view, row.controls, before);

            const std::uint8_t connected = c.device == Device::None ? 0 : 1;
            dialog.ApplyControlState(connected);

            EXPECT_EQ(view.Title(), c.title);
            EXPECT_EQ(view.ComboSelection(id::StripId), 2);
            EXPECT_EQ(view.ComboSelection(id::BoardId), 1);
            EXPECT_EQ(view.ControlText(id::Burning), c.button1037);
            for (const DeviceRow& row : kDeviceRows) {
                for (int control : row.controls) {
                    char cell = row.byDevice[c.column];
                    if (c.device == Device::Led && (cell == 'b' || cell == 's' || cell == 'c'))
                        cell = LedCell(cell, role);
                    // The record and log table runs last and overrides where it sets a cell.
                    if (const char roleCell = RoleTableCell(role, connected, control); roleCell != '-') cell = roleCell;
                    EXPECT_EQ(view.IsControlEnabled(control), Expected(cell, before))
                        << "role " << int{role} << " control " << control << " before " << before;
                }
            }
            if (c.device == Device::Led) {
                for (int spin = 1120; spin <= 1124; ++spin) EXPECT_EQ(view.Get(spin).spinRange, std::make_pair(1, 100));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ControlStateTableTest,
    ::testing::Values(
        DeviceCase{"NoDevice", Device::None, 0, "Orvane Utility V220618 :(  No device detected", "Draw Test"},
        DeviceCase{"Touch", Device::Touch, 1, "Orvane Utility V220618 :)  Touch Controller connected", "Draw Test"},
        DeviceCase{"Led", Device::Led, 2, "Orvane Utility V220618 :)  LED Controller connected", "Bruning"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The login's visibility by role ------------------------------------------------

// Columns: Record 1108, Format 1109, pictures 1113 and 1114 shown.
struct LoginRow {
    OperatorRole role;
    const char* cells;
};

const LoginRow kLoginRows[] = {
    {1, "++" "+0"}, {188, "++" "00"}, {2, "00" "00"}, {3, "+0" "+0"}, {4, "00" "+0"},
    {5, "00" "-+"}, {6, "00" "-0"},   {8, "00" "-0"}, {9, "00" "-0"}, {7, "00" "+-"},
    {10, "00" "--"}, {198, "00" "-0"},
};

const int kLoginColumns[] = {id::RecordWrite, id::RecordFormat, id::RecordBitmap1, id::RecordBitmap2};

class LoginTableTest : public ::testing::Test {
protected:
    LoginTableTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-roles-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    ~LoginTableTest() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(LoginTableTest, EveryRoleSetsItsRowAndLocksTheLoginRow) {
    for (const LoginRow& row : kLoginRows) {
        // A configuration folder per role, the test's account standing for root.
        const std::filesystem::path config = folder / ("role" + std::to_string(row.role));
        std::filesystem::create_directory(config);
        std::filesystem::permissions(config, std::filesystem::perms(0755));
        std::ofstream(config / "credentials") << FormatCredentialTable(
            {{row.role, std::nullopt, "op", HashPassword("pw", HashCost::Minimal)}});
        std::filesystem::permissions(config / "credentials", std::filesystem::perms(0644));
        const CredentialSource source{config, {}, ::geteuid(), ::geteuid()};
        for (const bool before : {false, true}) {
            ui::RecordingView view;
            DeviceState state;
            DialogMembers members;
            members.staff = "op";
            members.password = "pw";
            const std::vector<int> presetControls = {id::RecordWrite, id::RecordFormat, id::RecordBitmap1,
                                                     id::RecordBitmap2, id::Customer};
            // The login's Connect has run when the table applies: the controls stand as
            // it left them.
            LoginPanel login(view, state, members, source, [] { return true; }, [] {},
                             [&] { Preset(view, presetControls, before); }, [] {});
            login.Login();

            ASSERT_EQ(state.operatorRole, row.role);
            for (std::size_t c = 0; c < std::size(kLoginColumns); ++c)
                EXPECT_EQ(view.IsControlVisible(kLoginColumns[c]), Expected(row.cells[c], before))
                    << "role " << int{row.role} << " control " << kLoginColumns[c] << " before " << before;
            for (int control : {id::Staff, id::Password, id::LoginIn})
                EXPECT_FALSE(view.IsControlEnabled(control)) << int{row.role};
            EXPECT_EQ(view.IsControlEnabled(id::Customer), before) << "the Customer edit is left as it was";
        }
    }
}

}  // namespace
}  // namespace orv::utility
