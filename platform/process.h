// Starting another program. The path is handed over as the program itself, never as a
// command line for a shell, so nothing in it is interpreted.
#pragma once

#include <string>

namespace orv::platform {

class Processes {
public:
    virtual ~Processes() = default;
    // Starts the program file at path without waiting for it: no arguments but the path
    // itself, no inherited descriptors, the caller's environment and current directory.
    // False when it could not be started.
    virtual bool start(const std::string& path) = 0;
};

}  // namespace orv::platform
