// The settings file reader.
#include <gtest/gtest.h>

#include "updater/download/ini_file.h"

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
    EXPECT_EQ(IniFile::Load("/nonexistent/rovaruzo.ini").Get("COM_PORTS", "COM3"), std::nullopt);
}

}  // namespace
}  // namespace orv
