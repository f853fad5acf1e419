// Whether a credential table may be believed, with the checks sudo and sshd make of
// their own files: the file and every folder up to "/" owned by the right account and
// writable by nobody else. The checks run over lstat facts, so that made-up facts can
// try every case without root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::utility {

struct PathFacts {
    std::filesystem::path path;
    uid_t owner = 0;
    mode_t mode = 0;  // file type and permission bits, as lstat gives them
};

struct TableFacts {
    PathFacts table;
    std::vector<PathFacts> folders;  // the table's real folder first, "/" last
};

// Who may own the table: systemOwner (root) for the system table, user for a per-user
// one. Folders may be root's, systemOwner's, or also user's for a per-user table.
struct TableOwners {
    uid_t systemOwner = 0;
    std::optional<uid_t> user;  // set for a per-user table
};

// Empty when the table can be trusted, otherwise why not (no entry's content).
std::string TrustProblem(const TableFacts& facts, const TableOwners& owners);

enum class Presence { Present, Missing, Failed };
// lstat of path and of every folder of its real folder up to "/"; problem says why Failed.
Presence GatherTableFacts(const std::filesystem::path& path, TableFacts& facts, std::string& problem);

}  // namespace orv::utility
