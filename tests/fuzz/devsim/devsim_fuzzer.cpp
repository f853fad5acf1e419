// Feeds arbitrary text to orvane-devsim's parsers: the first line as a device
// description (and as a serial fault list), every later line as a run-time command to
// a simulator serving that device (or a touch controller). Besides sanitizer findings
// it aborts when a refusal has no reason or a command's reply ends in neither "ok"
// nor an error line.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "sim/device_bus.h"
#include "sim/devsim/serial_device.h"
#include "sim/devsim/server.h"
#include "sim/models/device_spec.h"
#include "sim/models/touch_controller.h"

namespace {

class StillClock : public orv::platform::Clock {
public:
    std::chrono::milliseconds now() override { return std::chrono::milliseconds(0); }
    void sleep(std::chrono::milliseconds) override {}
    orv::platform::LocalTime localTime() override { return {}; }
};

bool EndsWell(const std::string& reply) {
    if (reply.empty()) return true;
    const std::size_t last = reply.rfind('\n', reply.size() - 2);
    const std::string line = reply.substr(last == std::string::npos ? 0 : last + 1);
    return line == "ok\n" || line.rfind("error: ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv::sim;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string spec;
    std::getline(lines, spec);

    std::string error;
    SerialFaults faults;
    if (!ParseSerialFaults(spec, faults, error) && error.empty()) std::abort();
    error.clear();
    auto model = MakeDevice(spec, &error);
    if (!model && error.empty()) std::abort();
    if (!model) model = std::make_unique<TouchController>();

    StillClock clock;
    DeviceBus bus(clock, [](std::chrono::milliseconds) {});
    bus.plug(std::move(model));
    DevsimServer server(bus, "/nonexistent/orv-fuzz.sock");
    for (std::string line; std::getline(lines, line);)
        if (!EndsWell(server.command(line))) std::abort();
    return 0;
}
