/*
 * Decides whether a credential table file and each folder above it pass ownership and permission
 * checks, working from lstat facts. GatherTableFacts records the table's owner and mode without
 * following a link, then walks from the canonical parent folder up to the root, recording each
 * folder. TrustProblem checks those facts in order and returns the first problem as text, or an
 * empty string when there is none. A missing table is told apart from a failed lookup through
 * Presence.
 */
#include "utility/shell/table_trust.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace orv::utility {

namespace {

// Group or others write bits; the owner's own write bit is allowed.
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

std::string OwnerName(const TableOwners& owners, bool folder) {
    if (!owners.user) return "root";
    return folder ? "root or user " + std::to_string(*owners.user) : "user " + std::to_string(*owners.user);
}

std::string FolderProblem(const PathFacts& folder, const TableOwners& owners) {
    const std::string name = "folder " + folder.path.string();
    if (!S_ISDIR(folder.mode)) return name + " not a folder";
    // uid 0 or the system owner make a folder system-owned; a folder owned by the configured user
    // is also accepted, but never counts as sticky.
    const bool systemOwned = folder.owner == 0 || folder.owner == owners.systemOwner;
    if (!systemOwned && folder.owner != owners.user) return name + " not owned by " + OwnerName(owners, true);
    // In a sticky folder of root's only an entry's owner may rename or remove it, so
    // nobody else can swap the path below (as /tmp).
    const bool sticky = (folder.mode & S_ISVTX) != 0 && systemOwned;
    // Example: a folder of mode 1777 owned by root passes as sticky; the same mode owned by the
    // user is refused.
    if ((folder.mode & kOthersWrite) != 0 && !sticky) return name + " writable by group or others";
    return {};
}

bool Lstat(const std::filesystem::path& path, PathFacts& facts) {
    struct stat st;
    // lstat, not stat, so a link is reported as a link rather than as its target.
    if (lstat(path.c_str(), &st) != 0) return false;
    facts = {path, st.st_uid, st.st_mode};
    return true;
}

}  // namespace

std::string TrustProblem(const TableFacts& facts, const TableOwners& owners) {
    const PathFacts& table = facts.table;
    if (S_ISLNK(table.mode)) return "a symbolic link";
    if (!S_ISREG(table.mode)) return "not a regular file";
    // With a user set, the table must belong to that user, and neither root nor the system owner
    // is accepted.
    if (table.owner != owners.user.value_or(owners.systemOwner)) return "not owned by " + OwnerName(owners, false);
    if ((table.mode & kOthersWrite) != 0) return "writable by group or others";
    for (const PathFacts& folder : facts.folders)
        if (std::string problem = FolderProblem(folder, owners); !problem.empty()) return problem;
    return {};
}

Presence GatherTableFacts(const std::filesystem::path& path, TableFacts& facts, std::string& problem) {
    facts = {};
    if (!Lstat(path, facts.table)) {
        // errno is read straight after lstat fails, before another call can change it.
        if (errno == ENOENT) return Presence::Missing;
        problem = std::strerror(errno);
        return Presence::Failed;
    }
    std::error_code error;
    std::filesystem::path folder =
        std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", error);
    for (; !error; folder = folder.parent_path()) {
        PathFacts entry;
        if (!Lstat(folder, entry)) {
            // errno is stored in the error code so that both failures end in the same message
            // below.
            error.assign(errno, std::generic_category());
            break;
        }
        facts.folders.push_back(std::move(entry));
        // The root is recorded before the walk stops.
        if (folder == folder.root_path()) return Presence::Present;
    }
    // Reached when canonical or a folder's lstat failed.
    problem = "folder: " + error.message();
    return Presence::Failed;
}

}  // namespace orv::utility
