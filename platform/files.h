// Ordinary files the programs write and start: the written-out companion programs, and
// the log and diagnosis files the operator names.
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
        Refused,     // something other than a regular file is there; left untouched
    };
    Outcome outcome = Outcome::Written;
    std::string error;  // the system's text, or what is there when Refused
};

class Files {
public:
    virtual ~Files() = default;
    // Creates or truncates path as a program file (mode 0755) and writes bytes to it.
    // Only a regular file is truncated: anything else at path, a symbolic link too, is
    // Refused.
    virtual FileWrite writeProgram(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
    // True when path is a program file this user may start without running someone
    // else's code: a regular file (not a link) owned by this user that no one else may
    // write.
    virtual bool ownProgramExists(const std::string& path) = 0;
    // Replaces the file at path with bytes whole, or leaves it as it was: the bytes go to
    // a new file in the same folder, which takes path's name only once all of them are
    // flushed to the disk; on a failure it is removed again. The new file keeps the mode
    // of the one it replaces. Only a regular file is replaced: anything else at path is
    // Refused, before the new file is made and again before it takes the name.
    // NotCreated when that file cannot be made, Failed when writing, flushing or
    // renaming it fails. The system's files unless overridden.
    virtual FileWrite replaceFile(const std::string& path, std::span<const std::uint8_t> bytes);
};

}  // namespace orv::platform
