// Whether a credential table may be believed, with the checks sudo and sshd make of
// their own files: the file and every folder up to "/" owned by the right account and
// writable by nobody else. The file is opened once, each folder from "/" down relative
// to the one above and never through a link, and every fact is taken from the open
// descriptors, so nothing swapped in the path between the checks and the reading can be
// read. The checks run over those facts, so that made-up facts can try every case
// without root.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::utility {

struct PathFacts {
    std::filesystem::path path;
    uid_t owner = 0;
    mode_t mode = 0;  // file type and permission bits, as fstat gives them
};

struct TableFacts {
    PathFacts table;
    std::vector<PathFacts> folders;  // the table's folder first, "/" last
};

// Who may own the table: systemOwner (root) for the system table, user for a per-user
// one. Folders may be root's, systemOwner's, or also user's for a per-user table.
struct TableOwners {
    uid_t systemOwner = 0;
    std::optional<uid_t> user;  // set for a per-user table
};

// Empty when the table can be trusted, otherwise why not (no entry's content).
std::string TrustProblem(const TableFacts& facts, const TableOwners& owners);

// A descriptor that is closed when it goes.
class OpenFd {
public:
    explicit OpenFd(int fd = -1) : fd(fd) {}
    OpenFd(OpenFd&& other) noexcept : fd(other.Release()) {}
    OpenFd& operator=(OpenFd&& other) noexcept;
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    ~OpenFd();
    int Get() const { return fd; }
    int Release();

private:
    int fd;
};

enum class Presence { Present, Missing, Refused, Failed };
// Opens path for reading (the path made absolute and lexically normal) and gathers the
// facts of the file and of every folder above it. A link at the end is Present with the
// link's facts and no descriptor; a link or a file in place of a folder is Refused; any
// other error but a missing name is Failed (problem says why). A FIFO or device is
// opened without waiting, and the facts say what it is.
Presence OpenTableFile(const std::filesystem::path& path, TableFacts& facts, OpenFd& file, std::string& problem);

enum class ReadOutcome { Read, TooLarge, Failed };
// The whole content of the file open at fd, read from its start; TooLarge when it holds
// more than limit bytes, Failed with problem when it cannot be read.
ReadOutcome ReadOpenFile(int fd, std::size_t limit, std::string& text, std::string& problem);

}  // namespace orv::utility
