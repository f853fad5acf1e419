// The simulator's server: serves a DeviceBus to other programs over the simulator
// link (see platform/sim/sim_wire.h) and takes the operator's run-time commands from
// stdin and from a control socket beside the main one (PATH.ctl, one command a line).
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>

#include "sim/device_bus.h"

namespace orv::sim {

// Plugs the device a device word describes (see device_spec.h, port= included) into
// the bus: its number, or nullopt with a message when the word or its socket is refused.
std::optional<DeviceId> PlugDevice(DeviceBus& bus, const std::string& spec, std::string& error);

class DevsimServer {
public:
    DevsimServer(DeviceBus& bus, std::string socketPath);
    ~DevsimServer();

    // Binds both sockets; false with a message when that fails.
    bool start(std::string& error);
    // Serves until "quit" or stop(); then removes the sockets.
    void run();
    // Safe from a signal handler.
    void stop();

    std::string controlPath() const { return socketPath + ".ctl"; }
    // Runs one operator command; the reply lines end with "ok" or "error: ...".
    std::string command(const std::string& line);
    // One line per device: number, name, identity, path, port, plugged, answer mode.
    std::string listing();

private:
    struct Connection;
    struct ControlClient;

    void accept(int listenFd, bool control);
    void onRequest(Connection& connection);
    void onHandlePacket(Connection& connection);
    void onControlInput(ControlClient& client);
    void onStdin();
    void hangUp(Connection& connection);
    void reapClosed();

    DeviceBus& bus;
    std::string socketPath;
    int listenFd = -1;
    int controlFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    bool stdinOpen = true;
    std::string stdinBuffer;
    bool quitting = false;
    std::list<std::unique_ptr<Connection>> connections;
    std::list<std::unique_ptr<Connection>> closing;  // hung up, waiting for their pump
    std::list<std::unique_ptr<ControlClient>> controlClients;
};

}  // namespace orv::sim
