/*
 * Opens a table file and gathers the facts its trust rests on, then judges them. OpenTableFile
 * walks from / to the file one component at a time with openat and O_NOFOLLOW, taking each
 * folder's and the file's owner and mode from descriptors it holds, so the file a caller reads
 * through ReadOpenFile is the one judged. TrustProblem applies the owner and write rules to those
 * facts, FolderProblem for each folder. OpenFd closes its descriptor on reassignment or
 * destruction.
 */
#include "access/table_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orv::utility {

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
// Search permission is all a folder needs, as for a path walked by name.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A FIFO must not hold the login, a terminal must not become the controlling one.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string OwnerName(const TableOwners& owners, bool folder) {
    if (!owners.user) return "root";
    return folder ? "root or user " + std::to_string(*owners.user) : "user " + std::to_string(*owners.user);
}

std::string FolderProblem(const PathFacts& folder, const TableOwners& owners) {
    const std::string name = "folder " + folder.path.string();
    if (!S_ISDIR(folder.mode)) return name + " not a folder";
    const bool systemOwned = folder.owner == 0 || folder.owner == owners.systemOwner;
    // With no user, owners.user is empty and unequal to any uid, so only root's or the system
    // owner's folders pass.
    if (!systemOwned && folder.owner != owners.user) return name + " not owned by " + OwnerName(owners, true);
    // In a sticky folder of root's only an entry's owner may rename or remove it, so
    // nobody else can swap the path below (as /tmp).
    const bool sticky = (folder.mode & S_ISVTX) != 0 && systemOwned;
    // Example: /tmp, root's with mode 1777, passes; any 0775 folder fails, as does a 1777 folder
    // owned by the user.
    if ((folder.mode & kOthersWrite) != 0 && !sticky) return name + " writable by group or others";
    return {};
}

bool Fstat(int fd, const std::filesystem::path& path, PathFacts& facts) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    facts = {path, st.st_uid, st.st_mode};
    return true;
}

Presence Failure(std::string& problem, const std::string& what) {
    problem = what + std::strerror(errno);
    return Presence::Failed;
}

}  // namespace

// Closes the held descriptor before taking other's, so nothing leaks; self-assignment keeps it
// open.
OpenFd& OpenFd::operator=(OpenFd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.Release();
    }
    return *this;
}

OpenFd::~OpenFd() {
    if (fd >= 0) ::close(fd);
}

int OpenFd::Release() { return std::exchange(fd, -1); }

std::string TrustProblem(const TableFacts& facts, const TableOwners& owners) {
    const PathFacts& table = facts.table;
    // A final link is refused before any owner test, from the link's own mode.
    if (S_ISLNK(table.mode)) return "a symbolic link";
    if (!S_ISREG(table.mode)) return "not a regular file";
    // With a user given the file must be that user's, root only if it is that user; otherwise the
    // system owner's.
    if (table.owner != owners.user.value_or(owners.systemOwner)) return "not owned by " + OwnerName(owners, false);
    if ((table.mode & kOthersWrite) != 0) return "writable by group or others";
    // "/" is checked as every other folder: a path is only as safe as its first step.
    if (facts.folders.empty() || facts.folders.back().path != facts.folders.back().path.root_path())
        return "folders not checked up to /";
    for (const PathFacts& folder : facts.folders)
        if (std::string problem = FolderProblem(folder, owners); !problem.empty()) return problem;
    return {};
}

Presence OpenTableFile(const std::filesystem::path& path, TableFacts& facts, OpenFd& file, std::string& problem) {
    facts = {};
    file = OpenFd();
    std::error_code error;
    // lexically_normal resolves "." and ".." as text, before anything is opened; a trailing slash
    // leaves no filename and is refused.
    const std::filesystem::path whole = std::filesystem::absolute(path, error).lexically_normal();
    if (error || !whole.has_filename()) {
        problem = error ? error.message() : "not a file name";
        return Presence::Failed;
    }
    std::filesystem::path here = whole.root_path();
    // Each later folder is opened relative to the descriptor before it, so every step starts from
    // a folder already checked.
    OpenFd folder(::open(here.c_str(), kFolderFlags));
    PathFacts entry;
    if (folder.Get() < 0 || !Fstat(folder.Get(), here, entry)) return Failure(problem, "folder /: ");
    facts.folders.push_back(entry);
    for (const std::filesystem::path& name : whole.parent_path().relative_path()) {
        here /= name;
        OpenFd next(::openat(folder.Get(), name.c_str(), kFolderFlags));
        if (next.Get() < 0 && errno == ENOENT) return Presence::Missing;
        // ELOOP or ENOTDIR means the component is not a folder reached without following a link:
        // refused rather than failed.
        const bool notFolder = next.Get() < 0 && (errno == ELOOP || errno == ENOTDIR);
        if (!notFolder && (next.Get() < 0 || !Fstat(next.Get(), here, entry)))
            return Failure(problem, "folder " + here.string() + ": ");
        if (notFolder || !S_ISDIR(entry.mode)) {
            problem = "folder " + here.string() + " not a folder";
            return Presence::Refused;
        }
        facts.folders.push_back(entry);
        folder = std::move(next);
    }
    // Reversed so the table's own folder is first and / last, as TrustProblem expects.
    std::reverse(facts.folders.begin(), facts.folders.end());

    const std::filesystem::path name = whole.filename();
    file = OpenFd(::openat(folder.Get(), name.c_str(), kFileFlags));
    if (file.Get() < 0 && errno == ENOENT) return Presence::Missing;
    if (file.Get() < 0 && errno == ELOOP) {
        // A link at the end: its own facts, for the refusal to name it.
        struct stat st;
        if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Failure(problem, "");
        facts.table = {whole, st.st_uid, st.st_mode};
        return Presence::Present;
    }
    if (file.Get() < 0 || !Fstat(file.Get(), whole, facts.table)) {
        file = OpenFd();
        return Failure(problem, "");
    }
    return Presence::Present;
}

ReadOutcome ReadOpenFile(int fd, std::size_t limit, std::string& text, std::string& problem) {
    // One byte past limit is asked for, so oversize shows without reading the whole file: with
    // limit 65536, a 70000-byte file stops at 65537 bytes as TooLarge, while exactly 65536 bytes
    // reaches end of file and passes.
    text.assign(limit + 1, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        // pread takes an explicit offset and leaves the file position alone; EINTR is retried.
        const ssize_t got = ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = std::strerror(errno);
            text.clear();
            return ReadOutcome::Failed;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    if (done > limit) {
        text.clear();
        return ReadOutcome::TooLarge;
    }
    return ReadOutcome::Read;
}

}  // namespace orv::utility
