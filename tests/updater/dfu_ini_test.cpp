// The settings file reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "protocol/ini_file.h"

namespace orv {
namespace {

TEST(IniFileTest, SectionsKeysCommentsAndBlanks) {
    const IniFile ini = IniFile::Parse(
        "; comment\r\nstray=1\r\n[USB_VID_PID]\r\n USB_VID = 0x1AAD \r\n# note\r\nUSB_PID=\r\n"
        "[com_ports]\nCOM3=/dev/ttyUSB0\nCOM3=/dev/ignored\nnoequals\n[broken\nCOM4=x\n");
    EXPECT_EQ(ini.Get("USB_VID_PID", "USB_VID"), "0x1AAD");
    EXPECT_EQ(ini.Get("usb_vid_pid", "usb_pid"), "");
    EXPECT_EQ(ini.Get("COM_PORTS", "COM3"), "/dev/ttyUSB0");
    EXPECT_EQ(ini.Get("COM_PORTS", "COM4"), std::nullopt);  // under a broken section line
    EXPECT_EQ(ini.Get("", "stray"), std::nullopt);
    EXPECT_EQ(IniFile::Load("/nonexistent/rovaruzo.ini").file.Get("COM_PORTS", "COM3"), std::nullopt);
}

// A settings file that is there but is no ordinary file, is too large or changes as
// it is read is not read: the program runs on defaults and is told why. A missing
// file is not worth a word.
TEST(IniFileTest, FilesThatCannotBeTakenReadAsEmptyWithAReason) {
    const auto dir = std::filesystem::temp_directory_path() / ("orv_ini_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "rovaruzo.ini").string();
    const std::string good = "[COM_PORTS]\nCOM3=/dev/ttyS2\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;  // nullptr: read
    };
    const Case cases[] = {
        {"missing", [] {}, nullptr},
        {"ordinary", [&] { std::ofstream(path) << good; }, nullptr},
        {"exactly the limit", [&] { std::ofstream(path) << good << std::string(kSettingsFileLimit - good.size(), ' '); },
         nullptr},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "is not an ordinary file."},
        {"device node", [&] { std::filesystem::create_symlink("/dev/zero", path); }, "is not an ordinary file."},
        {"directory", [&] { std::filesystem::create_directory(path); }, "is not an ordinary file."},
        {"one byte over", [&] { std::ofstream(path) << good << std::string(kSettingsFileLimit - good.size() + 1, ' '); },
         "is larger than 1 MiB."},
        {"300 MB sparse", [&] {
             std::ofstream(path) << good;
             std::filesystem::resize_file(path, 300u * 1024 * 1024);
         },
         "is larger than 1 MiB."},
        // Its size reads 0, yet it has text: it grows as it is read.
        {"size says empty", [&] { std::filesystem::create_symlink("/proc/self/status", path); },
         "changed while it was read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        c.make();
        const IniLoad load = IniFile::Load(path);
        if (!c.reason) {
            EXPECT_EQ(load.refusal, std::nullopt);
            if (std::filesystem::exists(path)) {
                EXPECT_EQ(load.file.Get("COM_PORTS", "COM3"), "/dev/ttyS2");
            }
            continue;
        }
        EXPECT_EQ(load.refusal, "The settings file \"" + path + "\" " + c.reason +
                                    "\r\nFlashwick starts with its default settings.");
        EXPECT_EQ(load.file.Get("COM_PORTS", "COM3"), std::nullopt);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv
