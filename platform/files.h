// Ordinary files the programs write and start: the written-out companion programs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orv::platform {

struct FileWrite {
    enum class Outcome {
        Written,
        NotCreated,  // could not be created or truncated (in use, read-only, no access)
        Failed,      // created, but writing or closing failed
    };
    Outcome outcome = Outcome::Written;
    std::string error;  // the system's text for Failed
};

class Files {
public:
    virtual ~Files() = default;
    // Creates or truncates path as a program file (mode 0755) and writes bytes to it.
    // A symbolic link at path is never written through.
    virtual FileWrite writeProgram(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
    // True when path is a program file this user may start without running someone
    // else's code: a regular file (not a link) owned by this user that no one else may
    // write.
    virtual bool ownProgramExists(const std::string& path) = 0;
};

}  // namespace orv::platform
