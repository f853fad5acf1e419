/*
 * Holds the single table of operator roles and answers each question about a role by a linear
 * lookup in it. FindRole is that lookup; May, RoleName, AddressedSet and FormatsAtLogin each read
 * one column of the row it finds, and OperatorRoleNumbers walks the rows in stored order for usage
 * text.
 */
#include "access/roles.h"

#include <initializer_list>

namespace orv::access {

namespace {

// Each Operation sets the bit at its enumerator index: {RecordRead, LedSet} gives 1 | 1 << 6 =
// 0x41.
constexpr std::uint32_t Bits(std::initializer_list<Operation> operations) {
    std::uint32_t bits = 0;
    for (Operation operation : operations) bits |= 1u << static_cast<unsigned>(operation);
    return bits;
}

using enum Operation;

// The login's welcome box keeps the words the window has always shown ("Devleoper").
constexpr RoleInfo kRoles[] = {
    {kNoOperator, "", "", Bits({LogClear}), false, false},
    {kSuperAdministrator, "Super Administrator", "Super Administrator",
     Bits({RecordRead, RecordWrite, RecordFormat, LogClear, LogDiagnose, LedBench, LedSet}), false, false},
    {2, "Developer", "Devleoper", Bits({RecordRead, LogClear, LedBench, LedSet}), false, false},
    {3, "Operator", "Operator", Bits({RecordRead, RecordWrite, LogClear, LedSet}), true, false},
    {4, "Operator", "Operator", Bits({RecordRead, LogClear, LedBench, LedSet}), true, false},
    {5, "VIP Customer 5", "VIP Customer", Bits({RecordRead, LogClear, LedSet}), true, false},
    {6, "VIP Customer 6", "VIP Customer", Bits({RecordRead, LedSet}), true, false},
    {7, "VIP Customer 7", "VIP Customer", Bits({RecordRead, LedSet}), true, false},
    {8, "VIP Customer 8", "VIP Customer", Bits({RecordRead, LedSet}), true, false},
    {9, "VIP Customer 9", "VIP Customer", Bits({LogClear, LedBench, LedSet}), false, false},
    {10, "VIP Customer 10", "VIP Customer", Bits({LogClear, LedBench, LedSet}), false, false},
    {188, "Author", "Author", Bits({RecordRead, RecordWrite, RecordFormat, LogClear, LogDiagnose, LedBench, LedSet}),
     false, false},
    {kAdministrator, "Administrator", "Administrator", Bits({RecordRead, LogClear, LedSet}), true, true},
};

}  // namespace

// The nobody row must stay first, since OperatorRoleNumbers skips it with subspan(1).
std::span<const RoleInfo> Roles() { return kRoles; }

const RoleInfo* FindRole(int role) {
    for (const RoleInfo& info : kRoles)
        if (info.role == role) return &info;
    return nullptr;
}

// 0 is refused although FindRole finds its row.
bool IsOperatorRole(int code) { return code != kNoOperator && FindRole(code); }

std::string OperatorRoleNumbers() {
    // Runs of consecutive numbers written as "first-last".
    std::string text;
    // Runs need rows in rising order: 1 to 10 form one run, 188 and 198 stand alone, giving "1-10,
    // 188 or 198".
    const auto roles = Roles().subspan(1);
    for (std::size_t i = 0; i < roles.size();) {
        std::size_t last = i;
        while (last + 1 < roles.size() && roles[last + 1].role == roles[last].role + 1) ++last;
        // The last group gets " or ", each earlier one ", ", the first nothing.
        if (i > 0) text += last + 1 == roles.size() ? " or " : ", ";
        text += std::to_string(roles[i].role);
        if (last > i) text += "-" + std::to_string(roles[last].role);
        i = last + 1;
    }
    return text;
}

bool May(OperatorRole role, Operation operation) {
    const RoleInfo* info = FindRole(role);
    // An unknown number may do nothing; the nobody row's bits do count, so May(kNoOperator,
    // LogClear) is true.
    return info && (info->may >> static_cast<unsigned>(operation) & 1u);
}

std::string RoleName(OperatorRole role) {
    const RoleInfo* info = FindRole(role);
    // The nobody row's name is empty, so role 0 gives "".
    return info ? std::string(info->name) : std::to_string(role);
}

bool AddressedSet(OperatorRole role) {
    const RoleInfo* info = FindRole(role);
    return info && info->addressedSet;
}

bool FormatsAtLogin(OperatorRole role) {
    const RoleInfo* info = FindRole(role);
    return info && info->formatsAtLogin;
}

}  // namespace orv::access
