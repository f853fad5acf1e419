// The login: customer, staff and password matched against a loaded credential table,
// giving the role granted and what the operator is told, in the login row's words. The
// window and orvane show the same notices; which controls a role sees stays the window's.
#pragma once

#include <optional>
#include <string_view>

#include "access/credential_table.h"
#include "access/roles.h"
#include "engine/result.h"

namespace orv::access {

struct LoginRequest {
    std::string_view customer;
    std::string_view staff;
    std::string_view password;  // the caller wipes it once the login returns
    // An unusable table is told once a run; the caller keeps whether it was.
    bool tableProblemTold = false;
};

struct LoginResult {
    OperatorRole role = kNoOperator;  // kNoOperator: the login failed
    // Told first, before the login's Connect: why the table was not used.
    std::optional<engine::Notice> tableProblem;
    // Told last: "Login Failed!!", or the welcome naming the role (and, for the Super
    // Administrator, the table that granted it).
    engine::Notice outcome;

    bool Granted() const { return role != kNoOperator; }
};

LoginResult LogIn(const utility::CredentialTableLoad& table, const LoginRequest& request);

}  // namespace orv::access
