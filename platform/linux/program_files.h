// Files and processes on Linux: program files written with open()/write() and started
// with posix_spawn(). Files::replaceFile, the data files' replacement every platform
// shares, is defined beside them.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace orv::platform {

class PosixFiles : public Files {
public:
    FileWrite writeProgram(const std::string& path, std::span<const std::uint8_t> bytes) override;
    bool ownProgramExists(const std::string& path) override;
};

class SpawnProcesses : public Processes {
public:
    bool start(const std::string& path) override;

private:
    // The started programs are not watched; the ones that have ended are reaped at the
    // next start so they do not linger as zombies.
    void reapEnded();
    std::vector<pid_t> started;
};

}  // namespace orv::platform
