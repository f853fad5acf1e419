// The login on its own: the role it grants and the notices it gives, from tables built
// in memory (the window's and orvane's tests run it against files).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "access/login.h"

namespace orv::access {
namespace {

using utility::CredentialTableLoad;
using Status = CredentialTableLoad::Status;
using Face = engine::Notice::Face;

// A case with an empty outcome expects this text. Unknown staff, a wrong password and any table
// status other than Loaded all end in this same text, so the notice never tells which of them
// happened.
constexpr const char* kFailedText = "Sorry~\r\nCustomer/Stuff ID  Or Password Error :( \r\nPlease Retry~";

// One row of the table of cases: the table status to fake, the staff and password typed, whether
// this table's problem was already told, and the role, last notice and table notice the login must
// give.
struct TypedLoginCase {
    const char* name;
    Status status;
    const char* staff;
    const char* password;
    bool tableProblemTold;
    OperatorRole role;
    const char* outcome;       // the last notice's text; "" for the failure's
    const char* tableProblem;  // nullptr: none told
};

// gtest calls PrintTo to name a parameter in its messages; printing only the name keeps a failure
// readable instead of dumping the struct's bytes.
void PrintTo(const TypedLoginCase& c, std::ostream* os) { *os << c.name; }

class TypedLoginTest : public ::testing::TestWithParam<TypedLoginCase> {};

// The load is built in memory, so every Status can be set directly. path and problem are filled
// for every case, even a Loaded one, so that any notice quoting them has text to quote.
TEST_P(TypedLoginTest, GrantsTheRoleAndTellsTheRowsWords) {
    const TypedLoginCase& c = GetParam();
    CredentialTableLoad table;
    table.status = c.status;
    table.path = "/etc/orvane/credentials";
    table.problem = "line 2: no hash";
    // Only a Loaded table carries rows. For the other statuses the table stays empty, so "boss"
    // with the right password still fails because of the status alone.
    if (c.status == Status::Loaded) {
        // Minimal cost keeps hashing quick. All three rows share one hash of "pw", so the
        // WrongPassword case differs from a success only by its trailing space.
        const std::string hash = utility::HashPassword("pw", utility::HashCost::Minimal);
        table.table = {{kSuperAdministrator, std::nullopt, "boss", hash}, {3, "ACME", "op", hash},
                       {kAdministrator, std::nullopt, "admin", hash}};
    }
    // The customer typed is always "ACME". It matches the operator row's customer, while the two
    // administrator rows carry no customer.
    const LoginResult result = LogIn(table, {"ACME", c.staff, c.password, c.tableProblemTold});

    EXPECT_EQ(result.role, c.role);
    // Any role other than kNoOperator must count as granted, and kNoOperator must not.
    EXPECT_EQ(result.Granted(), c.role != kNoOperator);
    const std::string outcome = *c.outcome ? c.outcome : kFailedText;
    EXPECT_EQ(result.outcome.text, outcome);
    EXPECT_EQ(result.outcome.caption, c.role != kNoOperator ? "Login Success :)" : "Login Failed!!");
    EXPECT_EQ(result.outcome.face, Face::Plain);
    // A table notice must exist exactly when the case gives its text. With tableProblemTold set,
    // the Malformed case expects none, so the notice is given once and not again.
    ASSERT_EQ(result.tableProblem.has_value(), c.tableProblem != nullptr);
    if (!c.tableProblem) return;
    EXPECT_EQ(result.tableProblem->text, c.tableProblem);
    EXPECT_EQ(result.tableProblem->caption, "Credential Table :(");
    EXPECT_EQ(result.tableProblem->face, Face::Plain);
}

// The notice quotes the table's path and, in parentheses, the load's problem text. The Unreadable
// and Untrusted cases use the same shape with "cannot be read" and "is not trusted".
constexpr const char* kMalformedText =
    "The credential table /etc/orvane/credentials is not valid (line 2: no hash).\r\n"
    "Every login fails until it is fixed.";

// A missing table gives only the plain failure and no table notice. Malformed, Unreadable and
// Untrusted each give one. The last lambda names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedLoginTest,
    ::testing::Values(
        TypedLoginCase{"SuperAdministratorIsToldTheTable", Status::Loaded, "boss", "pw", false, kSuperAdministrator,
                       "Welcome boss : )\r\n You have login in as Super Administrator.\r\n"
                       "Credential table: /etc/orvane/credentials",
                       nullptr},
        TypedLoginCase{"OperatorWithCustomer", Status::Loaded, "op", "pw", false, 3,
                       "Welcome op : )\r\n You have login in as Operator.", nullptr},
        TypedLoginCase{"Administrator", Status::Loaded, "admin", "pw", false, kAdministrator,
                       "Welcome admin : )\r\n You have login in as Administrator.", nullptr},
        TypedLoginCase{"WrongPassword", Status::Loaded, "boss", "pw ", false, kNoOperator, "", nullptr},
        TypedLoginCase{"UnknownStaff", Status::Loaded, "nobody", "pw", false, kNoOperator, "", nullptr},
        TypedLoginCase{"MissingTableIsNoProblem", Status::Missing, "boss", "pw", false, kNoOperator, "", nullptr},
        TypedLoginCase{"MalformedTableIsTold", Status::Malformed, "boss", "pw", false, kNoOperator, "",
                       kMalformedText},
        TypedLoginCase{"MalformedTableTellsOnce", Status::Malformed, "boss", "pw", true, kNoOperator, "", nullptr},
        TypedLoginCase{"UnreadableTable", Status::Unreadable, "boss", "pw", false, kNoOperator, "",
                       "The credential table /etc/orvane/credentials cannot be read (line 2: no hash).\r\n"
                       "Every login fails until it is fixed."},
        TypedLoginCase{"UntrustedTable", Status::Untrusted, "boss", "pw", false, kNoOperator, "",
                       "The credential table /etc/orvane/credentials is not trusted (line 2: no hash).\r\n"
                       "Every login fails until it is fixed."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::access
