/*
 * Reads, locks and replaces the credential table file for orvane-credentials. A TableLock takes an
 * exclusive flock on <table>.lock, making the table's folders first when asked. ReadTable loads
 * the table and keeps the stat of the file it read. ReplaceTable writes the new table to a
 * temporary file in the same folder and gives it the earlier owner, group and mode. It then checks
 * by device and inode that the path still names the file that was read, and only then renames over
 * it. Each failure is printed with the tool's prefix and returned as false or nullopt.
 */
#include "tools/table_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/write_target.h"
#include "access/credential_source.h"

namespace orv::tools {

namespace {

// Folders this tool makes: the system folder can be read by the programs of every
// operator; any other (a user's settings folder) only by its owner.
constexpr mode_t kSystemFolderMode = 0755;
constexpr mode_t kPrivateFolderMode = 0700;

// Returns false so a caller can report and fail in a single return statement.
bool Fail(const std::string& text) {
    std::cerr << "orvane-credentials: " << text << "\n";
    return false;
}

bool FailWith(const std::string& what, int error) { return Fail(what + ": " + std::strerror(error)); }

// Makes folder and the missing ones above it, each with mode whatever the umask.
bool MakeFolders(const std::filesystem::path& folder, mode_t mode) {
    struct stat info {};
    // An empty folder, as for a bare file name, and an existing path both need nothing made.
    if (folder.empty() || ::stat(folder.c_str(), &info) == 0) return true;
    if (errno != ENOENT) return FailWith("folder " + folder.string(), errno);
    // Parents are made first by recursion. The check that the parent differs from the folder stops
    // at the root, whose parent is itself.
    if (folder.has_parent_path() && folder.parent_path() != folder && !MakeFolders(folder.parent_path(), mode))
        return false;
    if (::mkdir(folder.c_str(), mode) != 0) {
        // EEXIST means the folder appeared between stat and mkdir, which is as good as making it.
        if (errno == EEXIST) return true;  // made by someone else meanwhile
        return FailWith("cannot make folder " + folder.string(), errno);
    }
    // mkdir's mode is cut by the umask, so it is set again through a descriptor. O_NOFOLLOW and
    // O_DIRECTORY make fchmod apply only to the folder itself. errno is kept before close can
    // change it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool set = fd >= 0 && ::fchmod(fd, mode) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return set || FailWith("cannot set the mode of folder " + folder.string(), error);
}

// Returns 0 or an errno value. EINTR is retried, and a write of zero bytes is reported as EIO so
// the loop cannot spin.
int WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Why the path no longer names the file that was read; empty while it does.
std::string Changed(const TableFile& file) {
    struct stat now {};
    const bool exists = ::lstat(file.path.c_str(), &now) == 0;
    // lstat is used, so a link now standing at the path counts as a change. A table that was
    // absent when read must still be absent, with ENOENT.
    const bool same = file.earlier ? exists && now.st_dev == file.earlier->st_dev && now.st_ino == file.earlier->st_ino
                                   : !exists && errno == ENOENT;
    return same ? std::string() : file.path.string() + " changed while it was edited; nothing written";
}

}  // namespace

TableLock::TableLock(const std::filesystem::path& table, bool makeFolders) {
    const std::filesystem::path folder = table.parent_path();
    if (makeFolders) {
        // The system credential folder gets 0755; any other folder gets 0700.
        const bool system = folder == utility::SystemCredentialSource().configFolder;
        if (!MakeFolders(folder, system ? kSystemFolderMode : kPrivateFolderMode)) return;
    }
    const std::string name = table.string() + ".lock";
    std::string refusal;
    // A refusal text from OpenRegularFile is reported as given. Without one, a negative fd leaves
    // the reason in errno.
    fd = platform::OpenRegularFile(name, O_RDONLY | O_CREAT, 0600, refusal);
    if (!refusal.empty()) {
        Fail(refusal);
        return;
    }
    if (fd < 0) {
        const int error = errno;
        // Without makeFolders, a missing folder means there is no table. Held() is then true with
        // no lock file, and the reader goes on to an empty table.
        held = !makeFolders && error == ENOENT && !std::filesystem::exists(folder.empty() ? "." : folder);
        if (!held) FailWith("cannot lock " + name, error);
        return;
    }
    // A non-blocking attempt comes first, so the waiting message appears only when another edit
    // holds the lock. The blocking wait is retried when a signal interrupts it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            FailWith("cannot lock " + name, errno);
            return;
        }
        std::cerr << "orvane-credentials: waiting for another edit of " << table.string() << " to end\n";
        int result = 0;
        while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            FailWith("cannot lock " + name, errno);
            return;
        }
    }
    held = true;
}

TableLock::~TableLock() {
    // Closing the descriptor also releases the flock on it.
    if (fd >= 0) ::close(fd);  // and the lock with it
}

std::optional<TableFile> ReadTable(const std::filesystem::path& path, TableUse use) {
    TableFile file{path, {}, std::nullopt};
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A missing table reads as empty with no earlier stat, so ReplaceTable will require the
        // path to still be absent.
        if (errno == ENOENT) return file;
        FailWith(path.string(), errno);
        return std::nullopt;
    }
    // Renaming over a link would replace the link, not the table it points to.
    if (S_ISLNK(info.st_mode)) {
        Fail(path.string() + " is a symbolic link; give the table's own path with --table");
        return std::nullopt;
    }
    std::string refusal;
    const int fd = platform::OpenRegularFile(path, O_RDONLY, 0, refusal);
    if (fd < 0) {
        refusal.empty() ? FailWith(path.string(), errno) : Fail(refusal);
        return std::nullopt;
    }
    // The fstat of the opened descriptor replaces the lstat, so the stat kept describes the file
    // whose contents were read. errno is saved before the read can change it.
    const bool known = ::fstat(fd, &info) == 0;
    const int error = errno;
    const utility::CredentialTableLoad load = utility::ReadCredentialTable(fd, path);
    ::close(fd);
    if (!known) {
        FailWith(path.string(), error);
        return std::nullopt;
    }
    // Replacing a file with other names would leave them with the old table.
    if (use == TableUse::Edit && info.st_nlink > 1) {
        Fail(path.string() + " has " + std::to_string(info.st_nlink) +
             " hard links; an edit would leave the others with the old table; nothing written");
        return std::nullopt;
    }
    if (load.status != utility::CredentialTableLoad::Status::Loaded) {
        Fail(path.string() + ": " + load.problem);
        return std::nullopt;
    }
    file.table = load.table;
    file.earlier = info;
    return file;
}

bool ReplaceTable(const TableFile& file) {
    const std::string path = file.path.string();
    std::string temporary = path + ".XXXXXX";
    // The temporary file sits in the table's own folder, so the rename stays on one file system
    // and swaps the name in one step.
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) return FailWith("cannot write " + path, errno);
    int error = WriteAll(fd, utility::FormatCredentialTable(file.table));
    // Owner first: a change of owner may clear mode bits.
    if (!error && file.earlier) {
        const struct stat& earlier = *file.earlier;
        // The mask keeps the permission, setuid, setgid and sticky bits of the old file and drops
        // its file type.
        if (::fchown(fd, earlier.st_uid, earlier.st_gid) != 0 || ::fchmod(fd, earlier.st_mode & 07777) != 0)
            error = errno;
    }
    // The data reaches the disk before the rename can make the path point at it.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    // The path is checked only after every write has succeeded, as the last step before the
    // rename.
    const std::string refusal = error ? std::string() : Changed(file);
    if (!error && refusal.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (!error && refusal.empty()) return true;
    ::unlink(temporary.c_str());
    return refusal.empty() ? FailWith("cannot write " + path, error) : Fail(refusal);
}

}  // namespace orv::tools
