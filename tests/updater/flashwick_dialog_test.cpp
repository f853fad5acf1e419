// Flashwick's dialog logic through its real handlers: start-up, the settings file,
// Browse, drops, typing, Options, the port and baud changes, Exit and close, and the
// Instructions dialog with its hot spot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/updater/flashwick_fixture.h"
#include "sim/models/updater_devices.h"
#include "tests/updater/rom_fixtures.h"
#include "protocol/load_rom.h"
#include "updater/shell/about_dialog.h"
#include "protocol/usb_settings.h"

namespace orv::updater::test {
namespace {

// The temporary ofstream is flushed and closed at the end of its full expression, so the file is
// complete before the path is returned. Write failures are not checked.
std::string WriteFile(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Writes a 5000-byte file from RawFile; the loaded ROM's dataLength of 5000 comes from it.
std::string GoodRom(const std::filesystem::path& folder, const std::string& name) {
    const auto raw = orv::test::RawFile(5000);
    return WriteFile(folder, name, std::string(raw.begin(), raw.end()));
}

// Each test gets the fixture's dialog, view, operations and platform, plus its own temporary
// folder.
class DialogTest : public ::testing::Test, protected FlashwickFixture {
protected:
    std::string Path() const { return view.ControlText(id::PathLine); }
    const std::vector<ui::RecordedMessage>& Messages() const { return view.recorded.messages; }
    orv::test::TempFolder temp{"flashwick-dialog"};
};

// --- Start-up ------------------------------------------------------------------------

TEST_F(DialogTest, StartUpWithNoDevice) {
    // OnInitDialog comes first in every test. It sets the title, the controls and timer 1 at 500
    // ms, and calls "clear" on the operations.
    dialog.OnInitDialog();
    EXPECT_EQ(view.Title(), ":( No device connected...");
    // With no device, every operation button is disabled; only Browse and the path line accept
    // input.
    for (int control : {id::Connect, id::Download, id::Erase, id::Default}) EXPECT_FALSE(Enabled(control)) << control;
    EXPECT_TRUE(Enabled(id::Browse));
    EXPECT_TRUE(Enabled(id::PathLine));
    EXPECT_FALSE(view.IsControlVisible(id::Progress));
    EXPECT_EQ(view.progressPositions.at(id::Progress), 0);
    EXPECT_EQ(view.ControlText(id::Port), "USB");
    EXPECT_EQ(view.ControlText(id::Baudrate), "115200");
    EXPECT_EQ(Path(), "Please open your firmware file......");
    EXPECT_FALSE(view.IsChecked(id::Options));
    EXPECT_EQ(view.recorded.aboutItem, "&About Flashwick");
    EXPECT_TRUE(view.acceptsDrops);
    EXPECT_EQ(view.timers.at(1), std::chrono::milliseconds(500));
    // The hot-spot rectangle. The instructions test shows that points on its edges do not count.
    EXPECT_EQ(dialog.HelpHotSpot(), (Rect{403, 63, 433, 96}));
    EXPECT_EQ(dialog.State().portName, "USB");
    EXPECT_EQ(dialog.State().romReady, 0);
    EXPECT_EQ(dialog.State().busy, 0);
    EXPECT_EQ(operations.calls, std::vector<std::string>{"clear"});
    EXPECT_EQ(view.recorded.titles, std::vector<std::string>{":( No device connected..."});
    EXPECT_TRUE(Messages().empty());
}

// --- Settings file --------------------------------------------------------------------

struct SettingsCase {
    const char* name;
    const char* text;
    UsbSettings expected;
};

class SettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTest, ReadsTheLow16BitsOfEachValue) {
    EXPECT_EQ(ReadUsbSettings(IniFile::Parse(GetParam().text)), GetParam().expected);
}

// 6829 is 0x1AAD, 65537 (0x10001) gives 1 and 0x12345 gives 0x2345. Section and key names match in
// any case, CRLF lines work, spaces are trimmed and digits stop at the first other character
// ("12abc" gives 12). A negative or non-numeric value, another section or an empty file gives 0.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsTest,
    ::testing::Values(SettingsCase{"Decimal", "[USB_VID_PID]\nUSB_VID=6829\nUSB_PID=15\n", {0x1AAD, 0x000F}},
                      SettingsCase{"Hexadecimal", "[USB_VID_PID]\r\nUSB_VID=0x1a2B\r\nUSB_PID=0X00ff\r\n",
                                   {0x1A2B, 0x00FF}},
                      SettingsCase{"AboveSixteenBits", "[USB_VID_PID]\nUSB_VID=65537\nUSB_PID=0x12345\n",
                                   {1, 0x2345}},
                      SettingsCase{"HugeNumberWraps", "[USB_VID_PID]\nUSB_VID=99999999999999999999\n",
                                   {static_cast<std::uint16_t>(0x0000FFFF & 0x0FFFF), 0}},
                      SettingsCase{"TrailingText", "[usb_vid_pid]\n usb_vid = 12abc \n", {12, 0}},
                      SettingsCase{"NotANumber", "[USB_VID_PID]\nUSB_VID=-5\nUSB_PID=abc\n", {0, 0}},
                      SettingsCase{"OtherSection", "[OTHER]\nUSB_VID=0x1234\n", {0, 0}},
                      SettingsCase{"Empty", "", {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileLow16, ReducesModulo65536) {
    // 10^20 is a multiple of 2^16, so one less leaves all sixteen low bits set.
    EXPECT_EQ(ProfileLow16("99999999999999999999"), static_cast<std::uint16_t>(0xFFFF));  // 10^20 - 1 mod 2^16
    // 65536 is exactly 2^16, so its low sixteen bits are zero.
    EXPECT_EQ(ProfileLow16("65536"), 0);
    // A hex prefix with no digits gives 0.
    EXPECT_EQ(ProfileLow16("0x"), 0);
    // Parsing stops at G, leaving 1.
    EXPECT_EQ(ProfileLow16("0x1G"), 1);
}

TEST(SettingsStartUp, ReadsTheFileOnceAtStartUp) {
    const orv::test::TempFolder temp;
    const std::string path =
        WriteFile(temp.path, "flashwick_settings.ini", "[USB_VID_PID]\nUSB_VID=70000\nUSB_PID=0x0010\n");
    FlashwickFixture f(path);
    f.dialog.OnInitDialog();
    // 70000 − 65536 = 4464 is kept as the vendor id.
    EXPECT_EQ(f.dialog.Settings(), (UsbSettings{70000 % 65536, 0x0010}));
}

// A settings file that would block or never end: start-up still finishes, with the
// defaults, one box that says so and the watch running.
TEST(SettingsStartUp, AFileThatCannotBeTakenIsSaidOnceAndStartUpGoesOn) {
    const orv::test::TempFolder temp;
    const std::string path = (temp.path / "flashwick_blocking.ini").string();
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // A FIFO would block the reader, /dev/zero never ends, and the sparse file claims 300 MB.
    const Case cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"/dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }},
        {"300 MB sparse", [&] {
             std::ofstream(path) << "[USB_VID_PID]\nUSB_VID=0x1234\n";
             std::filesystem::resize_file(path, 300u * 1024 * 1024);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the path first, because mkfifo and create_symlink fail if the previous case left
        // it in place.
        std::filesystem::remove(path);
        c.make();
        // A fresh fixture for each case, so messages and settings start empty.
        FlashwickFixture f(path);
        f.dialog.OnInitDialog();
        EXPECT_EQ(f.dialog.Settings(), (UsbSettings{0, 0}));
        ASSERT_EQ(f.view.recorded.messages.size(), 1u);
        EXPECT_EQ(f.view.recorded.messages[0].caption, "Error");
        EXPECT_NE(f.view.recorded.messages[0].text.find("Flashwick starts with its default settings."),
                  std::string::npos);
        EXPECT_EQ(f.view.Title(), ":( No device connected...");
        EXPECT_EQ(f.view.timers.at(1), std::chrono::milliseconds(500));
        // A tick after start-up must not show the box again.
        f.Tick();
        EXPECT_EQ(f.view.recorded.messages.size(), 1u);  // said once only
    }
}

// Browse of a FIFO or a device node: a clear box, the placeholder back, no hang.
TEST_F(DialogTest, BrowseOfAFileThatIsNotOrdinaryIsRefused) {
    const std::string fifo = (temp.path / "flashwick_pipe.rom").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dialog.OnInitDialog();
    // A FIFO and a device node; each must be refused with one box that quotes its path.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        // Cleared for each path, so the size check counts only this path's box.
        view.recorded.messages.clear();
        view.recorded.chooserAnswers.push_back(path);
        dialog.OnClicked(id::Browse);
        ASSERT_EQ(Messages().size(), 1u) << path;
        EXPECT_EQ(Messages()[0].text, "Cannot read the file \"" + path + "\":\r\nIt is not an ordinary file.");
        EXPECT_EQ(Path(), "Please open your firmware file......");
        EXPECT_EQ(dialog.State().romReady, 0);
    }
}

TEST_F(DialogTest, MissingSettingsFileLeavesBothZero) {
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Settings(), (UsbSettings{0, 0}));
}

// --- Browse ------------------------------------------------------------------------------

TEST_F(DialogTest, BrowseLoadsTheChosenFile) {
    dialog.OnInitDialog();
    const std::string rom = GoodRom(temp.path, "flashwick_browse.rom");
    view.recorded.chooserAnswers.push_back(rom);
    dialog.OnClicked(id::Browse);
    ASSERT_EQ(view.recorded.chooserRequests.size(), 1u);
    // The chooser's filter string and Open form are checked exactly as written.
    EXPECT_EQ(view.recorded.chooserRequests[0].filter, "Valid ROM File|*.Rom;*.ORom||");
    EXPECT_EQ(view.recorded.chooserRequests[0].form, ui::FileChooser::Form::Open);
    EXPECT_EQ(Path(), rom);
    EXPECT_EQ(dialog.State().romReady, 1);
    EXPECT_EQ(dialog.Rom().dataLength, 5000u);

    // No chooser answer is queued, so the chooser is cancelled.
    dialog.OnClicked(id::Browse);  // cancelled: the file is forgotten
    EXPECT_EQ(Path(), kRomPathPlaceholder);
    EXPECT_EQ(dialog.State().romReady, 0);
}

TEST_F(DialogTest, BrowseOfABadFileShowsTheLoaderMessageAndForgetsIt) {
    dialog.OnInitDialog();
    // An empty file, which the loader refuses with a ":(" box.
    view.recorded.chooserAnswers.push_back(WriteFile(temp.path, "flashwick_empty.rom", ""));
    dialog.OnClicked(id::Browse);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].caption, ":(");
    EXPECT_EQ(Path(), kRomPathPlaceholder);
    EXPECT_EQ(dialog.State().romReady, 0);
}

TEST_F(DialogTest, CancelledBrowseDisablesDownloadAtTheNextTick) {
    // A download device with id 0xDF51, so the tick finds a device.
    platform.bus.add<sim::DownloadDevice>(0xDF51);
    dialog.OnInitDialog();
    view.recorded.chooserAnswers.push_back(GoodRom(temp.path, "flashwick_tick.rom"));
    dialog.OnClicked(id::Browse);
    // Download is enabled at the tick, not when the file is loaded.
    Tick();
    EXPECT_TRUE(Enabled(id::Download));
    dialog.OnClicked(id::Browse);
    Tick();
    EXPECT_FALSE(Enabled(id::Download));
    EXPECT_FALSE(Enabled(id::Erase));
}

// --- Drop ---------------------------------------------------------------------------------

struct DropCase {
    const char* name;
    std::vector<std::string> files;
    const char* message;  // nullptr: accepted
};

class DropTest : public ::testing::TestWithParam<DropCase>, protected FlashwickFixture {};

// Refused drops show the given ":(" box. Accepted ones reach the loader, which fails on these
// missing paths with an "Error" box. Either way romReady ends at 0.
TEST_P(DropTest, AcceptsOneRomFile) {
    const DropCase& c = GetParam();
    dialog.OnInitDialog();
    dialog.OnDropFiles(c.files);
    if (c.message) {
        ASSERT_EQ(view.recorded.messages.size(), 1u);
        EXPECT_EQ(view.recorded.messages[0].text, c.message);
        EXPECT_EQ(view.recorded.messages[0].caption, ":(");
        EXPECT_EQ(view.ControlText(id::PathLine), kRomPathPlaceholder);
    } else {
        // Accepted: the loader ran on the name (these files do not exist, so it refused).
        ASSERT_EQ(view.recorded.messages.size(), 1u);
        EXPECT_EQ(view.recorded.messages[0].caption, "Error");
        EXPECT_EQ(view.ControlText(id::PathLine), kRomPathPlaceholder);
    }
    EXPECT_EQ(dialog.State().romReady, 0);
}

constexpr const char* kWrongCount = "The file size is not correct!!!";
constexpr const char* kWrongEnding = "Not found the download file!!!";

// "/" plus 1018 characters plus ".rom" is 1023 characters and is accepted; with one more (1024)
// the name is refused as a wrong ending. The extension matches in any case, while ".xrom" and
// "arom" without the dot are refused.
INSTANTIATE_TEST_SUITE_P(
    Files, DropTest,
    ::testing::Values(DropCase{"TwoFiles", {"/tmp/a.rom", "/tmp/b.rom"}, kWrongCount},
                      DropCase{"NoFile", {}, kWrongCount},
                      DropCase{"UpperCaseRom", {"/nonexistent/A.ROM"}, nullptr},
                      DropCase{"MixedCaseOrom", {"/nonexistent/a.OrOm"}, nullptr},
                      DropCase{"Bin", {"/nonexistent/a.bin"}, kWrongEnding},
                      DropCase{"Xrom", {"/nonexistent/a.xrom"}, kWrongEnding},
                      DropCase{"RomWithoutStop", {"/nonexistent/arom"}, kWrongEnding},
                      DropCase{"NameFillsTheBuffer", {"/" + std::string(1018, 'n') + ".rom"}, nullptr},
                      DropCase{"NameBeyondTheBuffer", {"/" + std::string(1019, 'n') + ".rom"}, kWrongEnding}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, DroppedGoodFileIsLoaded) {
    dialog.OnInitDialog();
    const std::string rom = GoodRom(temp.path, "flashwick_drop.Rom");
    // A ".Rom" ending with a capital letter loads without a message.
    dialog.OnDropFiles({rom});
    EXPECT_EQ(Path(), rom);
    EXPECT_EQ(dialog.State().romReady, 1);
    EXPECT_TRUE(Messages().empty());
    // A refused drop of two files keeps the file already chosen.
    dialog.OnDropFiles({rom, rom});  // refused: the file stays chosen
    EXPECT_EQ(Path(), rom);
    EXPECT_EQ(dialog.State().romReady, 1);
}

// --- Typing and Options ---------------------------------------------------------------------

TEST_F(DialogTest, TypingChoosesTheTextWithoutReadingIt) {
    platform.bus.add<sim::DownloadDevice>(0xDF51);
    dialog.OnInitDialog();
    // Text that names no real file.
    view.SetControlText(id::PathLine, "C:\\no such file");
    dialog.OnTextChanged(id::PathLine);
    EXPECT_EQ(dialog.State().romPath, "C:\\no such file");
    // Typing marks the ROM ready without reading it, so no message is shown.
    EXPECT_EQ(dialog.State().romReady, 1);
    EXPECT_TRUE(Messages().empty());
    Tick();
    // At the tick, with a device present, both Download and Erase become enabled.
    EXPECT_TRUE(Enabled(id::Download));
    EXPECT_TRUE(Enabled(id::Erase));
}

TEST_F(DialogTest, OptionsTakesTheCheckBoxAndThePath) {
    dialog.OnInitDialog();
    // Options takes both the check box state and the path line's text.
    view.SetChecked(id::Options, true);
    view.SetControlText(id::PathLine, "typed");
    dialog.OnClicked(id::Options);
    EXPECT_EQ(dialog.State().optionsChecked, 1);
    EXPECT_EQ(dialog.State().romPath, "typed");
    view.SetChecked(id::Options, false);
    dialog.OnClicked(id::Options);
    EXPECT_EQ(dialog.State().optionsChecked, 0);
}

// --- Operations -------------------------------------------------------------------------------

TEST_F(DialogTest, OperationButtonsCallTheirOperations) {
    dialog.OnInitDialog();
    // Each button makes one operation call, in click order, after start-up's "clear".
    for (int control : {id::Download, id::Erase, id::Connect, id::Default}) dialog.OnClicked(control);
    EXPECT_EQ(operations.calls,
              (std::vector<std::string>{"clear", "download", "erase", "connect", "default"}));
}

// --- Port and baud ------------------------------------------------------------------------------

TEST_F(DialogTest, PortChangesInAllFourDirections) {
    // A normal device makes Connect enabled at start-up.
    platform.bus.add<sim::NormalDevice>();
    dialog.OnInitDialog();
    ASSERT_TRUE(Enabled(id::Connect));

    // The Exit label stays empty and no operation is called.
    SelectPort(0);  // USB to USB: nothing
    EXPECT_EQ(view.ControlText(id::Exit), "");
    EXPECT_TRUE(operations.calls.size() == 1);

    SelectPort(3);  // USB to COM3
    // Entering COM mode sets the title and the Cancel label, enables Download and Erase, disables
    // Connect and hides the progress bar.
    EXPECT_EQ(dialog.State().portName, "COM3");
    EXPECT_EQ(view.Title(), ":) Uart device firmware downloading...");
    EXPECT_EQ(view.ControlText(id::Exit), "Cancel");
    EXPECT_FALSE(Enabled(id::Connect));
    EXPECT_TRUE(Enabled(id::Download));
    EXPECT_TRUE(Enabled(id::Erase));
    EXPECT_FALSE(view.IsControlVisible(id::Progress));
    EXPECT_EQ(operations.calls.size(), 1u);  // the serial link is not opened here

    // Sets up a download that looks as if it were running, to see the COM-to-COM switch undo it.
    view.EnableControl(id::Download, false);
    view.ShowControl(id::Progress, true);
    operations.serialRunning = true;
    SelectPort(5);  // COM3 to COM5: as Cancel
    // The running link is stopped, Download comes back and the progress bar is hidden.
    EXPECT_FALSE(operations.serialRunning);
    EXPECT_TRUE(Enabled(id::Download));
    EXPECT_FALSE(view.IsControlVisible(id::Progress));

    Tick();  // stops the timer
    // In COM mode the tick removes timer 1 entirely.
    ASSERT_EQ(view.timers.count(1), 0u);
    // Erase is enabled by hand to show that the switch back to USB leaves it alone until the next
    // tick.
    view.EnableControl(id::Erase, true);
    SelectPort(0);  // COM5 to USB
    // Back in USB mode, the label reads Exit again and timer 1 restarts at 500 ms; Download is
    // disabled at once.
    EXPECT_EQ(view.ControlText(id::Exit), "Exit");
    EXPECT_EQ(view.timers.at(1), std::chrono::milliseconds(500));
    EXPECT_TRUE(Enabled(id::Connect));
    EXPECT_FALSE(Enabled(id::Download));
    EXPECT_TRUE(Enabled(id::Erase));  // until the next tick
    EXPECT_EQ(view.Title(), ":) Uart device firmware downloading...");
    Tick();
    // The title is updated only by the tick, here to the connected text because a normal device is
    // present.
    EXPECT_EQ(view.Title(), ":) The Device is connected...");
    // Two "stop serial" calls follow start-up's "clear"; the switch into COM mode opened nothing.
    EXPECT_EQ(operations.calls, (std::vector<std::string>{"clear", "stop serial", "stop serial"}));
}

struct BaudCase {
    const char* name;
    int port;
    bool running;
    bool stops;
};

class BaudTest : public ::testing::TestWithParam<BaudCase>, protected FlashwickFixture {};

// Selects baud index 3 with Download disabled. The link is stopped and Download re-enabled only in
// COM mode with a running link.
TEST_P(BaudTest, StopsOnlyARunningSerialLink) {
    dialog.OnInitDialog();
    SelectPort(GetParam().port);
    operations.serialRunning = GetParam().running;
    view.EnableControl(id::Download, false);
    view.SetComboSelection(id::Baudrate, 3);
    dialog.OnSelectionChanged(id::Baudrate);
    // True only when the link was running and no longer is.
    EXPECT_EQ(!operations.serialRunning && GetParam().running, GetParam().stops);
    EXPECT_EQ(Enabled(id::Download), GetParam().stops);
}

// In USB mode a running link is left alone, in COM mode an idle link needs nothing, and only a
// running COM link is stopped.
INSTANTIATE_TEST_SUITE_P(Links, BaudTest,
                         ::testing::Values(BaudCase{"UsbMode", 0, true, false}, BaudCase{"ComIdle", 2, false, false},
                                           BaudCase{"ComRunning", 2, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Exit and close -----------------------------------------------------------------------------

TEST_F(DialogTest, ExitEndsTheProgramInUsbMode) {
    dialog.OnInitDialog();
    // In USB mode Exit closes the dialog, removes timer 1 and calls no operation.
    dialog.OnClicked(id::Exit);
    EXPECT_TRUE(view.recorded.closed);
    EXPECT_EQ(view.timers.count(1), 0u);
    EXPECT_EQ(operations.calls, std::vector<std::string>{"clear"});
}

TEST_F(DialogTest, CancelInComModeStopsTheLinkAndStays) {
    dialog.OnInitDialog();
    SelectPort(3);
    operations.serialRunning = true;
    view.EnableControl(id::Download, false);
    view.EnableControl(id::Erase, false);
    view.ShowControl(id::Progress, true);
    // In COM mode the Exit button acts as Cancel: it stops the link, restores the buttons and
    // hides the progress bar without closing.
    dialog.OnClicked(id::Exit);
    EXPECT_FALSE(view.recorded.closed);
    EXPECT_FALSE(operations.serialRunning);
    EXPECT_TRUE(Enabled(id::Download));
    EXPECT_TRUE(Enabled(id::Erase));
    EXPECT_FALSE(view.IsControlVisible(id::Progress));
}

TEST_F(DialogTest, EscAndCloseBoxStopTheSerialLinkFirstInComMode) {
    dialog.OnInitDialog();
    SelectPort(1);
    operations.serialRunning = true;
    // Escape is reported as handled. In COM mode it stops the link, then closes the dialog and
    // removes the timer.
    EXPECT_TRUE(dialog.OnKeyDown(ui::Key::Escape));
    EXPECT_TRUE(view.recorded.closed);
    EXPECT_FALSE(operations.serialRunning);
    EXPECT_EQ(view.timers.count(1), 0u);
}

TEST_F(DialogTest, CloseBoxInUsbModeLeavesTheSerialLinkAlone) {
    dialog.OnInitDialog();
    // The close box in USB mode closes without calling any operation beyond start-up's.
    dialog.OnClose();
    EXPECT_TRUE(view.recorded.closed);
    EXPECT_EQ(operations.calls, std::vector<std::string>{"clear"});
}

TEST_F(DialogTest, EnterClosesNothing) {
    dialog.OnInitDialog();
    // Enter is reported as handled but closes nothing.
    EXPECT_TRUE(dialog.OnKeyDown(ui::Key::Enter));
    EXPECT_FALSE(view.recorded.closed);
}

// --- Instructions ---------------------------------------------------------------------------------

TEST(Instructions, SixteenLines) {
    const std::string text = InstructionText();
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Splits on CRLF. The text after the last separator is added after the loop, so a text without
    // any "\r\n" still gives one line.
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "Prepare");
    EXPECT_EQ(lines[3], "    2. Run the parent UI  ");
    EXPECT_EQ(lines[4], "    3. Click \"Update\" button on right bottom of UI, will run Flashwick toolkit.");
    EXPECT_EQ(lines[7], "Flashwick");
    EXPECT_EQ(lines[11],
              "    3. Please click \"Download\" button when it be actived, will start download process.");
    EXPECT_EQ(lines[15], "Note: any exception occur when you update firmware, please repeat 2~4 steps.");
    // Blank lines sit at indexes 1, 5, 6, 8, 13 and 14.
    for (int empty : {1, 5, 6, 8, 13, 14}) EXPECT_EQ(lines[static_cast<std::size_t>(empty)], "") << empty;
}

TEST_F(DialogTest, AboutItemAndHotSpotOpenTheInstructions) {
    dialog.OnInitDialog();
    // 16 | 3 is 19; once the low four bits are masked off, 16 remains and selects the About item.
    dialog.OnSystemCommand(16 | 0x0003);  // the low four bits are the system's
    dialog.OnSystemCommand(0xF060);       // any other command: default handling only
    ASSERT_EQ(view.instructions.size(), 1u);
    // The single dialog shown carried the instruction text and was closed again.
    EXPECT_EQ(view.instructions[0].text, InstructionText());
    EXPECT_TRUE(view.instructions[0].closed);

    // 404,64 lies just inside the top-left corner, so the click opens a second instructions
    // dialog.
    dialog.OnLeftButtonDown({404, 64});
    EXPECT_EQ(view.instructions.size(), 2u);
    // Points on each of the four edges: no click opens the instructions and no move shows the hand
    // cursor.
    for (Point border : {Point{403, 70}, Point{432, 63}, Point{433, 70}, Point{410, 96}}) {
        dialog.OnLeftButtonDown(border);
        dialog.OnMouseMove(border);
    }
    EXPECT_EQ(view.instructions.size(), 2u);
    EXPECT_EQ(view.handCursors, 0);
    // 432,95 lies just inside the bottom-right corner, so the move shows the hand cursor once.
    dialog.OnMouseMove({432, 95});
    EXPECT_EQ(view.handCursors, 1);
}

}  // namespace
}  // namespace orv::updater::test
