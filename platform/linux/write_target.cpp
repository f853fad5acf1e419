#include "platform/write_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orv::platform {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "of an unknown kind";
}

}  // namespace

std::string NotRegularFile(const std::string& path, mode_t mode) {
    if (S_ISREG(mode)) return {};
    return path + " is " + KindOf(mode) + ", not a regular file";
}

WriteTarget InspectWriteTarget(const std::string& path) {
    WriteTarget target;
    // Any failure but absence is left to the write itself, which reports its own error.
    target.exists = ::lstat(path.c_str(), &target.info) == 0;
    if (target.exists) target.refusal = NotRegularFile(path, target.info.st_mode);
    return target;
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode, std::string& refusal) {
    refusal = InspectWriteTarget(path).refusal;
    if (!refusal.empty()) return -1;
    // Should a FIFO or a terminal be swapped in after the check: no wait for a reader,
    // no controlling terminal taken, and no link followed.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    refusal = NotRegularFile(path, opened.st_mode);
    if (refusal.empty()) return fd;
    ::close(fd);
    return -1;
}

}  // namespace orv::platform
