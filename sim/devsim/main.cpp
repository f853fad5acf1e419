// orvane-devsim: serves virtual devices to programs started with
// ORVANE_DEVSIM=<socket path>, with run-time fault injection.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "sim/devsim/led_window.h"
#include "sim/devsim/server.h"
#include "sim/devsim/serial_device.h"
#include "sim/models/device_spec.h"

namespace {

// The server that the signal handler stops; it is set only after start succeeds and cleared once
// serving has ended.
orv::sim::DevsimServer* runningServer = nullptr;

// Runs for SIGINT and SIGTERM; it only asks the server to stop, which writes one byte to its wake
// pipe, and the serving loop returns by itself.
void OnSignal(int) {
    if (runningServer) runningServer->stop();
}

void PrintHelp() {
    std::printf(
        "Usage: orvane-devsim --socket PATH [--trace FILE] [DEVICE...]\n"
        "With no DEVICE the bus is empty: the programs find nothing.\n"
        "\n"
        "Serves virtual devices to programs started with ORVANE_DEVSIM=PATH.\n"
        "\n"
        "  --socket PATH  Unix socket to serve on; commands are also taken on PATH.ctl\n"
        "  --trace FILE   write every report, one line each: seconds since start, device\n"
        "                 number, '>' to the device or '<' from it, the bytes in hexadecimal\n"
        "  --serial DEVICE  also serve DEVICE (e.g. download:ver=0x0200) on a pseudo-terminal\n"
        "                 whose path is printed: the programs open it as a COM port\n"
        "  --serial-faults LIST  for the serial devices: pace=1 (bytes take their time at\n"
        "                 the baud rate the program set), split=N (reply in N bytes, then\n"
        "                 the rest), noise=N and five=1 (N noise bytes before each reply,\n"
        "                 the last one 5), corrupt=1 (reply checksums off by one)\n"
        "  --window       show the LED controllers' strips live in a window (needs a display)\n"
        "  --help         show this text\n"
        "\n"
        "%s"
        "Devices are numbered from 0 in the order given.\n"
        "\n"
        "Commands, one a line, on stdin or on PATH.ctl (each reply ends with \"ok\" or\n"
        "\"error: ...\"):\n"
        "  list          the devices with their state\n"
        "  unplug N      device N disappears; its open handles fail\n"
        "  replug N      device N is present again\n"
        "  silent N      device N takes reports but answers nothing\n"
        "  answer N      device N answers again at once\n"
        "  late N MS     device N answers MS milliseconds late\n"
        "  status N S    controller N answers with status byte S (0: refuses; 1: normal)\n"
        "  quit          stop serving\n"
        "\n"
        "Example:\n"
        "  orvane-devsim --socket /tmp/orvane.sock touch led:vid=0x1234,pid=0x5678 &\n"
        "  ORVANE_DEVSIM=/tmp/orvane.sock orvane-utility\n",
        orv::sim::DeviceSpecHelp().c_str());
}

// Command-line mistakes end with status 2, while failures to set up files, sockets or ports end
// with 1.
int Usage(const std::string& message) {
    std::fprintf(stderr, "orvane-devsim: %s (see --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath;
    std::string tracePath;
    bool window = false;
    std::vector<std::string> specs;
    std::vector<std::string> serialSpecs;
    orv::sim::SerialFaults serialFaults;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --help wins wherever it stands on the line, before anything is checked or started.
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--window") {
            window = true;
            continue;
        }
        // Every --serial-faults applies to all serial devices, wherever it stands. A later one
        // changes only the keys it names, since all parse into the one SerialFaults:
        // "--serial-faults split=40 --serial-faults noise=3" keeps split=40.
        if (arg == "--serial" || arg == "--serial-faults") {
            if (i + 1 >= argc) return Usage(arg + " needs a value");
            std::string error;
            if (arg == "--serial") serialSpecs.push_back(argv[++i]);
            else if (!orv::sim::ParseSerialFaults(argv[++i], serialFaults, error)) return Usage(error);
        } else if (arg == "--socket" || arg == "--trace") {
            if (i + 1 >= argc) return Usage(arg + " needs a value");
            (arg == "--socket" ? socketPath : tracePath) = argv[++i];
        } else if (arg.starts_with("-")) {
            return Usage("unknown option " + arg);
        } else {
            specs.push_back(arg);
        }
    }
    // Checked after the loop, so --socket may come anywhere on the line.
    if (socketPath.empty()) return Usage("--socket PATH is required");

    orv::platform::SystemClock clock;
    orv::sim::DeviceBus bus(clock);
    // Devices are plugged in the order given, which numbers them 0, 1, ... for the commands.
    for (const std::string& spec : specs) {
        std::string error;
        auto model = orv::sim::MakeDevice(spec, &error);
        if (!model) return Usage(error);
        bus.plug(std::move(model));
    }

    std::FILE* trace = nullptr;
    if (!tracePath.empty()) {
        trace = std::fopen(tracePath.c_str(), "w");
        if (!trace) {
            std::fprintf(stderr, "orvane-devsim: %s: %s\n", tracePath.c_str(), std::strerror(errno));
            return 1;
        }
        // Trace times count from here, just before serving. Each line is flushed at once, so the
        // file is whole up to the last report even if the process is killed.
        const auto start = clock.now();
        bus.setTraceSink([trace, start](const orv::sim::TraceEntry& entry) {
            std::fprintf(trace, "%.3f %d %c", static_cast<double>((entry.time - start).count()) / 1000.0,
                         entry.device, entry.toDevice ? '>' : '<');
            for (std::uint8_t byte : entry.bytes) std::fprintf(trace, " %02X", byte);
            std::fputc('\n', trace);
            std::fflush(trace);
        });
    }

    orv::sim::DevsimServer server(bus, socketPath);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "orvane-devsim: %s\n", error.c_str());
        return 1;
    }
    // Handlers go in only now, so a signal before this point ends the process the default way and
    // OnSignal never sees a half-started server.
    runningServer = &server;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, a write to a pipe or socket whose reader is gone returns an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::fputs(server.listing().c_str(), stdout);
    // Held through unique_ptr, so each device keeps its address while the vector grows; its
    // serving thread captures that address.
    std::vector<std::unique_ptr<orv::sim::SerialDevice>> serialDevices;
    for (const std::string& spec : serialSpecs) {
        // Serial models are built apart from the bus and never plugged, so the bus listing and the
        // numbered commands do not reach them.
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
    std::printf("orvane-devsim: ready on %s (commands on %s)\n", socketPath.c_str(),
                server.controlPath().c_str());
    std::fflush(stdout);
    // Either call blocks until the server quits. Afterwards the serial devices stop when
    // serialDevices is destroyed on return.
    if (window)
        orv::sim::RunWithLedWindow(bus, server, argc, argv);
    else
        server.run();
    runningServer = nullptr;
    // The sink is removed before the file is closed, so no report is written to a closed FILE.
    bus.setTraceSink(nullptr);
    if (trace) std::fclose(trace);
    return 0;
}
