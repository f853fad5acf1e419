// ORVANE_RECORD: read once where the system's platform and serial ports are made, so that
// every platform and port of the run records into the one file it names.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace orv::platform {
namespace {

using nlohmann::json;

// The run's recording is chosen once a process: this binary's only test.
TEST(SystemRecording, EveryPlatformAndPortOfTheRunRecordsIntoTheNamedFile) {
    test::TempFolder folder{"orv-record"};
    const auto file = folder.path / "run.jsonl";
    ::setenv("ORVANE_RECORD", file.c_str(), 1);
    ::unsetenv("ORVANE_DEVSIM");
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);

    ASSERT_TRUE(makeSystemPlatform()->hid().listInterfaces());
    const std::vector<std::uint8_t> bytes{0x55, 0xAA};
    for (int run = 0; run < 2; ++run) {
        const auto ports = makeSystemSerialPorts();
        SerialOpenError why;
        auto port = ports->Open(name, why);
        ASSERT_TRUE(port) << why.error;
        EXPECT_EQ(port->Write(bytes), 2u);
    }
    ::close(master);
    ::close(slave);
    ::unsetenv("ORVANE_RECORD");

    std::ifstream in(file);
    std::vector<std::string> events;
    int headers = 0;
    for (std::string line; std::getline(in, line);) {
        const json event = json::parse(line);
        if (event.contains("recording")) ++headers;
        if (event.value("ev", "").starts_with("serial_"))
            events.push_back(event["ev"].get<std::string>() + " " + event.value("bytes", ""));
    }
    EXPECT_EQ(headers, 1);
    const std::vector<std::string> once{"serial_open ", "serial_write 55aa", "serial_close "};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(events, twice);
}

}  // namespace
}  // namespace orv::platform
