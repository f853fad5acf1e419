// orvane-devsim as a child process on a socket in a fresh temporary folder, with the
// serial devices' pseudo-terminal paths it prints; stopped and removed on destruction.
#pragma once

#include <sys/types.h>

#include <cstdio>

#include <string>
#include <vector>

namespace orv::bench {

class DevsimChild {
public:
    DevsimChild();
    ~DevsimChild();
    DevsimChild(const DevsimChild&) = delete;
    DevsimChild& operator=(const DevsimChild&) = delete;

    // Starts `orvane-devsim --socket ... args...` and waits for its ready line.
    bool Start(const std::vector<std::string>& args);

    std::string dir, socketPath;
    std::vector<std::string> serialPorts;  // in the order of the --serial arguments

private:
    pid_t child = -1;
    std::FILE* output = nullptr;  // kept open: a closed pipe would end the child
};

}  // namespace orv::bench
