#include "utility/shell/login_panel.h"

#include <initializer_list>

#include "ui/dialog/wipe_text.h"
#include "utility/shell/control_ids.h"
#include "access/credential_table.h"
#include "access/roles.h"

namespace orv::utility {

namespace {

constexpr const char* kFailedText = "Sorry~\r\nCustomer/Stuff ID  Or Password Error :( \r\nPlease Retry~";
constexpr const char* kFailed = "Login Failed!!";
constexpr const char* kSuccess = "Login Success :)";
constexpr const char* kTableCaption = "Credential Table :(";

enum Set : std::uint8_t { Keep, On, Off };

// Record 1108, Format 1109, logo pictures 1113 and 1114 after a successful login.
struct LoginRow {
    std::initializer_list<OperatorRole> roles;
    Set record, format, bitmap1, bitmap2;
};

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

const char* Refusal(CredentialTableLoad::Status status) {
    using Status = CredentialTableLoad::Status;
    switch (status) {
    case Status::Unreadable:
        return "cannot be read";
    case Status::Malformed:
        return "is not valid";
    case Status::Untrusted:
        return "is not trusted";
    case Status::Loaded:
    case Status::Missing:
        break;
    }
    return nullptr;
}

}  // namespace

LoginPanel::LoginPanel(ui::DialogView& view_, DeviceState& state_, DialogMembers& members_, CredentialSource source_,
                       std::function<bool()> pullMembers_, std::function<void()> clearPassword_,
                       std::function<void()> connect_, std::function<void()> formatRecord_)
    : view(view_), state(state_), members(members_), source(std::move(source_)), pullMembers(std::move(pullMembers_)),
      clearPassword(std::move(clearPassword_)), connect(std::move(connect_)), formatRecord(std::move(formatRecord_)) {}

CredentialTableLoad LoginPanel::LoadTable() const { return LoadTrustedCredentialTable(source); }

OperatorRole LoginPanel::MatchTable(const CredentialTableLoad& load) {
    if (const char* what = Refusal(load.status); what && !tableProblemShown) {
        tableProblemShown = true;
        view.ShowMessage("The credential table " + load.path.string() + " " + what + " (" + load.problem +
                             ").\r\nEvery login fails until it is fixed.",
                         kTableCaption);
    }
    return MatchCredentials(load.table, members.customer, members.staff, members.password);
}

void LoginPanel::Login() { Login(LoadTable()); }

void LoginPanel::Login(const CredentialTableLoad& table) {
    pullMembers();  // a refused text keeps its previous member value
    state.operatorRole = 0;
    state.operatorRole = MatchTable(table);
    // The password leaves memory, the member's and the edit's, as soon as it is checked.
    ui::WipeText(members.password);
    clearPassword();
    connect();
    const OperatorRole role = state.operatorRole;
    const LoginRow* row = FindRow(role);
    const access::RoleInfo* info = access::FindRole(role);
    if (!row || !info) {
        view.ShowMessage(kFailedText, kFailed);
        return;
    }
    for (int control : {id::Staff, id::Password, id::LoginIn}) view.EnableControl(control, false);
    Show(view, id::RecordWrite, row->record);
    Show(view, id::RecordFormat, row->format);
    Show(view, id::RecordBitmap1, row->bitmap1);
    Show(view, id::RecordBitmap2, row->bitmap2);
    if (info->formatsAtLogin) formatRecord();
    std::string welcome = "Welcome " + members.staff + " : )\r\n You have login in as " + std::string(info->loginName) + ".";
    // The one who may change everything is told whose table granted it.
    if (role == access::kSuperAdministrator) welcome += "\r\nCredential table: " + table.path.string();
    view.ShowMessage(welcome, kSuccess);
}

}  // namespace orv::utility
