// orvane capture export: a recording's reports as pcapng, and the recordings refused.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/capture_export.h"
#include "platform/record/recording_reader.h"
#include "tests/cli/orvane_process.h"

namespace orv::cli {
namespace {

// The header line every recording here starts with; the first test shows each event's t_us being
// added to its started_utc for the packet timestamps.
const std::string kHeader =
    R"({"recording":"orvane","version":1,"program":"orvane","program_version":"0.1.0","started_utc":"2026-01-02T03:04:05Z"})"
    "\n";

// Builds one device line for a node at a port with fixed ids and report lengths, so the tests vary
// only the node and the port.
std::string Device(const std::string& node, const std::string& port) {
    return R"({"t_us":0,"ev":"device","node":")" + node + R"(","port":")" + port +
           R"(","vendor":4660,"product":22136,"instance":"","usage_page":65280,"usage":1,"input_report_length":65,"output_report_length":65})"
           "\n";
}

// Runs ExportPcapng on in-memory streams and hands back both the result and everything written, so
// the bytes can be checked on their own.
CaptureExport Export(const std::string& recording, std::string& pcapng) {
    std::istringstream in(recording);
    std::ostringstream out;
    CaptureExport exported = ExportPcapng(in, out);
    pcapng = out.str();
    return exported;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Pins the whole file for one two-byte write: a 28-byte section header, a 20-byte interface block,
// then one 100-byte packet block.
TEST(CaptureExport, OneWriteIsASectionAnInterfaceAndOnePacketByteForByte) {
    const std::string recording = kHeader + Device("/dev/hidraw3", "3-1.2") +
                                  R"({"t_us":1500002,"ev":"write","node":"/dev/hidraw3","bytes":"01ff","status":"ok","timeout_ms":1000})"
                                  "\n";
    std::string pcapng;
    const CaptureExport exported = Export(recording, pcapng);
    ASSERT_EQ(exported.problem, "");
    EXPECT_EQ(exported.packets, 1u);
    // 2026-01-02T03:04:05Z is 1767323045 s; plus 1.500002 s.
    const std::uint64_t time = 1767323046500002;
    std::vector<std::uint8_t> expected = {
        // Section Header Block: type, length 28, byte-order magic, version 1.0, length unknown, length.
        0x0A, 0x0D, 0x0D, 0x0A, 28, 0, 0, 0, 0x4D, 0x3C, 0x2B, 0x1A, 1, 0, 0, 0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 28, 0, 0, 0,
        // Interface Description Block: type 1, length 20, link type 220, reserved, snap length 0, length.
        1, 0, 0, 0, 20, 0, 0, 0, 220, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0,
        // Enhanced Packet Block: type 6, length 100, interface 0.
        6, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    // The block timestamp is the microsecond count split into its high and then its low 32-bit
    // half, each little-endian.
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>((time >> 32) >> (8 * i)));
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(time >> (8 * i)));
    // The captured and original lengths are both 66, the 64-byte USB header plus the two report
    // bytes.
    const std::vector<std::uint8_t> lengths = {66, 0, 0, 0, 66, 0, 0, 0};
    expected.insert(expected.end(), lengths.begin(), lengths.end());
    // The 64-byte USB header, then the report 01 ff padded with zeros to four bytes, then the
    // block length repeated; 28 + 64 + 4 + 4 gives the 100 in the block header.
    const std::vector<std::uint8_t> usb = {
        0, 0, 0, 0, 0, 0, 0, 0,          // packet id
        'C', 1, 0x01, 1, 3, 0, '-', 0,   // completion, interrupt, endpoint 1 OUT, device 1, bus 3, no setup, data
        0xA6, 0x35, 0x57, 0x69, 0, 0, 0, 0,  // seconds 1767323046
        0x22, 0xA1, 0x07, 0x00,          // microseconds 500002
        0, 0, 0, 0,                      // status
        2, 0, 0, 0, 2, 0, 0, 0,          // transfer and captured length
        0, 0, 0, 0, 0, 0, 0, 0,          // setup
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x01, 0xFF, 0, 0,                // the report, padded
        100, 0, 0, 0};
    expected.insert(expected.end(), usb.begin(), usb.end());
    EXPECT_EQ(Bytes(pcapng), expected);
}

// The device address byte and bus of each packet, in the file's order.
std::vector<std::pair<int, int>> Devices(const std::string& pcapng) {
    // Starts at byte 48, just past the 28-byte section header and the 20-byte interface block.
    std::vector<std::pair<int, int>> devices;
    // Stops once fewer than 96 bytes remain, which is a packet block with no report: a 28-byte
    // block header, a 64-byte USB header and the trailing length.
    for (std::size_t at = 48; at + 32 + 64 <= pcapng.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(pcapng[i]); };
        // The USB header starts 28 bytes into the block; its byte 11 is the device and bytes 12
        // and 13 the bus, little-endian, as laid out in the first test.
        const std::size_t usb = at + 28;
        devices.emplace_back(byte(usb + 11), byte(usb + 12) | byte(usb + 13) << 8);
        // Steps by the block's own length, read from its low three bytes.
        at += byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16;
    }
    return devices;
}

TEST(CaptureExport, EachPortIsOneDeviceOnItsBusAndCollectionsShareIt) {
    // Every report is one byte at t_us 5, so events with equal times must be accepted.
    auto report = [](const std::string& node, const char* ev) {
        return std::string(R"({"t_us":5,"ev":")") + ev + R"(","node":")" + node +
               R"(","bytes":"02","status":"ok"})" "\n";
    };
    const std::string recording = kHeader + Device("/dev/hidraw1", "1-2") + Device("/dev/hidraw2", "1-3") +
                                  Device("/dev/hidraw2#2", "1-3") + Device("sim:0", "") +
                                  Device("/dev/hidraw5", "2-1") + report("/dev/hidraw1", "write") +
                                  report("/dev/hidraw2", "read") + report("/dev/hidraw2#2", "set_output") +
                                  report("sim:0", "write") + report("/dev/hidraw5", "read");
    std::string pcapng;
    ASSERT_EQ(Export(recording, pcapng).problem, "");
    // Ports 1-2 and 1-3 are devices 1 and 2 on bus 1, and the #2 node on port 1-3 shares device 2.
    // The simulator node, with no port, is device 1 on bus 0, and port 2-1 is device 1 on bus 2.
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 1}, {2, 1}, {1, 0}, {1, 2}};
    EXPECT_EQ(Devices(pcapng), expected);
}

// Only the last line, a read carrying bytes, becomes a packet; the open, the timed-out read
// without bytes, the serial write and the unknown kind are skipped without a problem.
TEST(CaptureExport, ReadsWithoutBytesAndOtherEventsAreLeftOut) {
    const std::string recording =
        kHeader + Device("/dev/hidraw3", "1-1") +
        R"({"t_us":1,"ev":"open","node":"/dev/hidraw3","access":"read_write","outcome":"ok"})" "\n"
        R"({"t_us":2,"ev":"read","node":"/dev/hidraw3","status":"timeout","timeout_ms":10})" "\n"
        R"({"t_us":3,"ev":"serial_write","path":"/dev/ttyUSB0","bytes":"00","offered":1,"status":"ok"})" "\n"
        R"({"t_us":4,"ev":"future_kind","node":"/dev/hidraw3","extra":[1,2]})" "\n"
        R"({"t_us":5,"ev":"read","node":"/dev/hidraw3","bytes":"0102","status":"ok","timeout_ms":10})" "\n";
    std::string pcapng;
    const CaptureExport exported = Export(recording, pcapng);
    EXPECT_EQ(exported.problem, "");
    EXPECT_EQ(exported.packets, 1u);
}

TEST(CaptureExport, RefusedRecordingsNameTheirLine) {
    const std::string device = Device("/dev/hidraw3", "1-1");
    const std::string write = R"({"t_us":9,"ev":"write","node":"/dev/hidraw3","bytes":"01","status":"ok"})" "\n";
    const struct {
        const char* name;
        std::string recording;
        std::string problem;
    } cases[] = {
        {"empty", "", "line 1: the file is empty: no recording header"},
        {"truncated", kHeader + device + write.substr(0, 30), "line 3: cut short (no line end): the recording is truncated"},
        {"time going back", kHeader + device + write + R"({"t_us":8,"ev":"close","node":"/dev/hidraw3"})" "\n",
         "line 4: t_us 8 goes back before the line above's 9"},
        {"bad hex", kHeader + device + R"({"t_us":9,"ev":"write","node":"/dev/hidraw3","bytes":"0g","status":"ok"})" "\n",
         "line 3: bytes that are not lower-case hex, two digits a byte"},
        {"odd hex", kHeader + device + R"({"t_us":9,"ev":"read","node":"/dev/hidraw3","bytes":"012","status":"ok"})" "\n",
         "line 3: bytes that are not lower-case hex, two digits a byte"},
        {"unknown version", R"({"recording":"orvane","version":2,"started_utc":"2026-01-02T03:04:05Z"})" "\n",
         "line 1: recording version 2 is not known (this reader takes 1)"},
        {"not a recording", R"({"recording":"other","version":1})" "\n",
         "line 1: not a recording header (\"recording\":\"orvane\")"},
        {"no start", R"({"recording":"orvane","version":1,"started_utc":"yesterday"})" "\n",
         "line 1: started_utc is not a time YYYY-MM-DDTHH:MM:SSZ"},
        {"not JSON", kHeader + "{\"t_us\":1,\n", "line 2: not a JSON object"},
        {"negative time", kHeader + R"({"t_us":-1,"ev":"close","node":"x"})" "\n",
         "line 2: no t_us, or not a count of microseconds"},
        {"time past a count", kHeader + R"({"t_us":18446744073709551615,"ev":"close","node":"x"})" "\n",
         "line 2: no t_us, or not a count of microseconds"},
        {"node not a string", kHeader + R"({"t_us":1,"ev":"close","node":7})" "\n",
         "line 2: a node, port, path or status that is not a string"},
        {"no device line", kHeader + write, "line 2: write on node /dev/hidraw3, which has no device line above"},
        {"write without bytes", kHeader + device + R"({"t_us":9,"ev":"write","node":"/dev/hidraw3","status":"ok"})" "\n",
         "line 3: write without bytes"},
        {"line too long", kHeader + std::string(platform::record::kMaxLineLength + 1, ' ') + "\n",
         "line 2: longer than 1048576 bytes"},
        {"too many bytes",
         kHeader + device + R"({"t_us":9,"ev":"write","node":"/dev/hidraw3","bytes":")" +
             std::string(2 * platform::record::kMaxEventBytes + 2, '0') + "\"}\n",
         "line 3: more than 262144 bytes in one event"},
    };
    for (const auto& c : cases) {
        std::string pcapng;
        EXPECT_EQ(Export(c.recording, pcapng).problem, c.problem) << c.name;
    }
}

TEST(CaptureExport, MoreThan127DevicesOnABusAreRefused) {
    std::string recording = kHeader;
    for (int i = 1; i <= 128; ++i) recording += Device("/dev/hidraw" + std::to_string(i), "4-" + std::to_string(i));
    std::string pcapng;
    EXPECT_EQ(Export(recording, pcapng).problem, "line 129: more than 127 devices on bus 4");
}

// tshark reads the file back: every report's bytes at its length.
TEST(CaptureExport, TsharkShowsEveryReportsBytes) {
    // std::system runs the command through the shell; a non-zero result means tshark could not
    // run, and the test is skipped rather than failed.
    if (std::system("tshark --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
    const std::string recording =
        kHeader + Device("/dev/hidraw3", "1-4") + Device("/dev/hidraw3#2", "1-4") + Device("/dev/hidraw4", "2-1") +
        R"({"t_us":10,"ev":"write","node":"/dev/hidraw3","bytes":"01aabbcc","status":"ok"})" "\n"
        R"({"t_us":20,"ev":"read","node":"/dev/hidraw3","bytes":"02102030405060708090a0b0c0d0e0f000","status":"ok"})" "\n"
        R"({"t_us":30,"ev":"set_output","node":"/dev/hidraw3#2","bytes":"05ff","status":"ok"})" "\n"
        R"({"t_us":40,"ev":"read","node":"/dev/hidraw4","bytes":"00","status":"ok"})" "\n";
    // The folder name carries the process id so concurrent runs of the test binary use separate
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("capture_export_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "export.pcapng";
    {
        // The inner scope closes the output stream, so the file is complete before tshark opens
        // it.
        std::istringstream in(recording);
        std::ofstream out(file, std::ios::binary);
        ASSERT_EQ(ExportPcapng(in, out).problem, "");
    }
    // Prints each frame's length and captured USB data, tab-separated, one frame a line; stderr is
    // dropped so only these fields are compared.
    const std::string command = "tshark -r " + file.string() + " -T fields -e frame.len -e usb.capdata 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string shown;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe)) shown += chunk.data();
    // pclose returns tshark's exit status; on a non-zero status the output is shown.
    EXPECT_EQ(pclose(pipe), 0) << shown;
    std::filesystem::remove_all(dir);
    // Each frame is 64 header bytes plus its report, so reports of 4, 17, 2 and 1 bytes give 68,
    // 81, 66 and 65, covering the second collection and the second bus.
    EXPECT_EQ(shown,
              "68\t01aabbcc\n"
              "81\t02102030405060708090a0b0c0d0e0f000\n"
              "66\t05ff\n"
              "65\t00\n");
}

// The command: the file at FILE's name with .pcapng, or nothing at all when refused.
TEST(CaptureExport, TheCommandWritesTheFileWholeOrNotAtAll) {
    const auto dir = std::filesystem::temp_directory_path() / ("capture_command_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    const std::string good = write("good.jsonl", kHeader + Device("/dev/hidraw3", "1-1") +
                                                     R"({"t_us":9,"ev":"write","node":"/dev/hidraw3","bytes":"01","status":"ok"})" "\n");
    // Without -o the output takes the recording's name with .pcapng, so good.jsonl gives
    // good.pcapng.
    const auto done = testing::RunOrvane({"capture", "export", good, "--pcapng"}, "", dir.string());
    EXPECT_EQ(done.exitCode, 0);
    ASSERT_FALSE(done.lines.empty());
    EXPECT_NE(done.lines.back().find("1 transfers written to " + (dir / "good.pcapng").string()), std::string::npos)
        << done.lines.back();
    // 48 bytes of section and interface blocks, plus one 100-byte packet block for the one-byte
    // write, padded to four.
    EXPECT_EQ(std::filesystem::file_size(dir / "good.pcapng"), 48u + 100u);

    const std::string cut = write("cut.jsonl", kHeader + R"({"t_us":9,"ev":"clo)");
    const auto refused = testing::RunOrvane({"capture", "export", cut, "--pcapng", "-o", (dir / "cut.out").string()},
                                            "", dir.string());
    // Exit code 3 marks a refused recording. Neither the named output nor any file whose name
    // contains it may remain afterward.
    EXPECT_EQ(refused.exitCode, 3);
    ASSERT_FALSE(refused.lines.empty());
    EXPECT_NE(refused.lines.back().find("line 2: cut short"), std::string::npos) << refused.lines.back();
    EXPECT_FALSE(std::filesystem::exists(dir / "cut.out"));
    for (const auto& left : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(left.path().string().find("cut.out"), std::string::npos) << left.path();  // no half-done file
    std::filesystem::remove_all(dir);
}

// A link planted where an export's file might be made is never written through: the file
// it names keeps its bytes, and the export lands whole at its own name.
TEST(CaptureExport, TheCommandNeverWritesThroughAPlantedLink) {
    const auto dir = std::filesystem::temp_directory_path() / ("capture_link_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "run.jsonl").string();
    std::ofstream(recording, std::ios::binary)
        << kHeader + Device("/dev/hidraw3", "1-1") +
               R"({"t_us":9,"ev":"write","node":"/dev/hidraw3","bytes":"01","status":"ok"})" "\n";
    std::ofstream(dir / "victim", std::ios::binary) << "keep";
    // A symbolic link at run.pcapng.part points at victim. The export must leave victim's four
    // bytes as they were and still produce a 148-byte run.pcapng.
    std::filesystem::create_symlink(dir / "victim", dir / "run.pcapng.part");

    // No -o is given, so the output name comes from run.jsonl, the name the planted link sits
    // beside.
    const auto done = testing::RunOrvane({"capture", "export", recording, "--pcapng"}, "", dir.string());
    EXPECT_EQ(done.exitCode, 0);
    std::ifstream victim(dir / "victim", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
    EXPECT_EQ(std::filesystem::file_size(dir / "run.pcapng"), 48u + 100u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv::cli
