/*
 * Turns a credential table load and a login request into the role granted and the notices to show.
 * Refusal maps a table status to the words of the table notice; LogIn adds that notice only while
 * the caller has not yet told it, then matches credentials and builds the failure or welcome
 * notice.
 */
#include "access/login.h"

#include <string>

namespace orv::access {

namespace {

using Face = engine::Notice::Face;
using Status = utility::CredentialTableLoad::Status;

constexpr const char* kFailedText = "Sorry~\r\nCustomer/Stuff ID  Or Password Error :( \r\nPlease Retry~";
constexpr const char* kFailed = "Login Failed!!";
constexpr const char* kSuccess = "Login Success :)";
constexpr const char* kTableCaption = "Credential Table :(";

// Why a table that exists was not used; nullptr when it was (or there is none).
const char* Refusal(Status status) {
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

LoginResult LogIn(const utility::CredentialTableLoad& table, const LoginRequest& request) {
    LoginResult result;
    // A table that is not Loaded has an empty entry list, so the match below fails and the login
    // is told as failed after this notice.
    if (const char* what = Refusal(table.status); what && !request.tableProblemTold)
        result.tableProblem = engine::Notice{"The credential table " + table.path.string() + " " + what + " (" +
                                                 table.problem + ").\r\nEvery login fails until it is fixed.",
                                             kTableCaption, Face::Plain};
    const RoleInfo* info =
        FindRole(utility::MatchCredentials(table.table, request.customer, request.staff, request.password));
    // MatchCredentials gives 0 for no match, and FindRole(0) returns the nobody row rather than
    // nullptr, hence both tests.
    if (!info || info->role == kNoOperator) {
        result.outcome = {kFailedText, kFailed, Face::Plain};
        return result;
    }
    result.role = info->role;
    std::string welcome = "Welcome " + std::string(request.staff) + " : )\r\n You have login in as " +
                          std::string(info->loginName) + ".";
    // The one who may change everything is told whose table granted it.
    if (info->role == kSuperAdministrator) welcome += "\r\nCredential table: " + table.path.string();
    result.outcome = {std::move(welcome), kSuccess, Face::Plain};
    return result;
}

}  // namespace orv::access
