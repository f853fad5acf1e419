// orvane-devsim as its own process, reached through the simulator link as a
// program started with ORVANE_DEVSIM would reach it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/sim/sim_link.h"
#include "tests/support/devsim_process.h"
#include "sim/models/command_controller.h"
#include "sim/models/touch_controller.h"

extern char** environ;

namespace orv::sim {
namespace {

using platform::HidAccess;
using platform::HidStatus;
using std::chrono::milliseconds;

// Runs orvane-devsim as a child process through testing::DevsimProcess and reaches it two ways:
// HID traffic goes over the simulator link at socketPath, and commands go through control().
class DevsimProcessTest : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& devices) {
        ASSERT_TRUE(devsim.Start(devices)) << "orvane-devsim ended before it was ready";
    }
    // Sends one command line and returns the reply text: "ok\n" on success, a line starting
    // "error:" otherwise, and for plug the new device number first.
    std::string control(const std::string& command) { return devsim.Control(command); }

    // Reuses the caller's buffer, which ends up empty on anything but Ok.
    static HidStatus Read(platform::HidHandle& handle, milliseconds timeout, Report& bytes) {
        bytes.assign(64, 0);
        std::size_t length = 0;
        const HidStatus status = handle.read(bytes, timeout, length);
        bytes.resize(status == HidStatus::Ok ? length : 0);
        return status;
    }

    testing::DevsimProcess devsim;
    const std::string& socketPath = devsim.socketPath;
    const std::string& tracePath = devsim.tracePath;
    // A reference into devsim, so a test that reaps the process itself records that in devsim's
    // own field.
    pid_t& child = devsim.child;
};

TEST_F(DevsimProcessTest, ServesInterfacesRepliesAndUnplugOverTheLink) {
    // Two units: sim:0 is the touch controller, and sim:1 is an LED controller with the given USB
    // ids.
    start({"touch", "led:vid=0x1234,pid=0x5678"});
    auto link = platform::makeSimLinkPlatform(socketPath);

    EXPECT_EQ(link->hid().listInterfaces(), (std::vector<std::string>{"sim:0", "sim:1"}));
    const auto instances = link->instances().list();
    ASSERT_TRUE(instances);
    ASSERT_EQ(instances->size(), 2u);
    // The LED controller is DeviceId 1, so its serial reads SIM0002.
    EXPECT_EQ((*instances)[1].id, "USB\\VID_1234&PID_5678\\SIM0002");

    auto query = link->hid().open("sim:0", HidAccess::Query);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->attributes()->vendorId, 0x2965);
    EXPECT_EQ(query->capabilities()->outputReportByteLength, 64);

    auto writer = link->hid().open("sim:0", HidAccess::Write);
    auto first = link->hid().open("sim:0", HidAccess::Read);
    auto second = link->hid().open("sim:0", HidAccess::Read);
    ASSERT_TRUE(writer && first && second);
    // Both read handles were open before this write, so each gets the same reply across the
    // process boundary.
    ASSERT_EQ(writer->write(MakeCommandFrame(0x76, 0x6C), milliseconds(200)), HidStatus::Ok);
    const std::uint8_t head[] = {0x76, 0x51, 0x4C, 0x01};
    Report expected(64, 0);
    std::copy(std::begin(head), std::end(head), expected.begin());
    std::copy(TouchController::kShippedBlock.begin(), TouchController::kShippedBlock.end(), expected.begin() + 4);
    Report got;
    EXPECT_EQ(Read(*first, milliseconds(2000), got), HidStatus::Ok);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Read(*second, milliseconds(2000), got), HidStatus::Ok);
    EXPECT_EQ(got, expected);

    // An unplug sent over the control socket has the same effects on link handles as an unplug on
    // an in-process bus.
    EXPECT_EQ(control("unplug 0"), "ok\n");
    EXPECT_EQ(Read(*first, milliseconds(2000), got), HidStatus::Disconnected);
    EXPECT_EQ(writer->write(MakeCommandFrame(0x76, 0x6C), milliseconds(200)), HidStatus::Disconnected);
    EXPECT_EQ(query->attributes(), std::nullopt);
    EXPECT_EQ(link->hid().listInterfaces(), std::vector<std::string>{"sim:1"});
    platform::OpenFailure why = platform::OpenFailure::None;
    EXPECT_EQ(link->hid().open("sim:0", HidAccess::Read, &why), nullptr);
    EXPECT_EQ(why, platform::OpenFailure::NotFound);

    // The trace shows the frame to the device and its reply, one line each.
    std::ifstream trace(tracePath);
    // Only two lines: the write refused after the unplug is not traced.
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // Each line holds a timestamp with three decimals, the device number, > for a frame to the
    // device, and its 64 bytes in hex. Here that is 4 + 59 + 1 bytes, the last being the checksum:
    // 0xAA + 0x76 + 0x51 + 0x4C + 0x6C = 553, which kept to 8 bits is 0x29.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d+\.\d{3} 0 > 76 51 4C 6C( 00){59} 29)")))
        << lines[0];
    // < marks the reply: the four header bytes, the first four bytes of the shipped block, then 56
    // more.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d+\.\d{3} 0 < 76 51 4C 01 5A 01 02 03( [0-9A-F]{2}){56})")))
        << lines[1];
}

TEST_F(DevsimProcessTest, UnitsArePluggedIntoSocketsAndMoveBetweenThem) {
    // A port setting picks the socket; a unit without one gets sim-N after its number.
    start({"touch:port=1-2.3", "led"});
    auto link = platform::makeSimLinkPlatform(socketPath);
    EXPECT_EQ(link->hid().portPath("sim:0"), "1-2.3");
    EXPECT_EQ(link->hid().portPath("sim:1"), "sim-1");

    struct Step {
        const char* command;
        const char* reply;  // its start
    };
    // Each command is checked only by the start of its reply. The refused commands change nothing,
    // so device 2 lands in 1-2.4 and device 0 finally in 1-2.5.
    const Step steps[] = {
        {"plug download:port=1-2.3", "error: download:port=1-2.3: port 1-2.3 holds device 0\n"},
        {"plug download:port=", "error: download:port=: port needs a USB port path"},
        {"plug", "error: plug needs a device"},
        {"plug download:port=1-2.4", "device 2\nok\n"},
        {"replug 0 port=1-2.5", "error: device 0 is plugged into 1-2.3; unplug it first\n"},
        {"unplug 0", "ok\n"},
        {"replug 0 port=1-2.4", "error: port 1-2.4 holds device 2\n"},
        {"replug 0 1-2.5", "error: replug takes a device number and optionally port=P"},
        {"replug 0 port=", "error: replug takes a device number and optionally port=P"},
        {"replug 0 port=1-2.5", "ok\n"},
    };
    for (const Step& step : steps) EXPECT_TRUE(control(step.command).starts_with(step.reply)) << step.command;

    EXPECT_EQ(link->hid().listInterfaces(), (std::vector<std::string>{"sim:0", "sim:1", "sim:2"}));
    EXPECT_EQ(link->hid().portPath("sim:0"), "1-2.5");
    EXPECT_EQ(link->hid().portPath("sim:2"), "1-2.4");
    EXPECT_EQ(link->hid().portPath("sim:7"), "");
    // list gives one line per device, with its interface, its socket and its state words.
    const std::string listing = control("list");
    EXPECT_NE(listing.find("sim:0 port 1-2.5 plugged answering\n"), std::string::npos) << listing;
}

TEST_F(DevsimProcessTest, SilentAndLateDevicesOnTheRealClock) {
    // An LED controller, whose replies start with 0x75.
    start({"led"});
    auto link = platform::makeSimLinkPlatform(socketPath);
    auto handle = link->hid().open("sim:0", HidAccess::ReadWrite);
    ASSERT_NE(handle, nullptr);
    Report got;

    // A silenced unit still takes the frame but never answers, so the read waits out its 100 ms.
    EXPECT_EQ(control("silent 0"), "ok\n");
    ASSERT_EQ(handle->write(MakeCommandFrame(0x62, 0x6E), milliseconds(200)), HidStatus::Ok);
    EXPECT_EQ(Read(*handle, milliseconds(100), got), HidStatus::Timeout);

    // Replies now arrive 100 ms after the write: a 10 ms read misses, and a 3000 ms read gets the
    // reply.
    EXPECT_EQ(control("late 0 100"), "ok\n");
    ASSERT_EQ(handle->write(MakeCommandFrame(0x62, 0x6E), milliseconds(200)), HidStatus::Ok);
    EXPECT_EQ(Read(*handle, milliseconds(10), got), HidStatus::Timeout);
    EXPECT_EQ(Read(*handle, milliseconds(3000), got), HidStatus::Ok);
    EXPECT_EQ(got[0], 0x75);

    // rfind at position 0 works as a starts-with test: an unknown command and an unknown device
    // number are both errors.
    EXPECT_EQ(control("bogus 0").rfind("error:", 0), 0u);
    EXPECT_EQ(control("unplug 9").rfind("error:", 0), 0u);
    // A wrong reply is for devices that take updater commands.
    EXPECT_EQ(control("wrong 0 3"), "error: device 0 does not take updater commands\n");
}

TEST_F(DevsimProcessTest, TerminationRemovesTheSockets) {
    // A download device with its own vendor id and 32-byte reports.
    start({"download:vid=0xDF51,len=32"});
    // On SIGTERM the simulator must exit with status 0 and unlink both its data socket and the
    // ".ctl" control socket.
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    EXPECT_FALSE(std::filesystem::exists(socketPath + ".ctl"));
}

// Whatever sits at the socket paths and is not a socket is left alone, and the
// simulator refuses to start; a socket left by a simulator that is gone is replaced.
TEST_F(DevsimProcessTest, KeepsFilesThatAreNotSocketsAtItsPaths) {
    // One round with a regular file at the data socket path, one with it at the control socket
    // path.
    for (const std::string suffix : {"", ".ctl"}) {
        SCOPED_TRACE("file at socket path" + suffix);
        // A new DevsimProcess each round, each with its own fresh folder, so one round's file
        // cannot affect the next.
        testing::DevsimProcess refused;
        const std::string occupied = refused.socketPath + suffix;
        std::ofstream(occupied) << "keep me";
        EXPECT_FALSE(refused.Start({"touch"}));
        // The simulator exited by itself, with a nonzero code.
        const int status = refused.Terminate();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
        std::ifstream kept(occupied);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    }

    const int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and strncpy copies at most size - 1 bytes, so sun_path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);  // bound, never listened: what a killed simulator leaves
    // start asserts success: a leftover socket of this user is replaced.
    start({"touch"});
}

// A trace path holding something other than a regular file is refused and left.
TEST(DevsimTrace, AFifoGivenAsTheTraceIsRefusedAndLeft) {
    testing::DevsimProcess refused;
    ASSERT_EQ(::mkfifo(refused.tracePath.c_str(), 0644), 0);
    // A reader, so that a simulator opening the FIFO would not wait for one.
    const int reader = ::open(refused.tracePath.c_str(), O_RDONLY | O_NONBLOCK);
    // With a FIFO at the trace path, start fails and the simulator exits with code 1.
    EXPECT_FALSE(refused.Start({"touch"}));
    const int status = refused.Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // symlink_status looks at the path itself, so this shows the FIFO is still in place and was
    // not replaced.
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(refused.tracePath)));
    ::close(reader);
}

TEST_F(DevsimProcessTest, SocketsAreForTheirOwnerOnlyWhateverTheUmask) {
    // Under umask 0 the sockets would be open to everyone; because the simulator inherits it, the
    // 0600 checked below must come from the simulator itself.
    const mode_t before = ::umask(0);  // the simulator inherits it
    start({"touch"});
    ::umask(before);
    for (const std::string& path : {socketPath, socketPath + ".ctl"}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
    // The simulator's own socket is not refused.
    EXPECT_EQ(platform::SimulatorSocketRefusal(socketPath), std::nullopt);
}

// SimulatorSocketRefusal returns nullopt for a socket this user owns, and otherwise a reason text.
TEST(SimulatorSocketRefusal, OnlyASocketOfThisUserIsTaken) {
    testing::DevsimProcess files;  // only for its fresh folder
    const std::string plain = files.dir + "/plain";
    std::ofstream(plain) << "x";
    const auto notSocket = platform::SimulatorSocketRefusal(plain);
    ASSERT_TRUE(notSocket.has_value());
    EXPECT_NE(notSocket->find("is not a socket"), std::string::npos);
    // For a missing path, the reason carries the system's error text for ENOENT.
    EXPECT_NE(platform::SimulatorSocketRefusal(files.dir + "/missing")->find("No such file"), std::string::npos);

    const std::string foreign = files.dir + "/foreign.sock";
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, foreign.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(platform::SimulatorSocketRefusal(foreign), std::nullopt);
    // Giving the socket to another uid needs root; without it, the rest of the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "giving the socket to another user needs root";
    ASSERT_EQ(::chown(foreign.c_str(), 4321, 4321), 0);
    const auto other = platform::SimulatorSocketRefusal(foreign);
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(other->find("belongs to another user (uid 4321)"), std::string::npos);
}

TEST(SimLinkTest, UnreachableSimulatorGivesNoListsAndNoHandles) {
    // Nothing listens at this path, so every query fails: both lists come back as nullopt and open
    // gives nullptr, rather than empty results.
    auto link = platform::makeSimLinkPlatform("/nonexistent/orv-devsim.sock");
    EXPECT_EQ(link->hid().listInterfaces(), std::nullopt);
    EXPECT_EQ(link->instances().list(), std::nullopt);
    EXPECT_EQ(link->hid().open("sim:0", HidAccess::Read), nullptr);
}

}  // namespace
}  // namespace orv::sim
