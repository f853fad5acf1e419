// The companion programs: writing out and starting Flashwick and touchprobe, the LED
// burn-in frame, the devices view behind the icon, the embedded program files, the
// Linux file service, and the permission notice.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "link/hid_finder.h"
#include "link/permission_notice.h"
#include "platform/linux/program_files.h"
#include "resources/embed/embedded_programs.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "ui/dialog/recording_view.h"
#include "protocol/command_frame.h"
#include "utility/shell/companions.h"

// The process environment, handed to posix_spawn so the started copy runs with the test's
// environment.
extern char** environ;

namespace orv::utility {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using platform::FileWrite;

// Two different byte strings behind the ELF magic, so a test can tell which program's bytes were
// written and whether an older copy stayed.
const Bytes kFlashwickBytes{0x7F, 'E', 'L', 'F', 1, 2, 3};
const Bytes kTouchprobeBytes{0x7F, 'E', 'L', 'F', 9, 8};

// Ids 198 and 188 are the ones the panel looks up for Flashwick and touchprobe, as the erase of
// 198 in the write cases and the pairs in the embedded-files test show.
sim::FakeResources WithCompanions() {
    sim::FakeResources resources;
    resources.programs = {{198, kFlashwickBytes}, {188, kTouchprobeBytes}};
    return resources;
}

// A current directory in memory: files with their owner, a directory that may refuse
// new files, program files that refuse replacement while they run, and paths taken by
// something other than a file.
class FakeFiles : public platform::Files {
public:
    // ours marks a file this program wrote, and only such files count in ownProgramExists; running
    // makes a replacement fail as busy.
    struct File {
        Bytes bytes;
        bool ours = true;
        bool running = false;
    };

    // The checks run in this order. A set notAFile refuses every path first. An existing file is
    // replaceable only when it is ours and not running, and a new one only when the directory is
    // writable. On a full disk an empty File is left and Failed returned. Otherwise the bytes are
    // stored and a default FileWrite returned.
    FileWrite writeProgram(const std::string& path, std::span<const std::uint8_t> bytes) override {
        ++writeAttempts;
        if (!notAFile.empty()) return {FileWrite::Outcome::Refused, path + " is " + notAFile + ", not a regular file"};
        const auto it = files.find(path);
        const bool replaceable = it != files.end() ? it->second.ours && !it->second.running : directoryWritable;
        if (!replaceable) return {FileWrite::Outcome::NotCreated, "Text file busy"};
        if (diskFull) {
            // Mimics a file created but never filled; the write test accepts either an absent or
            // an empty file as "no file".
            files[path] = File{};
            return {FileWrite::Outcome::Failed, "No space left on device"};
        }
        files[path].bytes.assign(bytes.begin(), bytes.end());
        return {};
    }
    bool ownProgramExists(const std::string& path) override {
        const auto it = files.find(path);
        return it != files.end() && it->second.ours;
    }

    std::map<std::string, File> files;
    bool directoryWritable = true;
    bool diskFull = false;
    std::string notAFile;  // what every path holds instead of a file ("a FIFO"); empty: files
    // Counts every call, refused ones included, so a test can show that no write was tried.
    int writeAttempts = 0;
};

class CompanionFixture : public ::testing::Test {
protected:
    // Tries the touch controller ids first, then the LED controller ids, and takes the kind and
    // frame address of the first one found. connects counts every call, even when nothing is
    // found.
    void ConnectLikeTheDialog() {
        if (finder.FindController(0x2965, 0x5023)) {
            state.deviceKind = kTouchController;
            state.frameAddress = kTouchAddress;
        } else if (finder.FindController(0x126C, 0x4352)) {
            state.deviceKind = kLedController;
            state.frameAddress = kLedAddress;
        }
        ++connects;
    }
    // The bytes of each trace entry sent toward a device, in trace order, leaving out the replies.
    std::vector<sim::Report> FramesToDevices() const {
        std::vector<sim::Report> frames;
        for (const auto& entry : platform.bus.trace())
            if (entry.toDevice) frames.push_back(entry.bytes);
        return frames;
    }

    // Members are built in declaration order. The link and finder sit over the platform's HID and
    // the frame port over the link. The panel comes last because its constructor takes all the
    // others.
    sim::InProcessPlatform platform;
    ui::RecordingView view;
    HidLink link{platform.hid(), LinkFlavor::Utility};
    HidFinder finder{platform.hid(), link};
    FramePort frames{link};
    DeviceState state;
    sim::FakeResources resources = WithCompanions();
    FakeFiles files;
    sim::FakeProcesses processes;
    int connects = 0;
    // The panel calls this callback to connect, as the draw test's connects count of 1 shows.
    CompanionPanel panel{view, frames, state, platform.clock(), platform.instances(),
                         CompanionServices{resources, files, processes}, "Orvane Utility",
                         [this] { ConnectLikeTheDialog(); }};
};

// --- WriteOutAndStart --------------------------------------------------------

struct WriteCase {
    const char* name;
    bool directoryWritable;
    std::optional<FakeFiles::File> earlier;  // a file already at the path
    bool diskFull;
    // false erases id 198 before the update, so no Flashwick bytes are available.
    bool resourcePresent;
    Bytes expectedFile;  // empty: no file afterwards
    // started: whether Flashwick was started. warning: whether exactly one warning box carries the
    // disk error.
    bool started;
    bool warning;
};

class WriteOutAndStartTest : public CompanionFixture, public ::testing::WithParamInterface<WriteCase> {};

// Sets up the fake files for the case, runs UpdateCompanion once, then checks the file left at
// kFlashwickPath, the started list and the message boxes.
TEST_P(WriteOutAndStartTest, WritesWhatItCanAndStartsWhatIsThere) {
    const WriteCase& c = GetParam();
    files.directoryWritable = c.directoryWritable;
    files.diskFull = c.diskFull;
    if (c.earlier) files.files[kFlashwickPath] = *c.earlier;
    if (!c.resourcePresent) resources.programs.erase(198);

    panel.UpdateCompanion();

    const auto it = files.files.find(kFlashwickPath);
    if (c.expectedFile.empty()) {
        EXPECT_TRUE(it == files.files.end() || it->second.bytes.empty());
    } else {
        ASSERT_NE(it, files.files.end());
        EXPECT_EQ(it->second.bytes, c.expectedFile);
    }
    // The started path is compared exactly, with its doubled slash.
    EXPECT_EQ(processes.started, c.started ? std::vector<std::string>{".//Flashwick.exe"} : std::vector<std::string>{});
    if (c.warning) {
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_TRUE(view.messages[0].warning);
        EXPECT_EQ(view.messages[0].caption, "Orvane Utility");
        // Only the disk-full case warns, so the box must carry the reason FakeFiles returned.
        EXPECT_NE(view.messages[0].text.find("No space left on device"), std::string::npos);
    } else {
        EXPECT_TRUE(view.messages.empty());
    }
}

// Older bytes, different from kFlashwickBytes, so a copy that was kept can be told from one that
// was replaced.
const Bytes kOlder{0x7F, 'E', 'L', 'F', 0};

// "EarlierCopyRunning": the write fails as busy, yet the older copy is ours and is started.
// "SomeoneElsesFileNotStarted": the foreign file stays and nothing starts.
// "WriteProtectedNoEarlierCopy": nothing is created, there is nothing to start and no warning.
// "WriteFailsWithErrorBox": an empty file, a warning and no start.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteOutAndStartTest,
    ::testing::Values(
        WriteCase{"Fresh", true, std::nullopt, false, true, kFlashwickBytes, true, false},
        WriteCase{"WriteProtectedNoEarlierCopy", false, std::nullopt, false, true, {}, false, false},
        WriteCase{"EarlierCopyRunning", true, FakeFiles::File{kOlder, true, true}, false, true, kOlder, true, false},
        WriteCase{"EarlierCopyReplaced", true, FakeFiles::File{kOlder, true, false}, false, true, kFlashwickBytes,
                  true, false},
        WriteCase{"SomeoneElsesFileNotStarted", false, FakeFiles::File{kOlder, false, false}, false, true, kOlder,
                  false, false},
        WriteCase{"WriteFailsWithErrorBox", true, std::nullopt, true, true, {}, false, true},
        WriteCase{"NoResource", true, std::nullopt, false, false, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal is shown as the write-error line with FakeFiles' reason on the next line, and no
// program is started.
TEST_F(CompanionFixture, SomethingElseAtTheProgramPathIsToldAndNothingStarted) {
    files.notAFile = "a FIFO";
    panel.UpdateCompanion();
    EXPECT_TRUE(processes.started.empty());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(view.messages[0].warning);
    EXPECT_EQ(view.messages[0].text,
              "An error occurred while writing to .//Flashwick.exe.\n.//Flashwick.exe is a FIFO, not a regular file");
}

// With no program resources the panel never calls writeProgram, as writeAttempts stays 0.
TEST_F(CompanionFixture, MissingResourceTouchesNoFile) {
    resources.programs.clear();
    panel.UpdateCompanion();
    EXPECT_EQ(files.writeAttempts, 0);
}

// --- Button 1037 -------------------------------------------------------------

TEST_F(CompanionFixture, DrawTestWithoutControllerWritesAndStartsTouchprobe) {
    // Nothing is plugged, so the connect callback finds no controller. The draw-test branch still
    // runs: touchprobe is written and started, no frame goes to any device, and no box is shown.
    panel.BurnOrDrawTest();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(state.deviceKind, kTouchController);
    EXPECT_EQ(files.files.at(kTouchprobePath).bytes, kTouchprobeBytes);
    EXPECT_EQ(processes.started, std::vector<std::string>{".//touchprobe.exe"});
    EXPECT_TRUE(FramesToDevices().empty());
    EXPECT_TRUE(view.messages.empty());
}

// With a touch controller plugged, the same program is started and still no frame is sent.
TEST_F(CompanionFixture, DrawTestWithTouchControllerStartsTouchprobe) {
    platform.bus.plug(std::make_unique<sim::TouchController>());
    panel.BurnOrDrawTest();
    EXPECT_EQ(processes.started, std::vector<std::string>{".//touchprobe.exe"});
    EXPECT_TRUE(FramesToDevices().empty());
}

// With the LED controller the panel sends one 64-byte frame, 0x62 followed by 63 bytes of 0xFF,
// and no program is written or started. The first fake sleep is 16 ms, and the trace time of at
// least 16 ms shows the sleep came before the send.
TEST_F(CompanionFixture, BurningWithLedControllerSendsOneFrameAfter16ms) {
    platform.bus.plug(std::make_unique<sim::LedController>());
    panel.BurnOrDrawTest();

    sim::Report expected(64, 0xFF);
    expected[0] = 0x62;
    EXPECT_EQ(FramesToDevices(), std::vector<sim::Report>{expected});
    ASSERT_FALSE(platform.fakeClock.sleeps().empty());
    EXPECT_EQ(platform.fakeClock.sleeps().front(), 16ms);
    const auto sent = platform.bus.trace().front().time;
    EXPECT_GE(sent, 16ms);
    EXPECT_TRUE(processes.started.empty());
    EXPECT_EQ(files.writeAttempts, 0);
    EXPECT_TRUE(view.messages.empty());
}

// --- The icon's double-click ------------------------------------------------

struct ClickCase {
    const char* name;
    ui::Point at;
    bool opens;
};

class DevicesViewTest : public CompanionFixture, public ::testing::WithParamInterface<ClickCase> {};

// The hot spot is {100, 200, 132, 232}. Only points with x from 101 to 131 and y from 201 to 231
// open the view, so none of the four borders counts.
TEST_P(DevicesViewTest, OpensOnlyStrictlyInsideTheHotSpot) {
    platform.bus.plug(std::make_unique<sim::TouchController>());
    panel.SetIconHotSpot({100, 200, 132, 232});
    panel.OpenDevicesAndPrinters(GetParam().at);
    if (!GetParam().opens) {
        EXPECT_TRUE(view.messages.empty());
        return;
    }
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].caption, "Devices");
    // rfind with position 0 checks that the text begins with the plugged controller's instance id.
    EXPECT_EQ(view.messages[0].text.rfind("USB\\VID_2965&PID_5023\\", 0), 0u) << view.messages[0].text;
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicesViewTest,
                         ::testing::Values(ClickCase{"Inside", {101, 201}, true},
                                           ClickCase{"Middle", {116, 216}, true},
                                           ClickCase{"LeftBorder", {100, 216}, false},
                                           ClickCase{"TopBorder", {116, 200}, false},
                                           ClickCase{"RightEdge", {132, 216}, false},
                                           ClickCase{"BottomEdge", {116, 232}, false},
                                           ClickCase{"Outside", {10, 10}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// When the bus refuses the instance list, the view text is a fixed sentence rather than an empty
// list.
TEST_F(CompanionFixture, DevicesViewSaysWhenTheListIsRefused) {
    platform.bus.setInstanceListRefused(true);
    EXPECT_EQ(DevicesViewText(platform.instances()), "The device list is not available.");
}

// --- The embedded program files --------------------------------------------

Bytes FileBytes(const std::string& path) {
    // Reads the whole file as bytes; a missing file gives an empty vector, which the size
    // assertion catches.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each embedded program must equal, byte for byte, the built file named by its build macro. An
// unknown id or another resource type gives an empty result.
TEST(EmbeddedPrograms, AreTheBuiltFilesByteForByte) {
    resources::EmbeddedPrograms embedded;
    for (const auto& [id, path] : {std::pair{198, ORV_BUILT_FLASHWICK}, std::pair{188, ORV_BUILT_TOUCHPROBE}}) {
        const auto bytes = embedded.find("EXE", id);
        const Bytes built = FileBytes(path);
        ASSERT_GT(built.size(), 1000u) << path;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), built.begin(), built.end())) << path;
    }
    EXPECT_TRUE(embedded.find("EXE", 187).empty());
    EXPECT_TRUE(embedded.find("BIN", 198).empty());
}

// --- The Linux file service --------------------------------------------------

class PosixFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, so the string names the created directory
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-companions-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "Flashwick.exe").string();
    }
    void TearDown() override {
        // Gives the owner full rights again first, so remove_all can also clear the directory the
        // read-only test left unwritable.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    // lstat reads a link's own mode rather than its target's, and the mask keeps only the
    // permission bits.
    mode_t ModeOf(const std::string& p) const {
        struct stat info {};
        ::lstat(p.c_str(), &info);
        return info.st_mode & 07777;
    }

    std::filesystem::path dir;
    std::string path;
    platform::PosixFiles files;
};

// A 0644 file that is longer than the new bytes ends up holding exactly those bytes with mode
// 0755. This shows both truncation and the mode change.
TEST_F(PosixFilesTest, WritesAnExecutableAndMakesAnEarlierFileExecutable) {
    { std::ofstream(path) << "older and longer contents"; }
    ::chmod(path.c_str(), 0644);
    ASSERT_EQ(files.writeProgram(path, kFlashwickBytes).outcome, FileWrite::Outcome::Written);
    EXPECT_EQ(FileBytes(path), kFlashwickBytes);
    EXPECT_EQ(ModeOf(path), 0755u);
    EXPECT_TRUE(files.ownProgramExists(path));
}

// A symlink at the path is refused, its target keeps "keep", and the link does not count as our
// program.
TEST_F(PosixFilesTest, NeverWritesThroughOrStartsALink) {
    const std::string target = (dir / "target").string();
    { std::ofstream(target) << "keep"; }
    std::filesystem::create_symlink(target, path);
    EXPECT_EQ(files.writeProgram(path, kFlashwickBytes).outcome, FileWrite::Outcome::Refused);
    EXPECT_EQ(FileBytes(target), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(files.ownProgramExists(path));
}

// Once others may write the file it no longer counts as ours. An absent path does not count
// either.
TEST_F(PosixFilesTest, DoesNotStartAFileOthersMayWrite) {
    ASSERT_EQ(files.writeProgram(path, kFlashwickBytes).outcome, FileWrite::Outcome::Written);
    ::chmod(path.c_str(), 0777);
    EXPECT_FALSE(files.ownProgramExists(path));
    EXPECT_FALSE(files.ownProgramExists((dir / "absent").string()));
}

// A copy of /bin/sleep is written and started. While it runs, a write gives NotCreated, the bytes
// stay, and the file still counts as ours. The process is then killed and reaped before TearDown
// removes the directory.
TEST_F(PosixFilesTest, ARunningCopyIsLeftAsItIsAndCountsAsThere) {
    const Bytes sleeper = FileBytes("/bin/sleep");
    ASSERT_EQ(files.writeProgram(path, sleeper).outcome, FileWrite::Outcome::Written);
    std::string program = path, seconds = "600";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    pid_t running = 0;
    ASSERT_EQ(::posix_spawn(&running, path.c_str(), nullptr, nullptr, argv, environ), 0);

    EXPECT_EQ(files.writeProgram(path, kFlashwickBytes).outcome, FileWrite::Outcome::NotCreated);
    EXPECT_EQ(FileBytes(path), sleeper);
    EXPECT_TRUE(files.ownProgramExists(path));
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

TEST_F(PosixFilesTest, ReadOnlyDirectoryRefusesTheFile) {
    // Root writes into read-only directories, so the expected refusal cannot happen and the test
    // is skipped.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(files.writeProgram(path, kFlashwickBytes).outcome, FileWrite::Outcome::NotCreated);
    EXPECT_FALSE(files.ownProgramExists(path));
}

// start reports false when the path names no file and true once the program starts.
TEST(SpawnProcesses, StartsThePathAsTheProgramNeverThroughAShell) {
    platform::SpawnProcesses processes;
    EXPECT_FALSE(processes.start("/nonexistent/orv-program"));
    // Through a shell this would run "true"; as a program path it names no file.
    EXPECT_FALSE(processes.start("/bin/false; true"));
    EXPECT_TRUE(processes.start("/bin/true"));
}

// --- The permission notice ---------------------------------------------------

class PermissionNoticeTest : public CompanionFixture {
protected:
    // Searches for the touch ids, then the LED ids, stopping at the first controller taken. The
    // notice then gets whether one was taken and the permission-denied flag the finder collected.
    void ConnectRound() {
        const bool taken = finder.FindController(0x2965, 0x5023) || finder.FindController(0x126C, 0x4352);
        notice.AfterSearches(taken, finder.TakePermissionDenied());
    }

    std::vector<std::string> told;
    // Each text the notice shows is recorded in told.
    PermissionNotice notice{platform.instances(), [this](const std::string& text) { told.push_back(text); }};
};

// Two rounds with a permission-refused touch controller give one notice. It names the rule file,
// its directory and the reload command, and the device stays unconnected.
TEST_F(PermissionNoticeTest, TellsOncePerRunNamingTheRule) {
    const auto touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    platform.bus.setOpenRefused(touch, platform::OpenFailure::PermissionDenied);
    ConnectRound();
    ConnectRound();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("70-orvane.rules"), std::string::npos);
    EXPECT_NE(told[0].find("/usr/lib/udev/rules.d/"), std::string::npos);
    EXPECT_NE(told[0].find("udevadm control --reload-rules"), std::string::npos);
    EXPECT_FALSE(link.IsConnected());  // still not taken
}

// A refusal for a reason other than permission gives no notice.
TEST_F(PermissionNoticeTest, SilentWhenNothingWasRefusedForPermission) {
    const auto touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    platform.bus.setOpenRefused(touch, platform::OpenFailure::Other);
    ConnectRound();
    EXPECT_TRUE(told.empty());
}

// A permission refusal on a device with other ids gives no notice once the LED controller is
// taken.
TEST_F(PermissionNoticeTest, SilentWhenAFamilyDeviceWasTaken) {
    const auto other = platform.bus.plug(std::make_unique<sim::TouchController>(0x3333, 0x1111));
    platform.bus.setOpenRefused(other, platform::OpenFailure::PermissionDenied);
    platform.bus.plug(std::make_unique<sim::LedController>());
    ConnectRound();
    EXPECT_TRUE(told.empty());
}

// The refused device has ids that neither search asks for, so no notice is shown.
TEST_F(PermissionNoticeTest, SilentWhenOnlyOtherDevicesAreRefused) {
    const auto other = platform.bus.plug(std::make_unique<sim::TouchController>(0x3333, 0x1111));
    platform.bus.setOpenRefused(other, platform::OpenFailure::PermissionDenied);
    ConnectRound();
    EXPECT_TRUE(told.empty());
}

// Ids the rules cover sit beside near neighbours they do not, such as PID 4321 against 4322 under
// VID 8765. A truncated id and an empty string are never family.
TEST(FamilyInstance, CoversTheRulesIdentitiesOnly) {
    struct Case {
        const char* id;
        bool family;
    };
    for (const Case& c : {Case{"USB\\VID_2965&PID_0001\\X", true}, Case{"USB\\VID_126C&PID_4352\\1", true},
                          Case{"USB\\VID_8765&PID_4321\\1", true}, Case{"USB\\VID_8765&PID_4322\\1", false},
                          Case{"USB\\VID_DF50&PID_DF50\\1", true}, Case{"USB\\VID_DF55&PID_DF55\\1", false},
                          Case{"USB\\VID_DF59&PID_0001\\1", true}, Case{"USB\\VID_DF5A&PID_0001\\1", false},
                          Case{"USB\\VID_05AC&PID_F6FF\\1", true}, Case{"USB\\VID_05AC&PID_0001\\1", false},
                          Case{"USB\\VID_1AAD&PID_8888\\1", false}, Case{"USB\\VID_1AAD&PID_0001\\1", true},
                          Case{"USB\\VID_0", false}, Case{"", false}})
        EXPECT_EQ(FamilyInstance(c.id), c.family) << c.id;
}

}  // namespace
}  // namespace orv::utility
