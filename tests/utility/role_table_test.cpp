// The role table against the window: what a role may run is what Orvane Utility offers
// after that role's login on a connected device; and the table's names and numbers.
#include <gtest/gtest.h>

#include <string>

#include "access/credential_table.h"
#include "access/roles.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

using access::Operation;

// A fresh window on one device, logged in as role (role 0: nobody logged in).
struct LoggedIn {
    // A simulated device is put on the bus before OnInitDialog so that init sees it. For
    // kNoOperator the window stops after init, so no login runs.
    LoggedIn(access::OperatorRole role, bool led) {
        if (led)
            platform.bus.add<sim::LedController>();
        else
            platform.bus.add<sim::TouchController>();
        dialog.OnInitDialog();
        if (role == access::kNoOperator) return;
        view.SetControlText(id::Staff, "staff");
        view.SetControlText(id::Password, "secret");
        // The credential load is built in memory with Loaded status and one entry matching the
        // typed staff name and password, so Login grants the given role without a credentials
        // file. The minimal hash cost keeps each login quick.
        CredentialTableLoad load;
        load.status = CredentialTableLoad::Status::Loaded;
        load.table = {{role, std::nullopt, "staff", HashPassword("secret", HashCost::Minimal)}};
        dialog.Login(load);
    }

    bool Offers(Operation operation) const {
        const auto shownAndEnabled = [&](int control) {
            return view.IsControlVisible(control) && view.IsControlEnabled(control);
        };
        switch (operation) {
        case Operation::RecordRead: return view.IsControlVisible(id::RecordLine1) && view.IsControlEnabled(id::RecordRead);
        case Operation::RecordWrite: return shownAndEnabled(id::RecordWrite);
        case Operation::RecordFormat: return shownAndEnabled(id::RecordFormat);
        case Operation::LogClear: return view.IsControlEnabled(id::LogClear);
        case Operation::LogDiagnose: return view.IsControlEnabled(id::LogDiagnose);
        case Operation::LedBench: return view.IsControlEnabled(id::Debug);
        case Operation::LedSet: return view.IsControlEnabled(id::Set) && view.IsControlEnabled(id::DriveMode);
        }
        return false;
    }

    // Members are built in declaration order, so platform and view exist before dialog takes
    // references to them.
    sim::InProcessPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog{view, platform};
};

// Pairs a device kind, true for an LED controller, with the operations the window can offer on it.
struct DeviceOperations {
    bool led;
    std::vector<Operation> operations;
};

// The record and the log on a touch controller, the bench on an LED controller.
const DeviceOperations kByDevice[] = {
    {false,
     {Operation::RecordRead, Operation::RecordWrite, Operation::RecordFormat, Operation::LogClear,
      Operation::LogDiagnose}},
    {true, {Operation::LedBench, Operation::LedSet}},
};

// Every role from Roles() is logged in on both device kinds and each offered operation is compared
// with access::May, so window and table must agree in both directions.
TEST(RoleTableTest, EveryRoleMayRunWhatTheWindowOffersAfterItsLogin) {
    for (const access::RoleInfo& info : access::Roles()) {
        for (const DeviceOperations& device : kByDevice) {
            const LoggedIn window(info.role, device.led);
            // For role 0 this also requires that init alone leaves the operator role at
            // kNoOperator.
            EXPECT_EQ(window.dialog.State().operatorRole, info.role);
            for (Operation operation : device.operations)
                EXPECT_EQ(window.Offers(operation), access::May(info.role, operation))
                    << "role " << int{info.role} << " operation " << static_cast<int>(operation);
        }
    }
}

TEST(RoleTableTest, NamesAndNumbers) {
    struct Case {
        int role;
        bool operatorRole;
        const char* name;
    };
    // Cases sit on both sides of each range edge (10 and 11, 187 and 188) and at 255. A number
    // that is not an operator role is named by its digits, except 0, whose name is empty.
    const Case cases[] = {
        {0, false, ""},          {1, true, "Super Administrator"}, {2, true, "Developer"},
        {3, true, "Operator"},   {4, true, "Operator"},            {5, true, "VIP Customer 5"},
        {10, true, "VIP Customer 10"}, {11, false, "11"},          {187, false, "187"},
        {188, true, "Author"},   {198, true, "Administrator"},     {255, false, "255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(access::IsOperatorRole(c.role), c.operatorRole) << c.role;
        EXPECT_EQ(access::RoleName(static_cast<access::OperatorRole>(c.role)), c.name) << c.role;
    }
    // IsOperatorRole takes an int, so values outside 0-255 are checked as well.
    EXPECT_FALSE(access::IsOperatorRole(-1));
    EXPECT_FALSE(access::IsOperatorRole(256 + 1));
    EXPECT_EQ(access::OperatorRoleNumbers(), "1-10, 188 or 198");
}

// Every listed role except kAdministrator must not format at login.
TEST(RoleTableTest, OnlyTheAdministratorFormatsAtLogin) {
    for (const access::RoleInfo& info : access::Roles())
        EXPECT_EQ(access::FormatsAtLogin(info.role), info.role == access::kAdministrator) << int{info.role};
}

}  // namespace
}  // namespace orv::utility
