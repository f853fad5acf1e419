// CredentialTable: the deployment's list of operator entries that the login matches
// against. A text file, one entry a line:
//
//     ROLE:CUSTOMER:STAFF:HASH
//
// ROLE is the decimal number of a role of access/roles.h other than 0; CUSTOMER is "*" when the entry
// has no customer identifier; CUSTOMER and STAFF are percent-encoded (every byte
// outside A-Z a-z 0-9 - . _ ~ may be, and ':', '%', '*', blanks and control bytes must
// be, written %XX); HASH is an Argon2id hash string. Blank lines and lines starting
// with '#' are skipped. docs/credentials.md describes the file and its locations.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/roles.h"

namespace orv::utility {

struct CredentialEntry {
    access::OperatorRole role = access::kNoOperator;
    std::optional<std::string> customer;  // absent: the Customer text is not compared
    std::string staff;
    std::string hash;  // Argon2id hash string of the password
};

using CredentialTable = std::vector<CredentialEntry>;

struct CredentialTableLoad {
    enum class Status { Loaded, Missing, Unreadable, Malformed, Untrusted };
    Status status = Status::Missing;
    CredentialTable table;       // empty unless Loaded
    std::string problem;         // why not Loaded; never an entry's content
    std::filesystem::path path;  // the file the status is about
};

// The per-user table's place; empty without XDG_CONFIG_HOME and HOME.
std::filesystem::path UserCredentialTablePath();

// Reads path as it stands, without the trust checks of credential_source.h. A missing
// file is an empty table; a table with one bad line is refused whole.
CredentialTableLoad LoadCredentialTable(const std::filesystem::path& path);
// Reads the regular file open at fd, which path names, as LoadCredentialTable does.
CredentialTableLoad ReadCredentialTable(int fd, const std::filesystem::path& path);
// false with problem set ("line N: ...") when a line is not a valid entry.
bool ParseCredentialTable(std::string_view text, CredentialTable& table, std::string& problem);
// The file text of table, entries in order.
std::string FormatCredentialTable(const CredentialTable& table);

std::string PercentEncode(std::string_view text);

// How much work a new hash costs: Interactive for real entries; Minimal only for tests.
enum class HashCost { Interactive, Minimal };
// An Argon2id hash string of password with a fresh salt; empty if hashing failed.
std::string HashPassword(std::string_view password, HashCost cost = HashCost::Interactive);
bool VerifyPassword(const std::string& hash, std::string_view password);

// The role of the last entry that matches customer, staff and password; 0 for none.
access::OperatorRole MatchCredentials(const CredentialTable& table, std::string_view customer, std::string_view staff,
                              std::string_view password);

}  // namespace orv::utility
