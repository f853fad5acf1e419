/*
 * Serves a DeviceBus to other programs over a Unix seqpacket socket, and takes operator commands
 * on a stream socket beside it and on stdin. Each main-socket connection sends one request. OPEN
 * turns it into a handle link whose packets become writes or output reports, and for a readable
 * handle a pump thread sends each report the handle reads back to the client. Everything else runs
 * on run()'s single poll loop. start() must succeed first, stop() wakes the loop through a pipe,
 * hangUp() only marks a connection, and reapClosed() frees it after the round, waiting for its
 * pump when it has one.
 */
#include "sim/devsim/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/sim_wire.h"
#include "sim/models/command_controller.h"
#include "sim/models/device_spec.h"
#include "sim/models/updater_devices.h"

namespace orv::sim {

namespace simwire = platform::simwire;
using platform::HidAccess;
using platform::HidStatus;
using std::chrono::milliseconds;

namespace {

// How often a pump looks for its connection being closed while no report comes.
constexpr milliseconds kPumpPoll{50};

// Fails for a path that would not fit with its terminating NUL; the copy includes the NUL.
bool MakeAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket file left behind by a simulator that is gone is removed; a live one is not,
// and nothing that is not a socket is ever removed.
bool ClaimPath(const std::string& path, int type, std::string& error) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        error = path + ": path too long for a Unix socket";
        return false;
    }
    struct stat info;
    // lstat does not follow a symbolic link, so a link at the path is refused as not a socket.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = path + ": exists and is not a socket; not removing it";
            return false;
        }
        // A probe that connects means something is listening. A refused one means the file is left
        // over, so it is unlinked and bind can use the path again.
        const int probe = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        const bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (live) {
            error = path + ": another simulator is serving there";
            return false;
        }
        ::unlink(path.c_str());
    }
    return true;
}

int Listen(const std::string& path, int type, std::string& error) {
    if (!ClaimPath(path, type, error)) return -1;
    sockaddr_un address;
    MakeAddress(path, address);
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    // The socket file takes the socket's own mode: only its owner may reach the
    // devices, whatever the umask (anyone else could unplug them or answer for them).
    if (fd < 0 || ::fchmod(fd, 0600) != 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0) {
        error = path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the result is not checked, so a failed or
// short send goes unnoticed.
void SendText(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

const char* ModeName(AnswerMode mode) {
    switch (mode) {
    case AnswerMode::Normal: return "answering";
    case AnswerMode::Silent: return "silent";
    case AnswerMode::Late: return "late";
    }
    return "";
}

}  // namespace

// MakeDevice may also fill in a port from the spec. bus.plug reports a refusal by throwing
// invalid_argument, which becomes an error with the spec in front.
std::optional<DeviceId> PlugDevice(DeviceBus& bus, const std::string& spec, std::string& error) {
    std::string port;
    auto model = MakeDevice(spec, &error, &port);
    if (!model) return std::nullopt;
    try {
        return bus.plug(std::move(model), port);
    } catch (const std::invalid_argument& taken) {
        error = spec + ": " + taken.what();
        return std::nullopt;
    }
}

// One connection on the main socket: a request, then (after OPEN) an open handle.
struct DevsimServer::Connection {
    explicit Connection(int fd_) : fd(fd_) {}
    int fd;
    DeviceId device = -1;
    std::unique_ptr<platform::HidHandle> handle;  // set once opened
    std::thread pump;                             // readable handles: bus -> socket
    // stop is set by the main thread to end the pump. finished is the pump's last step, so joining
    // after it never waits. closed is only used on the main thread.
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    bool closed = false;
};

struct DevsimServer::ControlClient {
    explicit ControlClient(int fd_) : fd(fd_) {}
    int fd;
    std::string buffer;
    bool closed = false;
};

DevsimServer::DevsimServer(DeviceBus& bus_, std::string socketPath_)
    : bus(bus_), socketPath(std::move(socketPath_)) {}

// Each pump sees stop within one kPumpPoll read timeout, so the joins end; each socket is closed
// only after its pump is joined.
DevsimServer::~DevsimServer() {
    for (auto& connection : connections) hangUp(*connection);
    closing.splice(closing.end(), connections);
    for (auto& connection : closing) {
        if (connection->pump.joinable()) connection->pump.join();
        ::close(connection->fd);
    }
    for (auto& client : controlClients) ::close(client->fd);
    for (int fd : {listenFd, controlFd, wakeRead, wakeWrite})
        if (fd >= 0) ::close(fd);
}

bool DevsimServer::start(std::string& error) {
    int pipeFds[2];
    // Non-blocking, so run() can drain the pipe without waiting and stop() never blocks. If the
    // pipe is full, it already holds 'q' bytes, the only ones written.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    wakeRead = pipeFds[0];
    wakeWrite = pipeFds[1];
    listenFd = Listen(socketPath, SOCK_SEQPACKET, error);
    if (listenFd < 0) return false;
    controlFd = Listen(controlPath(), SOCK_STREAM, error);
    // If the control socket fails, the main socket file just made is unlinked so no path is left
    // behind.
    if (controlFd < 0) {
        ::unlink(socketPath.c_str());
        return false;
    }
    return true;
}

// Only a single write, so it can be called from a signal handler or another thread; the loop quits
// after the round that reads the byte.
void DevsimServer::stop() {
    const char byte = 'q';
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
}

void DevsimServer::run() {
    // The poll set is rebuilt every round, since connections and control clients come and go.
    while (!quitting) {
        std::vector<pollfd> fds{{wakeRead, POLLIN, 0}, {listenFd, POLLIN, 0}, {controlFd, POLLIN, 0}};
        if (stdinOpen) fds.push_back({STDIN_FILENO, POLLIN, 0});
        // Connection entries start after the three fixed entries, plus stdin while it is still
        // open.
        const std::size_t first = fds.size();
        for (auto& connection : connections) fds.push_back({connection->fd, POLLIN, 0});
        const std::size_t firstControl = fds.size();
        for (auto& client : controlClients) fds.push_back({client->fd, POLLIN, 0});

        // While pumps wait to be joined, poll wakes every 50 ms so reapClosed can release them;
        // otherwise it waits for input.
        if (::poll(fds.data(), fds.size(), closing.empty() ? -1 : static_cast<int>(kPumpPoll.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            char bytes[64];
            // Drains every wake byte; one 'q' among them ends the loop after this round.
            for (ssize_t n; (n = ::read(wakeRead, bytes, sizeof bytes)) > 0;)
                if (std::memchr(bytes, 'q', static_cast<std::size_t>(n))) quitting = true;
        }
        if (fds[1].revents & POLLIN) accept(listenFd, false);
        if (fds[2].revents & POLLIN) accept(controlFd, true);
        // Index 3 is stdin only because stdinOpen has not changed since the set was built this
        // round.
        if (stdinOpen && fds[3].revents) onStdin();

        // Walk the connections polled this round; accepting may have added new ones.
        auto connection = connections.begin();
        for (std::size_t i = first; i < firstControl; ++i) {
            // The iterator moves on even for entries without events, which keeps it in step with
            // fds[i]. hangUp only marks a connection, so none leaves the list before reapClosed.
            auto current = connection++;
            if (!fds[i].revents) continue;
            if ((*current)->handle)
                onHandlePacket(**current);
            else
                onRequest(**current);
        }
        auto client = controlClients.begin();
        // Clients accepted this round were appended after the ones polled, so stopping at
        // fds.size() leaves them to the next round.
        for (std::size_t i = firstControl; i < fds.size(); ++i, ++client)
            if (fds[i].revents) onControlInput(**client);

        // Clients whose input ended are closed and dropped here, after their last replies were
        // sent.
        controlClients.remove_if([](auto& c) {
            if (!c->closed) return false;
            ::close(c->fd);
            return true;
        });
        reapClosed();
    }
    ::unlink(socketPath.c_str());
    ::unlink(controlPath().c_str());
}

void DevsimServer::accept(int fd, bool control) {
    // A failed accept is dropped, and the listener is polled again next round.
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    if (control)
        controlClients.push_back(std::make_unique<ControlClient>(client));
    else
        connections.push_back(std::make_unique<Connection>(client));
}

void DevsimServer::onRequest(Connection& connection) {
    // A single recv holds the whole request, up to kMaxPacket bytes. A failed recv leaves the
    // request empty, which matches no verb and is hung up.
    std::string request(simwire::kMaxPacket, '\0');
    const ssize_t n = ::recv(connection.fd, request.data(), request.size(), 0);
    request.resize(n > 0 ? static_cast<std::size_t>(n) : 0);

    std::istringstream words(request);
    std::string verb;
    words >> verb;
    if (verb == simwire::kOpen) {
        int access = 0;
        std::string path;
        // OPEN carries the access as a number, then the device path.
        words >> access >> path;
        platform::OpenFailure why = platform::OpenFailure::Other;
        auto handle = bus.hidBackend().open(path, static_cast<HidAccess>(access), &why);
        if (handle) {
            const auto identity = handle->attributes();
            const auto caps = handle->capabilities();
            if (identity && caps) {
                connection.handle = std::move(handle);
                // The device number is taken from after the first ':' in the path; unplug uses it
                // to find this handle's socket.
                connection.device = std::stoi(path.substr(path.find(':') + 1));
                SendText(connection.fd, simwire::FormatOpenOk({*identity, *caps}));
                // Write-only handles get no pump, so their link only carries packets from the
                // client.
                if (access == static_cast<int>(HidAccess::Read) ||
                    access == static_cast<int>(HidAccess::ReadWrite)) {
                    // The thread keeps a reference to the Connection. It stays valid because the
                    // Connection is owned through a unique_ptr, so moving it between lists leaves
                    // the object in place, and it is destroyed only after the pump is joined.
                    // Reads time out after kPumpPoll, so stop is seen within 50 ms.
                    connection.pump = std::thread([&connection] {
                        std::uint8_t report[4096];
                        while (!connection.stop) {
                            std::size_t length = 0;
                            const HidStatus status = connection.handle->read(report, kPumpPoll, length);
                            if (status == HidStatus::Timeout) continue;
                            if (status != HidStatus::Ok ||
                                ::send(connection.fd, report, length, MSG_NOSIGNAL) < 0)
                                break;
                        }
                        // The client's poll sees the hang-up: its device is gone.
                        ::shutdown(connection.fd, SHUT_RDWR);
                        connection.finished = true;
                    });
                }
                // A successful OPEN keeps the connection as a handle link; every other request is
                // answered and hung up below.
                return;
            }
            // A handle without attributes or capabilities counts as an Other failure.
            why = platform::OpenFailure::Other;
        }
        // The reply is ERR followed by the failure's numeric value.
        SendText(connection.fd, "ERR " + std::to_string(static_cast<int>(why)));
    } else if (verb == simwire::kList) {
        std::string text;
        // One path per line; a failed listing sends empty text, the same as an empty bus.
        for (const auto& path : bus.hidBackend().listInterfaces().value_or(std::vector<std::string>{}))
            text += path + "\n";
        SendText(connection.fd, text);
    } else if (verb == simwire::kPort) {
        std::string path;
        words >> path;
        SendText(connection.fd, bus.hidBackend().portPath(path));
    } else if (verb == simwire::kChanges) {
        SendText(connection.fd, std::to_string(bus.hidBackend().changeCount().value_or(0)));
    } else if (verb == simwire::kInstances) {
        const auto entries = bus.deviceInstances().list();
        // A failed listing sends the refused marker. Otherwise each entry is one line: 1 or 0 for
        // readable, the port or '-' when there is none, then the id.
        std::string text = entries ? "" : simwire::kRefused;
        for (const auto& entry : entries.value_or(std::vector<platform::InstanceEntry>{}))
            text += (entry.readable ? "1 " : "0 ") + (entry.portPath.empty() ? "-" : entry.portPath) + " " + entry.id +
                    "\n";
        SendText(connection.fd, text);
    }
    // Every request other than a successful OPEN ends the connection, including unknown verbs and
    // failed opens.
    hangUp(connection);
}

void DevsimServer::onHandlePacket(Connection& connection) {
    std::uint8_t packet[4096];
    const ssize_t n = ::recv(connection.fd, packet, sizeof packet, 0);
    // End of stream or an error hangs up the link.
    if (n <= 0) {
        hangUp(connection);
        return;
    }
    // Byte 0 is the tag and the rest is the report. A one-byte packet gives an empty report, and
    // an unknown tag is ignored.
    const std::span<const std::uint8_t> report(packet + 1, static_cast<std::size_t>(n) - 1);
    // A failed write (unplugged, too long) has no answer on this link: the client
    // sees the hang-up, or checks the length itself.
    if (packet[0] == simwire::kTagWrite)
        connection.handle->write(report, milliseconds(0));
    else if (packet[0] == simwire::kTagSetOutput)
        connection.handle->sendOutputReport(report);
}

// Ends a connection at once for the client; run() releases it after this round.
void DevsimServer::hangUp(Connection& connection) {
    ::shutdown(connection.fd, SHUT_RDWR);
    // The shutdown wakes the client and makes the pump's next send fail, and stop ends the pump's
    // loop at its next read timeout. The socket stays open until reapClosed, so its number is not
    // reused while a pump may still send on it.
    connection.stop = true;
    connection.closed = true;
}

// Releases the connections hung up this round; one with a pump waits for it to stop.
void DevsimServer::reapClosed() {
    // Closed connections that have a pump move to closing; the rest are closed and freed at once.
    for (auto it = connections.begin(); it != connections.end();) {
        if (!(*it)->closed) {
            ++it;
        } else if ((*it)->pump.joinable()) {
            closing.push_back(std::move(*it));
            it = connections.erase(it);
        } else {
            ::close((*it)->fd);
            it = connections.erase(it);
        }
    }
    closing.remove_if([](auto& connection) {
        // Only finished pumps are joined, so run() never waits on one.
        if (!connection->finished) return false;
        connection->pump.join();
        ::close(connection->fd);
        return true;
    });
}

void DevsimServer::onControlInput(ControlClient& client) {
    char bytes[1024];
    const ssize_t n = ::recv(client.fd, bytes, sizeof bytes, 0);
    // End or error marks the client closed, and run() closes its socket after this round.
    if (n <= 0) {
        client.closed = true;
        return;
    }
    client.buffer.append(bytes, static_cast<std::size_t>(n));
    // A line can arrive over several reads, e.g. "unpl" then "ug 0\n". Only complete lines run, in
    // order, each answered at once; the rest waits in the buffer.
    for (auto end = client.buffer.find('\n'); end != std::string::npos; end = client.buffer.find('\n')) {
        const std::string reply = command(client.buffer.substr(0, end));
        client.buffer.erase(0, end + 1);
        SendText(client.fd, reply);
    }
}

void DevsimServer::onStdin() {
    char bytes[1024];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) {
        // Started without a terminal (from a test or a script): the control socket stays.
        stdinOpen = false;
        return;
    }
    stdinBuffer.append(bytes, static_cast<std::size_t>(n));
    // Lines from stdin are handled the same way; each reply is flushed so a script reading stdout
    // gets it at once.
    for (auto end = stdinBuffer.find('\n'); end != std::string::npos; end = stdinBuffer.find('\n')) {
        const std::string reply = command(stdinBuffer.substr(0, end));
        stdinBuffer.erase(0, end + 1);
        std::fputs(reply.c_str(), stdout);
        std::fflush(stdout);
    }
}

std::string DevsimServer::listing() {
    std::string text;
    for (DeviceId id : bus.devices()) {
        const DeviceIdentity identity = bus.identity(id);
        char line[120];
        // snprintf cuts the fixed fields at the buffer's size if the name is long; the path and
        // port are appended as strings after it.
        std::snprintf(line, sizeof line, "%d %-22s %04X:%04X len %u page %04X:%u ", id, identity.name.c_str(),
                      identity.vendorId, identity.productId, identity.inputReportByteLength, identity.usagePage,
                      identity.usage);
        // The port is the operator's word, of any length.
        text += line + PathOf(id) + " port " + bus.portPath(id) + (bus.present(id) ? " plugged " : " unplugged ") +
                ModeName(bus.answerMode(id)) + "\n";
    }
    return text;
}

std::string DevsimServer::command(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    // A blank line gets no reply at all, not even ok.
    if (verb.empty()) return "";
    if (verb == "list") return listing() + "ok\n";
    // Only sets the flag: the loop ends after the current round, so this ok is still sent.
    if (verb == "quit") {
        quitting = true;
        return "ok\n";
    }
    if (verb == "plug") {
        std::string spec;
        std::string error;
        if (!(words >> spec)) return "error: plug needs a device, e.g. plug touch:port=1-2.3\n";
        const auto plugged = PlugDevice(bus, spec, error);
        if (!plugged) return "error: " + error + "\n";
        return "device " + std::to_string(*plugged) + "\nok\n";
    }
    // Numbers run from 0 to one below the bus's device count, so with three devices "unplug 3" is
    // refused.
    DeviceId id = -1;
    if (!(words >> id) || id < 0 || static_cast<std::size_t>(id) >= bus.devices().size())
        return "error: " + verb + " needs a device number from the list\n";
    // The bus unplugs the device first, then the sockets of handles open on it are shut down.
    if (verb == "unplug") {
        bus.unplug(id);
        // Handles without a pump learn it from the hang-up as well.
        for (auto& connection : connections)
            if (connection->handle && connection->device == id) ::shutdown(connection->fd, SHUT_RDWR);
    } else if (verb == "replug") {
        std::string word;
        std::string port;  // empty: the socket it left
        // An optional second word must be port= followed by a non-empty port; "port=" alone is
        // refused.
        if (words >> word) {
            if (!word.starts_with("port=") || word.size() == 5)
                return "error: replug takes a device number and optionally port=P, e.g. port=1-2.3\n";
            port = word.substr(5);
        }
        try {
            bus.replug(id, port);
        } catch (const std::invalid_argument& taken) {
            return "error: " + std::string(taken.what()) + "\n";
        }
    } else if (verb == "silent") {
        bus.setAnswerMode(id, AnswerMode::Silent);
    } else if (verb == "answer") {
        bus.setAnswerMode(id, AnswerMode::Normal);
    } else if (verb == "late") {
        long delay = -1;
        // The delay is in milliseconds; a missing or negative value is refused.
        if (!(words >> delay) || delay < 0) return "error: late needs a device number and milliseconds\n";
        bus.setAnswerMode(id, AnswerMode::Late, milliseconds(delay));
    } else if (verb == "status") {
        int status = -1;
        if (!(words >> status) || status < 0 || status > 255)
            return "error: status needs a device number and a status byte\n";
        bool controller = false;
        // Only CommandController models take a status; for any other model, controller stays false
        // and the command fails.
        bus.withModel(id, [&](DeviceModel& model) {
            if (auto* commands = dynamic_cast<CommandController*>(&model)) {
                commands->replyStatus = static_cast<std::uint8_t>(status);
                controller = true;
            }
        });
        if (!controller) return "error: device " + std::to_string(id) + " is not a controller\n";
    } else if (verb == "wrong") {
        int code = -1;
        if (!(words >> code) || code < 0 || code > 255)
            return "error: wrong needs a device number and a command code\n";
        bool answers = false;
        bus.withModel(id, [&](DeviceModel& model) {
            if (auto* device = dynamic_cast<DfuDevice*>(&model)) {
                device->wrongReplyTo = static_cast<std::uint8_t>(code);
                answers = true;
            }
        });
        if (!answers) return "error: device " + std::to_string(id) + " does not take updater commands\n";
    } else {
        return "error: unknown command \"" + verb +
               "\" (list, plug, unplug, replug, silent, answer, late, status, wrong, quit)\n";
    }
    return "ok\n";
}

}  // namespace orv::sim
