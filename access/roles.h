// The operator roles: each role's number, its names and what an operator of it may
// run. The one table of roles; the credential table, Orvane Utility's enabling, the
// command line and orvane-credentials ask it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::access {

// A role's number as the credential table writes it; 0 is nobody logged in.
using OperatorRole = std::uint8_t;

inline constexpr OperatorRole kNoOperator = 0;
inline constexpr OperatorRole kSuperAdministrator = 1;
inline constexpr OperatorRole kAdministrator = 198;  // formats the record at login

// What a role may run on a connected device (the log ones on a touch controller).
enum class Operation : std::uint8_t {
    RecordRead,    // the record's lines are shown after the role's login
    RecordWrite,   // Record
    RecordFormat,  // the Format button
    LogClear,
    LogDiagnose,
    LedBench,  // the whole LED bench, not only Drive Mode and SET
    LedSet,    // Drive Mode and SET
};

struct RoleInfo {
    OperatorRole role;
    std::string_view name;       // for the journal and the command line
    std::string_view loginName;  // the words of the login's welcome box
    std::uint32_t may;           // bits of Operation
    bool addressedSet;           // SET goes out as the addressed drive-mode frame
    bool formatsAtLogin;         // the login formats the record, without a box
};

// Every role, nobody logged in first.
std::span<const RoleInfo> Roles();
// The row of role; nullptr for a number that is no role.
const RoleInfo* FindRole(int role);
// A role an entry of the credential table may grant: one of the table's, not 0.
bool IsOperatorRole(int code);
// The numbers IsOperatorRole takes, as a usage text writes them ("1-10, 188 or 198").
std::string OperatorRoleNumbers();

bool May(OperatorRole role, Operation operation);
// The role's name; "" for nobody logged in, the number for no role.
std::string RoleName(OperatorRole role);
bool AddressedSet(OperatorRole role);
bool FormatsAtLogin(OperatorRole role);

}  // namespace orv::access
