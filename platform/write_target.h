// The place a file is written to by a name given from outside (an operator's path, a
// command line option): nothing yet or a regular file may be written; anything else
// there (a device node, a FIFO, a socket, a folder, a symbolic link) is refused and
// left untouched.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace orv::platform {

struct WriteTarget {
    bool exists = false;  // path names something (lstat() succeeded)
    struct stat info {};  // lstat() of path when it exists
    std::string refusal;  // why path must not be written, naming it; empty when it may be
};

WriteTarget InspectWriteTarget(const std::string& path);

// "PATH is a FIFO, not a regular file" and the like; empty for a regular file.
std::string NotRegularFile(const std::string& path, mode_t mode);

// open(path, flags, mode) for a file that must be regular: a path holding anything else
// is refused before it is opened, so that no device is opened and no FIFO waited on,
// and an opened file is checked again in case the path was swapped in between. The
// file descriptor; -1 with errno when open() failed, or -1 with refusal set.
int OpenRegularFile(const std::string& path, int flags, mode_t mode, std::string& refusal);

}  // namespace orv::platform
