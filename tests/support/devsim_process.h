// orvane-devsim started as a child process on a socket in a fresh temporary folder, for
// end-to-end tests and benchmarks; stopped and its folder removed when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace orv::testing {

// Whether the simulator writes its trace (tracePath): the tests read it; a benchmark
// leaves it off, as every report written to it costs a flush.
enum class DevsimTrace { On, Off };

class DevsimProcess {
public:
    explicit DevsimProcess(DevsimTrace trace = DevsimTrace::On);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // Starts the simulator with these devices and options (such as "--serial", "download")
    // and waits for its ready line; false when it ended first.
    bool Start(const std::vector<std::string>& args);
    // One command on the control socket; returns its reply.
    std::string Control(const std::string& command);
    // Sends SIGTERM and waits; returns the wait status.
    int Terminate();
    // Waits for the simulator to end by itself; returns the wait status.
    int Wait();
    // What it printed after its ready line, once it has ended.
    std::string RestOfOutput();

private:
    test::TempFolder folder{"orv-devsim"};

public:
    std::string dir = folder.path.string();
    std::string socketPath = dir + "/devsim.sock";
    std::string tracePath;                 // empty without the trace
    std::vector<std::string> serialPorts;  // the serial devices' ports, in the order of their --serial
    pid_t child = -1;

private:
    std::FILE* output = nullptr;  // kept open: a closed pipe would end the child
};

}  // namespace orv::testing
