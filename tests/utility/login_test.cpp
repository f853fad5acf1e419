// The login row against a credential table file, and the table's own format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "sim/models/touch_controller.h"
#include "ui/dialog/recording_view.h"
#include "utility/record/record_engine.h"
#include "utility/shell/control_ids.h"
#include "access/credential_source.h"
#include "access/credential_table.h"
#include "utility/shell/login_panel.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

using ui::RecordedMessage;

// The exact text of the box every failed login shows. The case tests and the unusable-table tests
// compare it whole, together with its caption "Login Failed!!".
constexpr const char* kFailedText = "Sorry~\r\nCustomer/Stuff ID  Or Password Error :( \r\nPlease Retry~";

// A fresh folder for one test's table.
class TempDir {
public:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the pattern has to
    // be a writable buffer, which the string's data() provides.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-login-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    // remove_all also takes the credentials file or folder that the test put inside.
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// Hashes at HashCost::Minimal, so building a table costs little. HashesAreSaltedArgon2idAndVerify
// shows that such a hash still verifies.
CredentialEntry Entry(OperatorRole role, std::optional<std::string> customer, std::string staff,
                      const std::string& password) {
    return {role, std::move(customer), std::move(staff), HashPassword(password, HashCost::Minimal)};
}

// Members are built in declaration order, and that order is needed here: dir comes before
// tablePath and source, and dialog comes before port, records and login, which all take its Link
// or state.
class LoginTest : public ::testing::Test {
protected:
    void WriteTable(const CredentialTable& table) { WriteText(FormatCredentialTable(table)); }
    // The temporary ofstream is flushed and closed at the end of its statement, so the file is
    // complete before its permissions are set.
    void WriteText(const std::string& text) {
        std::ofstream(tablePath, std::ios::binary) << text;
        std::filesystem::permissions(tablePath, std::filesystem::perms(0644));  // whatever the umask
    }
    // The controller joins the bus before OnInitDialog so that initialisation finds it. Clearing
    // the messages leaves only the boxes that come from the login. With false, model stays null.
    void Start(bool withController = true) {
        if (withController) model = &platform.bus.add<sim::TouchController>();
        dialog.OnInitDialog();
        view.messages.clear();
    }
    // Fills the three edits that the panel's pull callback later reads through UpdateData.
    void Type(const std::string& customer, const std::string& staff, const std::string& password) {
        view.SetControlText(id::Customer, customer);
        view.SetControlText(id::Staff, staff);
        view.SetControlText(id::Password, password);
    }

    TempDir dir;
    // Built from dir.path, so it depends on dir being declared first.
    std::filesystem::path tablePath = dir.path / "credentials";  // the system table of the source
    // The test's account stands for root, so the checks pass without root.
    CredentialSource source{dir.path, {}, geteuid(), geteuid()};
    sim::InProcessPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog{view, platform};
    DialogMembers members;
    FramePort port{dialog.Link()};
    RecordEngine records{view, dialog.Link(), port, dialog.State(), members, platform.clock(),
                         [this] { return dialog.Connect(); }};
    // The callbacks in order: pull the edits into members, empty the password edit, connect, and
    // format the record through the record engine. members is shared by reference with records and
    // login.
    LoginPanel login{view,
                     dialog.MutableState(),
                     members,
                     source,
                     [this] {
                         // UpdateData(true) moves the control text into the dialog. Members are
                         // copied only after that, so the panel sees what Type entered.
                         const bool pulled = dialog.UpdateData(true);
                         members = dialog.Members();
                         return pulled;
                     },
                     [this] { view.SetControlText(id::Password, ""); },
                     [this] { dialog.Connect(); },
                     [this] { records.RunRecordEngine(RecordOperation::Format); }};
    // Stays null unless Start(true) added a controller.
    sim::TouchController* model = nullptr;
};

// A role of 0 means the login is expected to fail.
struct LoginCase {
    const char* name;
    const char* customer;
    const char* staff;
    const char* password;
    OperatorRole role;
};

// gtest prints a parameter through this overload, so failures name the case.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class LoginCaseTest : public LoginTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginCaseTest, MatchesTheTableAsWritten) {
    const LoginCase& c = GetParam();
    // alice and Alice differ only in case. vip appears twice with roles 5 and 7. dev's stored
    // password "other" never matches what its case types.
    WriteTable({Entry(3, std::nullopt, "alice", "pw-a"), Entry(4, std::nullopt, "Alice", "pw-a"),
                Entry(1, "ACME", "root", "pw-r"), Entry(5, std::nullopt, "vip", "pw-v"),
                Entry(7, std::nullopt, "vip", "pw-v"), Entry(2, "ACME", "dev", "other")});
    Start();
    Type(c.customer, c.staff, c.password);
    login.Login();
    EXPECT_EQ(dialog.State().operatorRole, c.role);
    // The wipe, the emptied edit and the Connect title are checked for failed logins as well as
    // successful ones.
    EXPECT_TRUE(members.password.empty()) << "the password is wiped after use";
    EXPECT_EQ(view.ControlText(id::Password), "") << "and the PW edit emptied";
    EXPECT_EQ(view.Title(), "Orvane Utility V220618 :)  Touch Controller connected") << "Connect ran";
    ASSERT_EQ(view.messages.size(), 1u);
    // A failure leaves Staff, Password and LoginIn enabled for a retry. A success disables them
    // but keeps Customer enabled.
    if (c.role == 0) {
        EXPECT_EQ(view.messages[0], (RecordedMessage{kFailedText, "Login Failed!!"}));
        for (int control : {id::Staff, id::Password, id::LoginIn}) EXPECT_TRUE(view.IsControlEnabled(control));
    } else {
        EXPECT_EQ(view.messages[0].caption, "Login Success :)");
        EXPECT_TRUE(view.messages[0].text.starts_with(std::string("Welcome ") + c.staff + " : )\r\n You have login in as "));
        for (int control : {id::Staff, id::Password, id::LoginIn}) EXPECT_FALSE(view.IsControlEnabled(control));
        EXPECT_TRUE(view.IsControlEnabled(id::Customer));
    }
}

// An entry without a customer accepts any customer text ("anything" gives role 3). A customer
// entry needs that exact text: "acme" and "" both fail for ACME. Nothing is trimmed, so any
// trailing blank fails. With two vip matches the later one, role 7, is taken.
INSTANTIATE_TEST_SUITE_P(
    Part, LoginCaseTest,
    ::testing::Values(LoginCase{"EntryWithoutCustomer", "anything", "alice", "pw-a", 3},
                      LoginCase{"EmptyCustomerMatchesEntryWithout", "", "alice", "pw-a", 3},
                      LoginCase{"OtherCaseIsOtherEntry", "", "Alice", "pw-a", 4},
                      LoginCase{"CaseChangeMatchesNothing", "", "ALICE", "pw-a", 0},
                      LoginCase{"CustomerMatches", "ACME", "root", "pw-r", 1},
                      LoginCase{"CustomerMismatch", "acme", "root", "pw-r", 0},
                      LoginCase{"CustomerMissing", "", "root", "pw-r", 0},
                      LoginCase{"TrailingBlankStaff", "", "alice ", "pw-a", 0},
                      LoginCase{"TrailingBlankPassword", "", "alice", "pw-a ", 0},
                      LoginCase{"TrailingBlankCustomer", "ACME ", "root", "pw-r", 0},
                      LoginCase{"LastMatchWins", "", "vip", "pw-v", 7},
                      LoginCase{"WrongPassword", "ACME", "dev", "pw-d", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The four flags are the expected visibility of RecordWrite, RecordFormat, RecordBitmap1 and
// RecordBitmap2.
struct WelcomeCase {
    OperatorRole role;
    const char* roleText;
    bool record, format, bitmap1, bitmap2;  // shown after the login, with a controller
    bool namesTable = false;                // the welcome ends with the table's path
};

class WelcomeTest : public LoginTest, public ::testing::WithParamInterface<WelcomeCase> {};

TEST_P(WelcomeTest, NamesTheRoleAndShowsItsControls) {
    const WelcomeCase& c = GetParam();
    WriteTable({Entry(c.role, std::nullopt, "op", "pw")});
    Start();
    Type("", "op", "pw");
    login.Login();
    // Only the role 1 case sets namesTable, so only its welcome ends with the table's path.
    const std::string table = c.namesTable ? "\r\nCredential table: " + tablePath.string() : "";
    EXPECT_EQ(view.messages.back(),
              (RecordedMessage{std::string("Welcome op : )\r\n You have login in as ") + c.roleText + "." + table,
                               "Login Success :)"}));
    EXPECT_EQ(view.IsControlVisible(id::RecordWrite), c.record);
    EXPECT_EQ(view.IsControlVisible(id::RecordFormat), c.format);
    EXPECT_EQ(view.IsControlVisible(id::RecordBitmap1), c.bitmap1);
    EXPECT_EQ(view.IsControlVisible(id::RecordBitmap2), c.bitmap2);
}

// The role text does not settle the controls. Roles 3 and 4 both read Operator, but only 3 shows
// RecordWrite. Roles 5 and 8 both read VIP Customer, but only 5 shows RecordBitmap2.
INSTANTIATE_TEST_SUITE_P(Roles, WelcomeTest,
                         ::testing::Values(WelcomeCase{1, "Super Administrator", true, true, true, false, true},
                                           WelcomeCase{188, "Author", true, true, false, false},
                                           WelcomeCase{2, "Devleoper", false, false, false, false},
                                           WelcomeCase{3, "Operator", true, false, true, false},
                                           WelcomeCase{4, "Operator", false, false, true, false},
                                           WelcomeCase{5, "VIP Customer", false, false, false, true},
                                           WelcomeCase{8, "VIP Customer", false, false, false, false}));

// Role 198 runs the format callback. Every record byte reads zero afterwards, yet the welcome is
// the only box shown.
TEST_F(LoginTest, Role198FormatsTheRecordSilently) {
    WriteTable({Entry(198, std::nullopt, "admin", "pw")});
    Start();
    Type("", "admin", "pw");
    login.Login();
    EXPECT_TRUE(std::all_of(model->record.bytes.begin(), model->record.bytes.end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{
                                 {"Welcome admin : )\r\n You have login in as Administrator.", "Login Success :)"}}));
}

// With no controller the format attempt puts up its no-device box first, and the welcome still
// follows.
TEST_F(LoginTest, Role198WithoutControllerShowsOnlyTheNoDeviceBox) {
    WriteTable({Entry(198, std::nullopt, "admin", "pw")});
    Start(false);
    Type("", "admin", "pw");
    login.Login();
    EXPECT_EQ(view.messages,
              (std::vector<RecordedMessage>{
                  {"Sorry~\r\nCan Not Detect Target Device :( \r\nPlease Retry~", "Operate Failed!!"},
                  {"Welcome admin : )\r\n You have login in as Administrator.", "Login Success :)"}}));
}

struct TableCase {
    const char* name;
    // A nullptr means the file is never written. "<dir>" makes tablePath a folder, so reading it
    // fails.
    const char* text;  // nullptr: no file; "<dir>": a folder in the file's place
    bool reported;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class UnusableTableTest : public LoginTest, public ::testing::WithParamInterface<TableCase> {};

// Two attempts show that a broken table is reported once, before both failure boxes. The report
// contains the path but neither the staff name nor the hash text from the malformed line.
TEST_P(UnusableTableTest, EveryLoginFailsAndAProblemIsReportedOnce) {
    const TableCase& c = GetParam();
    if (c.text && std::string(c.text) == "<dir>")
        std::filesystem::create_directory(tablePath);
    else if (c.text)
        WriteText(c.text);
    Start();
    for (int attempt = 0; attempt < 2; ++attempt) {
        Type("", "secretstaff", "pw");
        login.Login();
    }
    EXPECT_EQ(dialog.State().operatorRole, 0);
    std::vector<RecordedMessage> expected(2, RecordedMessage{kFailedText, "Login Failed!!"});
    if (c.reported) {
        ASSERT_EQ(view.messages.size(), 3u);
        EXPECT_EQ(view.messages[0].caption, "Credential Table :(");
        EXPECT_NE(view.messages[0].text.find(tablePath.string()), std::string::npos);
        EXPECT_EQ(view.messages[0].text.find("secretstaff"), std::string::npos);
        EXPECT_EQ(view.messages[0].text.find("argon2"), std::string::npos);
        expected.insert(expected.begin(), view.messages[0]);
    }
    EXPECT_EQ(view.messages, expected);
}

// A missing, empty or comment-only table gives no report, only failed logins. Malformed is refused
// as a whole because its second line has three fields, so even the valid secretstaff line on the
// first line cannot log in.
INSTANTIATE_TEST_SUITE_P(
    Tables, UnusableTableTest,
    ::testing::Values(TableCase{"Missing", nullptr, false}, TableCase{"Empty", "", false},
                      TableCase{"OnlyComments", "# nothing yet\n\n", false},
                      TableCase{"Unreadable", "<dir>", true},
                      TableCase{"Malformed", "1:*:secretstaff:$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA\n2:*:x\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The password is gone from its member before any box of the login shows, the table's
// problem too.
TEST(LoginPasswordTest, IsWipedBeforeAnyBoxOfTheLogin) {
    // Captures members.password at the moment each box opens, before it is recorded.
    struct SeeingView : ui::RecordingView {
        std::function<void()> onBox;
        void ShowMessage(const std::string& text, const std::string& caption) override {
            onBox();
            RecordingView::ShowMessage(text, caption);
        }
    };
    using Status = CredentialTableLoad::Status;
    // Loaded shows one box, the welcome. Malformed shows the table problem and then the failure,
    // and every box must see an empty password.
    for (const Status status : {Status::Loaded, Status::Malformed}) {
        SCOPED_TRACE(static_cast<int>(status));
        SeeingView view;
        DeviceState state;
        DialogMembers members;
        std::vector<std::string> seen;
        view.onBox = [&] { seen.push_back(members.password); };
        const auto pull = [&] {
            members.staff = "op";
            members.password = "pw";
            return true;
        };
        // The panel is given a load directly through Login(table), so the default source and the
        // no-op callbacks stay unused.
        LoginPanel login(view, state, members, {}, pull, [] {}, [] {}, [] {});
        CredentialTableLoad table;
        table.status = status;
        if (status == Status::Loaded) table.table = {Entry(3, std::nullopt, "op", "pw")};
        login.Login(table);
        EXPECT_EQ(seen, std::vector<std::string>(status == Status::Loaded ? 1 : 2, ""));
    }
}

// The fields hold separators, a percent sign, blanks, tabs, CR/LF, a leading '#' and non-ASCII
// text. A customer that is empty, a literal "*" or absent must each come back exactly as it was.
TEST(CredentialTableTest, EveryIdentifierTheEditsTakeSurvivesTheFile) {
    const std::string hash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo";
    const CredentialTable table{{1, std::nullopt, "plain", hash},
                                {3, "", "", hash},
                                {188, "*", "a:b%c d\t\r\n", hash},
                                {198, "Kunde Ä ", "#not-a-comment", hash}};
    CredentialTable back;
    std::string problem;
    ASSERT_TRUE(ParseCredentialTable(FormatCredentialTable(table), back, problem)) << problem;
    ASSERT_EQ(back.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(back[i].role, table[i].role);
        EXPECT_EQ(back[i].customer, table[i].customer);
        EXPECT_EQ(back[i].staff, table[i].staff);
        EXPECT_EQ(back[i].hash, table[i].hash);
    }
}

TEST(CredentialTableTest, RefusesTheWholeTableForOneBadLine) {
    const std::string hash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA";
    const std::string good = "3:*:ok:" + hash + "\n";
    for (const std::string& bad : std::vector<std::string>{"0:*:s:" + hash, "11:*:s:" + hash, "x:*:s:" + hash, "3:*:s",
                                  "3:*:s:" + hash + ":extra", "3:*:s%G1:" + hash, "3:*:s%4:" + hash,
                                  "3:*:two words:" + hash, "3:*:s:$argon2i$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA",
                                  "3:*:s:plaintext"}) {
        CredentialTable table;
        std::string problem;
        EXPECT_FALSE(ParseCredentialTable(good + bad + "\n", table, problem)) << bad;
        EXPECT_TRUE(table.empty());
        EXPECT_TRUE(problem.starts_with("line 2: ")) << problem;
    }
}

// The same password hashed twice gives two different strings, which shows the salt. Verification
// is case-sensitive.
TEST(CredentialTableTest, HashesAreSaltedArgon2idAndVerify) {
    const std::string first = HashPassword("secret", HashCost::Minimal);
    const std::string second = HashPassword("secret", HashCost::Minimal);
    EXPECT_TRUE(first.starts_with("$argon2id$"));
    EXPECT_NE(first, second);
    EXPECT_TRUE(VerifyPassword(first, "secret"));
    EXPECT_FALSE(VerifyPassword(first, "Secret"));
}

}  // namespace
}  // namespace orv::utility
