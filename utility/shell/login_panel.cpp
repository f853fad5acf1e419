/*
 * Checks the login row's texts against a credential table and sets the operator role and the
 * record controls that role gets. Login pulls the control texts into members, clears the role,
 * then asks access::LogIn; right after the check the password is wiped, the role stored, the PW
 * edit emptied and connect run, whether access was granted or not. Only a granted login disables
 * the login controls, applies the role's row from kLoginRows and, for roles that format at login,
 * runs formatRecord before the outcome box. tableProblemShown is set by the first table problem
 * and handed to LogIn on later logins.
 */
#include "utility/shell/login_panel.h"

#include <initializer_list>

#include "ui/dialog/wipe_text.h"
#include "utility/shell/control_ids.h"
#include "access/login.h"
#include "access/roles.h"

namespace orv::utility {

namespace {

// Keep leaves a control as it is; On shows it and Off hides it.
enum Set : std::uint8_t { Keep, On, Off };

// Record 1108, Format 1109, logo pictures 1113 and 1114 after a successful login.
struct LoginRow {
    std::initializer_list<OperatorRole> roles;
    Set record, format, bitmap1, bitmap2;
};

// Each role appears in one row only, so FindRow's first match is the only match; roles 6, 8 and 9
// share one. Example: role 3 shows Record and bitmap 1 and hides Format and bitmap 2. Role 0 is in
// no row and changes none of these controls.
const LoginRow kLoginRows[] = {
    {{1}, On, On, On, Off},       {{188}, On, On, Off, Off},     {{2}, Off, Off, Off, Off},
    {{3}, On, Off, On, Off},      {{4}, Off, Off, On, Off},      {{5}, Off, Off, Keep, On},
    {{6, 8, 9}, Off, Off, Keep, Off}, {{7}, Off, Off, On, Keep}, {{10}, Off, Off, Keep, Keep},
    {{198}, Off, Off, Keep, Off},
};

const LoginRow* FindRow(OperatorRole role) {
    for (const LoginRow& row : kLoginRows)
        for (OperatorRole r : row.roles)
            if (r == role) return &row;
    return nullptr;
}

void Show(ui::DialogView& view, int id, Set set) {
    if (set != Keep) view.ShowControl(id, set == On);
}

}  // namespace

LoginPanel::LoginPanel(ui::DialogView& view_, DeviceState& state_, DialogMembers& members_, CredentialSource source_,
                       std::function<bool()> pullMembers_, std::function<void()> clearPassword_,
                       std::function<void()> connect_, std::function<void()> formatRecord_)
    : view(view_), events(view_), state(state_), members(members_), source(std::move(source_)),
      pullMembers(std::move(pullMembers_)), clearPassword(std::move(clearPassword_)),
      connect(std::move(connect_)), formatRecord(std::move(formatRecord_)) {}

CredentialTableLoad LoginPanel::LoadTable() const { return LoadTrustedCredentialTable(source); }

void LoginPanel::Login() { Login(LoadTable()); }

void LoginPanel::Login(const CredentialTableLoad& table) {
    pullMembers();  // a refused text keeps its previous member value
    // Any earlier role is dropped before the check; result.role is stored below even when access
    // is refused.
    state.operatorRole = 0;
    const access::LoginResult result =
        access::LogIn(table, {members.customer, members.staff, members.password, tableProblemShown});
    // The password leaves memory, the member's and the edit's, as soon as it is checked.
    ui::WipeText(members.password);
    if (result.tableProblem) {
        tableProblemShown = true;
        events.Tell(*result.tableProblem);
    }
    state.operatorRole = result.role;
    // The edit still holds the text that pullMembers read; this removes that copy too.
    clearPassword();
    // Connect runs for a refused login as well, before its refusal box.
    connect();
    if (!result.Granted()) {
        events.Tell(result.outcome);
        return;
    }
    for (int control : {id::Staff, id::Password, id::LoginIn}) view.EnableControl(control, false);
    if (const LoginRow* row = FindRow(result.role)) {
        Show(view, id::RecordWrite, row->record);
        Show(view, id::RecordFormat, row->format);
        Show(view, id::RecordBitmap1, row->bitmap1);
        Show(view, id::RecordBitmap2, row->bitmap2);
    }
    // The Format run comes before the login's outcome box.
    if (access::FormatsAtLogin(result.role)) formatRecord();
    events.Tell(result.outcome);
}

}  // namespace orv::utility
