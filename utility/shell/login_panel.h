// The login row: "Customer:" 1102, "Staff:" 1103, "PW:" 1104 and "Login In" 1105.
// Login hands the texts to the login of access/login.h, sets OperatorRole, runs
// Connect, shows the role's record controls and pictures, and the login's boxes.
#pragma once

#include <filesystem>
#include <functional>

#include "ui/dialog/dialog_view.h"
#include "access/credential_source.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"
#include "utility/shell/window_events.h"

namespace orv::utility {

class LoginPanel {
public:
    // source: where the credential table is, read at every login (SystemCredentialSource()
    // in the program). pullMembers pulls every control into its member; clearPassword
    // empties the PW edit without a member exchange; connect runs Connect; formatRecord
    // runs the record engine's Format for role 198.
    LoginPanel(ui::DialogView& view, DeviceState& state, DialogMembers& members, CredentialSource source,
               std::function<bool()> pullMembers, std::function<void()> clearPassword,
               std::function<void()> connect, std::function<void()> formatRecord);

    // "Login In" 1105, and Enter in the PW edit 1104: the table loaded for this login.
    void Login();
    // The login against a table the caller loaded with LoadTable (the command line
    // checks the role it grants first, on the same table).
    void Login(const CredentialTableLoad& table);
    CredentialTableLoad LoadTable() const;

private:
    ui::DialogView& view;
    WindowEvents events;  // the login's notices as boxes
    DeviceState& state;
    DialogMembers& members;
    CredentialSource source;
    std::function<bool()> pullMembers;
    std::function<void()> clearPassword;
    std::function<void()> connect;
    std::function<void()> formatRecord;
    bool tableProblemShown = false;  // an unusable table is reported once a run
};

}  // namespace orv::utility
