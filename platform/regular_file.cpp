#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orv {

namespace {

std::string SystemText() { return std::generic_category().message(errno); }

}  // namespace

RegularFile::RegularFile(std::string path_) : path(std::move(path_)) {
    // A device node is not even opened: opening one may act on the device.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        status = FileStatus::NotRegular;
        return;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemText();
        return;
    }
    // The path may have been replaced since the look above: what counts is what is open.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        error = SystemText();
        ::close(fd);
        fd = -1;
        return;
    }
    if (!S_ISREG(opened.st_mode)) {
        status = FileStatus::NotRegular;
        ::close(fd);
        fd = -1;
        return;
    }
    size = static_cast<std::uint64_t>(opened.st_size);
    status = FileStatus::Ok;
}

RegularFile::~RegularFile() {
    if (fd >= 0) ::close(fd);
}

FileStatus RegularFile::Fail(FileStatus why) {
    if (why == FileStatus::Failed) error = SystemText();
    return why;
}

FileStatus RegularFile::ReadAll(std::span<std::uint8_t> dest) {
    if (status != FileStatus::Ok) return status;
    std::size_t done = 0;
    while (done < dest.size()) {
        const ssize_t n = ::read(fd, dest.data() + done, dest.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return FileStatus::Changed;  // it ended before its size
        } else if (errno != EINTR) {
            return Fail(FileStatus::Failed);
        }
    }
    // One byte more than its size: it grew since it was opened.
    for (;;) {
        std::uint8_t extra = 0;
        const ssize_t n = ::read(fd, &extra, 1);
        if (n == 0) return FileStatus::Ok;
        if (n > 0) return FileStatus::Changed;
        if (errno != EINTR) return Fail(FileStatus::Failed);
    }
}

std::string FileProblemText(const RegularFile& file, FileStatus why) {
    std::string reason;
    switch (why) {
    case FileStatus::NotRegular:
        reason = "It is not an ordinary file.";
        break;
    case FileStatus::Changed:
        reason = "The file changed while it was read.";
        break;
    default:
        reason = file.Error();
        break;
    }
    return "Cannot read the file \"" + file.Path() + "\":\r\n" + reason;
}

}  // namespace orv
