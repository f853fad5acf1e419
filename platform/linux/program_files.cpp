#include "platform/linux/program_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/write_target.h"

extern char** environ;

namespace orv::platform {

namespace {

constexpr mode_t kProgramMode = 0755;

FileWrite Failed(int error) {
    return {FileWrite::Outcome::Failed, std::strerror(error)};
}

FileWrite Refused(std::string refusal) {
    return {FileWrite::Outcome::Refused, std::move(refusal)};
}

// Writes all of bytes to fd: 0, or the errno of the failure.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? errno : EIO;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// A new file in path's folder, named after path, created with the umask applied; its
// name goes to name. -1 with errno when none could be made.
int CreateBeside(const std::string& path, std::string& name) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = path + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".part";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

FileWrite Files::replaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const WriteTarget earlier = InspectWriteTarget(path);
    if (!earlier.refusal.empty()) return Refused(earlier.refusal);
    std::string temporary;
    const int fd = CreateBeside(path, temporary);
    if (fd < 0) return {FileWrite::Outcome::NotCreated, std::strerror(errno)};
    int error = 0;
    if (earlier.exists && ::fchmod(fd, earlier.info.st_mode & 07777) != 0) error = errno;
    if (!error) error = WriteAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    // The path may have been given to something else while the bytes were written.
    std::string refusal = error ? std::string() : InspectWriteTarget(path).refusal;
    if (!error && refusal.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error || !refusal.empty()) {
        ::unlink(temporary.c_str());
        return error ? Failed(error) : Refused(std::move(refusal));
    }
    return {};
}

FileWrite PosixFiles::writeProgram(const std::string& path, std::span<const std::uint8_t> bytes) {
    // A running program file refuses the truncation (ETXTBSY): the caller then starts it as it is.
    std::string refusal;
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, kProgramMode, refusal);
    if (!refusal.empty()) return Refused(std::move(refusal));
    if (fd < 0) return {FileWrite::Outcome::NotCreated, std::strerror(errno)};
    // An earlier file keeps its mode through O_TRUNC; the program must be executable.
    if (::fchmod(fd, kProgramMode) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(error);
    }
    if (const int error = WriteAll(fd, bytes)) {
        ::close(fd);
        return Failed(error);
    }
    if (::close(fd) != 0) return Failed(errno);
    return {};
}

bool PosixFiles::ownProgramExists(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool SpawnProcesses::start(const std::string& path) {
    reapEnded();
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // Only standard input, output and error go to the new program.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return false;
    started.push_back(pid);
    return true;
}

void SpawnProcesses::reapEnded() {
    std::erase_if(started, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace orv::platform
