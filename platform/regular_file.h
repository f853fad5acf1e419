// A file that the operator or the settings name, read so that it cannot hang the
// window: opened without blocking (a FIFO or a device node never waits for a
// writer), taken only when it is a regular file, and read only up to the size it had
// when it was opened. A file that grows or shrinks meanwhile is not read as whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orv {

enum class FileStatus {
    Ok,
    CannotOpen,  // missing, no access, ...: error holds the system's text
    NotRegular,  // a directory, FIFO, device node or socket
    Changed,     // its size changed while it was read
    Failed,      // a read failed: error holds the system's text
};

class RegularFile {
public:
    explicit RegularFile(std::string path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // CannotOpen or NotRegular when the file is not open; Ok otherwise.
    FileStatus Status() const { return status; }
    const std::string& Path() const { return path; }
    const std::string& Error() const { return error; }
    // The size when it was opened.
    std::uint64_t Size() const { return size; }

    // Reads the whole file into dest, which holds exactly Size() bytes.
    FileStatus ReadAll(std::span<std::uint8_t> dest);

private:
    FileStatus Fail(FileStatus why);

    std::string path;
    int fd = -1;
    FileStatus status = FileStatus::CannotOpen;
    std::string error;
    std::uint64_t size = 0;
};

// The operator's text for a file that could not be read: its path and why.
std::string FileProblemText(const RegularFile& file, FileStatus why);

}  // namespace orv
