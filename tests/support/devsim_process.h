// orvane-devsim started as a child process on a socket in a fresh temporary folder,
// for end-to-end tests; stopped and cleaned up when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orv::testing {

class DevsimProcess {
public:
    DevsimProcess();
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // Starts the simulator with these devices and waits for its ready line; false
    // when it ended first.
    bool Start(const std::vector<std::string>& devices);
    // One command on the control socket; returns its reply.
    std::string Control(const std::string& command);
    // Sends SIGTERM and waits; returns the wait status.
    int Terminate();

    std::string dir, socketPath, tracePath;
    pid_t child = -1;

private:
    std::FILE* output = nullptr;
};

}  // namespace orv::testing
