// orvane-devsim: serves virtual devices to programs started with
// ORVANE_DEVSIM=<socket path>, with run-time fault injection.
#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cmdline/parse_line.h"
#include "cmdline/version.h"
#include "platform/clock.h"
#include "platform/write_target.h"
#include "sim/devsim/led_window.h"
#include "sim/devsim/server.h"
#include "sim/devsim/serial_device.h"
#include "sim/models/device_spec.h"
#include "sim/replay/replay_device.h"

namespace {

// Set only after the server has started and cleared once run returns, so a signal outside that
// span finds null and does nothing.
orv::sim::DevsimServer* runningServer = nullptr;

// SIGINT and SIGTERM come here; stopping the server makes run, or the window loop, return to
// main's cleanup.
void OnSignal(int) {
    if (runningServer) runningServer->stop();
}

// What --help prints below the options: the devices, the run-time commands, an example.
std::string HelpFooter() {
    // Kept apart from main only for length; main passes the text to app.footer.
    return "With no DEVICE the bus is empty: the programs find nothing.\n\n" + orv::sim::DeviceSpecHelp() +
           "Devices are numbered from 0 in the order given.\n"
           "\n"
           "Commands, one a line, on stdin or on PATH.ctl (each reply ends with \"ok\" or\n"
           "\"error: ...\"):\n"
           "  list          the devices with their state\n"
           "  plug DEVICE   one more device (e.g. plug touch:port=1-2.3), numbered next\n"
           "  unplug N      device N disappears; its open handles fail\n"
           "  replug N      device N is present again, in the socket it left\n"
           "  replug N port=P  unplugged device N is present again, in socket P\n"
           "  silent N      device N takes reports but answers nothing\n"
           "  answer N      device N answers again at once\n"
           "  late N MS     device N answers MS milliseconds late\n"
           "  status N S    controller N answers with status byte S (0: refuses; 1: normal)\n"
           "  wrong N C     device N answers updater command C with another command's reply\n"
           "  quit          stop serving\n"
           "\n"
           "With --replay FILE the bus holds the devices of a recording (orvane --record FILE):\n"
           "each answers every request with the reply recorded for it, in order, and leaves and\n"
           "comes back where the recording says; each recorded serial port is served on a\n"
           "pseudo-terminal whose path is printed. The first request that differs from the\n"
           "recording stops the replay, with its exchange, byte, and the recorded and sent values.\n"
           "\n"
           "Example:\n"
           "  orvane-devsim --socket /tmp/orvane.sock touch:port=1-2.3 led:vid=0x1234,pid=0x5678 &\n"
           "  ORVANE_DEVSIM=/tmp/orvane.sock orvane-utility\n";
}

constexpr const char* kProgram = "orvane-devsim";

int Usage(const std::string& message) {
    return orv::cmdline::Usage(kProgram, message);
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath;
    std::string tracePath;
    bool window = false;
    std::vector<std::string> specs;
    std::vector<std::string> serialSpecs;
    orv::sim::SerialFaults serialFaults;
    std::string replayPath;
    double speed = 1.0;

    CLI::App app("Serves virtual devices to programs started with ORVANE_DEVSIM=PATH.", kProgram);
    app.set_help_flag("-h,--help", "Show this text and exit");
    app.set_version_flag("--version", orv::cmdline::VersionText(kProgram));
    app.add_option("--socket", socketPath, "Unix socket to serve on; commands are also taken on PATH.ctl")
        ->option_text("PATH");
    app.add_option("--trace", tracePath,
                   "Write every report, one line each: seconds since start, device number, '>' to the "
                   "device or '<' from it, the bytes in hexadecimal")
        ->option_text("FILE");
    // One device per --serial; the option may be given again.
    app.add_option("--serial", serialSpecs,
                   "Also serve DEVICE (e.g. download:ver=0x0200) on a pseudo-terminal whose path is "
                   "printed: the programs open it as a COM port")
        ->option_text("DEVICE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The list is parsed during the command-line parse; a bad one throws ValidationError, so it is
    // reported like any other wrong argument.
    app.add_option_function<std::string>(
           "--serial-faults",
           [&](const std::string& list) {
               std::string error;
               if (!orv::sim::ParseSerialFaults(list, serialFaults, error)) throw CLI::ValidationError(error);
           },
           "For the serial devices: pace=1 (bytes take their time at the baud rate the program set), "
           "split=N (reply in N bytes, then the rest), noise=N and five=1 (N noise bytes before each "
           "reply, the last one 5), corrupt=1 (reply checksums off by one)")
        ->option_text("LIST");
    auto* replay = app.add_option("--replay", replayPath,
                                  "Serve the devices of a recording, answering as they did (no DEVICE then)")
                       ->option_text("FILE");
    // The speed must be positive and is accepted only together with --replay.
    app.add_option("--speed", speed, "With --replay: play the recorded delays this many times faster")
        ->option_text("X")
        ->check(CLI::PositiveNumber)
        ->needs(replay);
    app.add_flag("--window", window, "Show the LED controllers' strips live in a window (needs a display)");
    app.add_option("DEVICE", specs, "Devices to plug into the bus, in order");
    app.footer(HelpFooter());
    if (const auto status = orv::cmdline::ParseLine(app, argc, argv, orv::cmdline::WrongLine::Refused)) return *status;
    // Checked after the parse, so that a wrong argument is named before a missing one.
    if (socketPath.empty()) return Usage("--socket PATH is required");
    // A replay serves only the recording's devices, so it excludes both DEVICE and --serial.
    if (!replayPath.empty() && (!specs.empty() || !serialSpecs.empty()))
        return Usage("--replay serves the recording's devices only: give no DEVICE or --serial with it");

    const auto clock = orv::platform::makeSystemClock();
    orv::sim::DeviceBus bus(*clock);
    std::optional<orv::sim::replay::Script> script;
    std::optional<orv::sim::replay::Referee> referee;
    if (!replayPath.empty()) {
        std::ifstream in(replayPath, std::ios::binary);
        // When the file cannot be opened, the problem comes from errno. When it can, ReadScript
        // fills it in. Either way a missing script ends with status 1.
        std::string problem = in ? std::string() : std::string("cannot be opened: ") + std::strerror(errno);
        if (in) script = orv::sim::replay::ReadScript(in, problem);
        if (!script) {
            std::fprintf(stderr, "orvane-devsim: %s: %s\n", replayPath.c_str(), problem.c_str());
            return 1;
        }
        // One referee judges the recording: the bus replay gets it here, and each serial replay
        // port gets it below.
        referee.emplace(script->exchanges);
        orv::sim::replay::PlugReplay(bus, *script, *referee, speed);
    }
    // Devices are plugged in the order given, which is their numbering from 0. A bad spec is a
    // usage error.
    for (const std::string& spec : specs) {
        std::string error;
        if (!orv::sim::PlugDevice(bus, spec, error)) return Usage(error);
    }

    std::FILE* trace = nullptr;
    if (!tracePath.empty()) {
        // Only a regular file is written: a device or FIFO given as the trace is refused.
        std::string refusal;
        // A refusal is reported through the string; any other failure shows as fd < 0, with errno
        // saying why.
        const int fd = orv::platform::OpenRegularFile(tracePath, O_WRONLY | O_CREAT | O_TRUNC, 0666, refusal);
        if (!refusal.empty()) {
            std::fprintf(stderr, "orvane-devsim: %s\n", refusal.c_str());
            return 1;
        }
        if (fd < 0 || !(trace = ::fdopen(fd, "w"))) {
            std::fprintf(stderr, "orvane-devsim: %s: %s\n", tracePath.c_str(), std::strerror(errno));
            return 1;
        }
        const auto start = clock->now();
        bus.setTraceSink([trace, start](const orv::sim::TraceEntry& entry) {
            // The duration's count is divided by 1000 and printed to three places. A count of 1500
            // from device 0 toward the device prints "1.500 0 >", then each byte as " %02X".
            std::fprintf(trace, "%.3f %d %c", static_cast<double>((entry.time - start).count()) / 1000.0,
                         entry.device, entry.toDevice ? '>' : '<');
            for (std::uint8_t byte : entry.bytes) std::fprintf(trace, " %02X", byte);
            std::fputc('\n', trace);
            // Each line is flushed as it is written, so the trace is complete up to the last
            // report even if the process is killed.
            std::fflush(trace);
        });
    }

    orv::sim::DevsimServer server(bus, socketPath);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "orvane-devsim: %s\n", error.c_str());
        return 1;
    }
    // Set before the handlers are installed, so the first signal can already stop the server.
    runningServer = &server;
    // The first differing request prints its mismatch and stops the server. main then returns 1
    // through Stopped.
    if (referee)
        referee->onStop([&server](const orv::sim::replay::Mismatch& mismatch) {
            std::fprintf(stderr, "orvane-devsim: %s\n", orv::sim::replay::MismatchText(mismatch).c_str());
            server.stop();
        });
    // The empty sigaction leaves no flags set. SIGPIPE is ignored, so a write to a peer that has
    // gone returns an error instead of ending the process.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::fputs(server.listing().c_str(), stdout);
    std::vector<std::unique_ptr<orv::sim::SerialDevice>> serialDevices;
    // There is one serial device per recorded port, and only with a script; the referee always
    // exists when the script does.
    for (std::size_t port = 0; script && port < script->ports.size(); ++port) {
        auto& device = *serialDevices.emplace_back(std::make_unique<orv::sim::SerialDevice>(
            std::make_unique<orv::sim::replay::ReplayPort>(*script, port, *referee)));
        if (!device.Start(error)) {
            std::fprintf(stderr, "orvane-devsim: %s\n", error.c_str());
            return 1;
        }
        std::printf("orvane-devsim: serial replay of %s on %s\n", script->ports[port].path.c_str(),
                    device.PortPath().c_str());
    }
    // Every --serial device shares the same serialFaults.
    for (const std::string& spec : serialSpecs) {
        auto model = orv::sim::MakeDevice(spec, &error);
        if (!model) return Usage(error);
        auto& device = *serialDevices.emplace_back(
            std::make_unique<orv::sim::SerialDevice>(std::move(model), serialFaults));
        if (!device.Start(error)) {
            std::fprintf(stderr, "orvane-devsim: %s\n", error.c_str());
            return 1;
        }
        std::printf("orvane-devsim: serial %s on %s\n", spec.c_str(), device.PortPath().c_str());
    }
    // The ready line comes after every port path is printed. The flush sends the text at once even
    // when stdout is a pipe, which the C library buffers fully.
    std::printf("orvane-devsim: ready on %s (commands on %s)\n", socketPath.c_str(),
                server.controlPath().c_str());
    std::fflush(stdout);
    // Both paths return only once the server has been stopped, by a signal, "quit" or a replay
    // mismatch.
    if (window)
        orv::sim::RunWithLedWindow(bus, server, argc, argv);
    else
        server.run();
    runningServer = nullptr;
    // The sink is cleared before fclose so that no report can be written to a closed stream.
    bus.setTraceSink(nullptr);
    if (trace) std::fclose(trace);
    // Without a replay the result is 0. With one, the summary is printed and the result is 1 when
    // the referee reports Stopped.
    if (!referee) return 0;
    std::printf("orvane-devsim: %s\n", referee->Summary().c_str());
    return referee->Stopped() ? 1 : 0;
}
