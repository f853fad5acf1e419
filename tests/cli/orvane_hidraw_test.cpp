// orvane's commands run in this process through the hidraw backend on a umockdev test
// bed, whose nodes answer as the simulator's models: a download device on
// /dev/hidraw0 and a touch controller on /dev/hidraw1; beside them a USB serial
// adapter, /dev/ttyUSB0. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/flash_commands.h"
#include "cli/list_command.h"
#include "cli/log_command.h"
#include "cli/params_command.h"
#include "cli/record_command.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"
#include "tests/support/fake_hidraw.h"
#include "tests/support/testbed_records.h"
#include "protocol/log_pieces.h"
#include "access/credential_table.h"

namespace orv::test {
namespace {

using nlohmann::json;

// Report IDs put into each node's descriptor; the download node and the touch node differ here.
constexpr std::uint8_t kDownloadReportId = 5;
constexpr std::uint8_t kTouchReportId = 0x76;

// A USB serial adapter on port 1-3 with its tty and by-id link.
std::string SerialAdapterRecords() {
    // One USB device record carries the vendor and product strings, and the tty record below it
    // carries the node name and the links that the serial port listing reads.
    const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-3";
    return "P: " + usb +
           "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=0403\nA: idProduct=6001\n"
           "A: manufacturer=Maker\nA: product=Serial Cable\n\n"
           "P: " + usb + "/1-3:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
           "P: " + usb + "/1-3:1.0/ttyUSB0/tty/ttyUSB0\nN: ttyUSB0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyUSB0\n"
           "E: DEVLINKS=/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0 "
           "/dev/serial/by-id/usb-Maker_Serial_Cable_A1-if00-port0\n\n";
}

// A model behind a fake node; the backend's reader thread and the test both reach it.
template <class Model>
struct Answering {
    // Guards the model, because the backend's reader thread calls the responder while the test
    // body inspects the same model.
    std::mutex lock;
    Model model;
    void AnswerOn(FakeHidraw& node) {
        // Reset first, so nothing queued by an earlier test's model reaches this one.
        node.Reset();
        node.SetResponder([this](const Bytes& written) {
            std::lock_guard hold(lock);
            return model.onOutputReport(written);
        });
    }
};

// One test bed for the whole program: the nodes exist before any test runs and are answered by
// whatever models the current fixture attaches.
class Environment : public testing::Environment {
public:
    void SetUp() override {
        bed = umockdev_testbed_new();
        // The check comes after creating the bed, so a run outside umockdev-wrapper stops here
        // with a clear message.
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
        const FakeHidrawConfig download{"/dev/hidraw0", 0xDF50, 0xDF50, VendorDescriptor(63, true, kDownloadReportId), true};
        const FakeHidrawConfig touch{"/dev/hidraw1", 0x2965, 0x5023, VendorDescriptor(63, true, kTouchReportId), true};
        // Root hub, then the two HID chains on ports 1-1 and 1-2, then the serial adapter on 1-3,
        // all loaded into the bed at once.
        const std::string records =
            RootHubRecord() + HidChainRecord("1-1", download, "dl1", 0) + HidChainRecord("1-2", touch, "tc1", 1) +
            SerialAdapterRecords();
        GError* error = nullptr;
        // FAIL returns from SetUp, so no fake node is made on a bed that lacks its records.
        if (!umockdev_testbed_add_from_string(bed, records.c_str(), &error)) FAIL() << error->message;
        downloadNode = std::make_unique<FakeHidraw>(bed, download);
        touchNode = std::make_unique<FakeHidraw>(bed, touch);
    }
    void TearDown() override {
        // The fake nodes were built on the bed, so they go before the bed's last reference is
        // dropped.
        downloadNode.reset();
        touchNode.reset();
        if (bed) g_object_unref(bed);
    }

    std::unique_ptr<FakeHidraw> downloadNode, touchNode;

private:
    UMockdevTestbed* bed = nullptr;
};

// Registered during static initialisation; googletest owns the object and calls SetUp before the
// first test.
Environment* const environment = static_cast<Environment*>(testing::AddGlobalTestEnvironment(new Environment));

// A folder of this test's own, with a credential table in it.
struct Folder {
    Folder() {
        // mkdtemp fills the X's in place; on failure the path stays empty, which the fixture's
        // SetUp asserts against.
        std::string name = (std::filesystem::temp_directory_path() / "orvane-hidraw-XXXXXX").string();
        path = ::mkdtemp(name.data()) ? name : "";
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

struct CommandRun {
    int exitCode = -1;
    // Parsed from the last output line; it is discarded when that line is not JSON.
    json result;  // the last line
    std::string output;
};

// The command line parsed and run as orvane's main does, with JSON lines into a buffer.
CommandRun RunCommand(const std::vector<std::string>& args, const utility::CredentialSource& credentials) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream grows buffer and size as the commands write, and both are valid only after
    // fclose.
    std::FILE* stream = ::open_memstream(&buffer, &size);
    CommandRun run;
    {
        cli::Session session;
        session.json = true;
        session.credentials = credentials;
        session.out = std::make_unique<cli::Output>(cli::OutputForm::Json, stream);
        CLI::App app;
        // The same five registrations as the program, so every command parses as it would there.
        for (cli::CommandRegistration add :
             {cli::RegisterListCommand, cli::RegisterFlashCommands, cli::RegisterParamsCommand,
              cli::RegisterRecordCommand, cli::RegisterLogCommand})
            add(app, session);
        // The program name takes argv[0], so args start at the first real word.
        std::vector<std::string> words{"orvane"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        try {
            // CLI11 runs the chosen command's callback within parse, and that callback leaves its
            // exit code in session.exit.
            app.parse(static_cast<int>(argv.size()), argv.data());
            run.exitCode = static_cast<int>(session.exit);
        } catch (const CLI::ParseError& error) {
            // Any parse error, such as an unknown command or a missing argument, becomes the usage
            // exit code without output from the command.
            run.exitCode = static_cast<int>(cli::ExitCode::Usage);
        }
    }
    std::fclose(stream);
    run.output.assign(buffer, size);
    std::free(buffer);
    // The search starts before the final newline, so it finds the newline ending the next-to-last
    // line. For "a\nb\n" (size 4) it searches back from index 2, finds index 1, and the result is
    // parsed from "b\n".
    const std::size_t last = run.output.find_last_of('\n', run.output.size() - 2);
    run.result = json::parse(run.output.substr(last == std::string::npos ? 0 : last + 1), nullptr, false);
    return run;
}

class OrvaneHidraw : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("ORVANE_DEVSIM");  // the system platform: hidraw and udev of the test bed
        ASSERT_FALSE(folder.path.empty());
        // The models are fixture members, so every test starts with fresh devices.
        download.AnswerOn(*environment->downloadNode);
        touch.AnswerOn(*environment->touchNode);
    }
    // The models go with the test: nothing may answer through them afterwards.
    void TearDown() override {
        // The responders capture this fixture's models; resetting the nodes keeps a late report
        // from reaching them after they are destroyed.
        environment->downloadNode->Reset();
        environment->touchNode->Reset();
    }

    Folder folder;
    Answering<sim::DownloadDevice> download;
    Answering<sim::TouchController> touch;
};

TEST_F(OrvaneHidraw, ListNamesBothNodesAndTheSerialPort) {
    // An empty credential source: listing needs no login.
    const CommandRun run = RunCommand({"list"}, {});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const json devices = run.result["data"]["devices"];
    ASSERT_EQ(devices.size(), 2u) << run.output;
    EXPECT_EQ(devices[0]["node"], "/dev/hidraw0");
    EXPECT_EQ(devices[0]["mode"], "download");
    EXPECT_EQ(devices[1]["vendor_product"], "2965:5023");
    EXPECT_EQ(devices[0]["port_path"], "1-1");
    EXPECT_EQ(devices[1]["port_path"], "1-2");
    const json ports = run.result["data"]["serial_ports"];
    ASSERT_EQ(ports.size(), 1u) << run.output;
    EXPECT_EQ(ports[0]["path"], "/dev/ttyUSB0");
    EXPECT_EQ(ports[0]["by_id"], "/dev/serial/by-id/usb-Maker_Serial_Cable_A1-if00-port0");
    EXPECT_EQ(ports[0]["description"].get<std::string>().rfind("Maker Serial Cable", 0), 0u) << ports[0];
    EXPECT_TRUE(ports[0]["group"].is_string());
}

// A run meant for the simulator whose socket is refused finds no device at all, never
// this machine's: nothing listed, no command finds a controller.
TEST_F(OrvaneHidraw, RefusedSimulatorFindsNoDevice) {
    ::setenv("ORVANE_DEVSIM", (folder.path + "/no-such-socket").c_str(), 1);
    // Both commands run while the variable names the refused socket, and it is unset before
    // anything can fail.
    const CommandRun list = RunCommand({"list"}, {});
    const CommandRun get = RunCommand({"params", "get"}, {});
    ::unsetenv("ORVANE_DEVSIM");
    EXPECT_EQ(list.result["data"]["devices"].size(), 0u) << list.output;
    EXPECT_EQ(get.exitCode, static_cast<int>(cli::ExitCode::NoDevice)) << get.output;
}

TEST_F(OrvaneHidraw, FlashWritesTheFileIntoTheDevice) {
    std::vector<std::uint8_t> image(12000);
    // A fixed, non-repeating byte pattern, so a misplaced block shows up in the comparison.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 253);
    const std::string file = folder.path + "/firmware.rom";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

    const CommandRun run = RunCommand({"flash", file}, {});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.result["device"], "/dev/hidraw0");
    EXPECT_EQ(run.result["text"], "Download completed......");
    // The reader thread may still hold the model, so it is locked before it is read.
    std::lock_guard hold(download.lock);
    EXPECT_TRUE(download.model.Stopped());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), download.model.Flash().begin()));
}

TEST_F(OrvaneHidraw, ParamsGetReadsTheTouchBlock) {
    const CommandRun run = RunCommand({"params", "get"}, {});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.result["device"], "/dev/hidraw1");
    EXPECT_EQ(run.result["data"]["parameters"]["usbPoints"], 10);
    EXPECT_EQ(run.result["data"]["parameters"]["inBaudRate"], 115200);
}

TEST_F(OrvaneHidraw, RecordWrittenThenReadWithTheLogin) {
    std::ofstream(folder.path + "/credentials") << utility::FormatCredentialTable(
        {{{1, std::nullopt, "boss", utility::HashPassword("boss-secret", utility::HashCost::Minimal)}}});
    // Made readable by all, as the credential source's owner checks go by the two account IDs
    // given below.
    std::filesystem::permissions(folder.path + "/credentials", std::filesystem::perms(0644));
    // The folder holds the table, and both IDs are this process's effective user.
    const utility::CredentialSource credentials{folder.path, {}, ::geteuid(), ::geteuid()};
    const auto withPassword = [&](std::vector<std::string> args) {
        // The password line is written and the write end closed before the run, so the command
        // reads one line and then end of file.
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        EXPECT_EQ(::write(pipe[1], "boss-secret\n", 12), 12);
        ::close(pipe[1]);
        args.insert(args.end(), {"--staff", "boss", "--customer", "ACME", "--password-fd", std::to_string(pipe[0])});
        CommandRun run = RunCommand(args, credentials);
        ::close(pipe[0]);
        return run;
    };
    const CommandRun write = withPassword({"record", "write"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    const CommandRun read = withPassword({"record", "read"});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(read.result["text"], "Read Success  :)");
    EXPECT_EQ(read.result["data"]["lines"][4], "Staff: boss");
    EXPECT_EQ(read.result["data"]["lines"][5], "Customer: ACME");
}

// Piece 3 of every block comes back with another status: the file is still written,
// with a warning, and the run fails.
TEST_F(OrvaneHidraw, PartialLogCaptureWarnsAndFails) {
    // Replaces the fixture's responder: replies to log-command writes whose byte 6 is 3 get byte 3
    // set to zero, while all other replies pass through unchanged.
    environment->touchNode->SetResponder([this](const Bytes& written) {
        std::lock_guard hold(touch.lock);
        auto replies = touch.model.onOutputReport(written);
        if (written.size() > 6 && written[3] == utility::kLogCommand && written[6] == 3)
            for (Bytes& reply : replies) reply[3] = 0x00;
        return replies;
    });
    const std::string file = folder.path + "/station.RecLog";
    const CommandRun run = RunCommand({"log", "capture", file}, {});
    // Exit code 1 with a failed outcome, even though the file is written.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.result["outcome"], "failed");
    EXPECT_NE(run.result["text"].get<std::string>().find("4 of the 76 log pieces were not received"), std::string::npos)
        << run.result;
    EXPECT_NE(run.output.find(R"("icon":"warning")"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file)) << "the log file is written all the same";
}

}  // namespace
}  // namespace orv::test
