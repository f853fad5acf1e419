// The instance list of the present USB devices, read through udev from the testbed.
#include "platform/linux/udev_instances.h"

#include <gtest/gtest.h>

#include <iterator>

namespace orv::test {
namespace {

// The devices are those of the shared testbed (hidraw_testbed.h).
TEST(UdevDeviceInstances, ListsEveryUsbDeviceInSysfsOrder) {
    platform::UdevDeviceInstances instances;
    const auto entries = instances.list();
    ASSERT_TRUE(entries.has_value());

    struct Expected {
        bool readable;
        const char* id;
    };
    // Interfaces are not devices of their own; the serial keeps its case; a device
    // without a serial is named by its port.
    const Expected expected[] = {
        {true, "USB\\VID_1D6B&PID_0002\\0000:00:14.0"},
        {true, "USB\\VID_1AAD&PID_F8FF\\X9"},
        {true, "USB\\VID_2965&PID_5023\\ab12cd"},
        {true, "USB\\VID_126C&PID_4352\\1-3"},
        {true, "USB\\VID_2965&PID_5023\\unplug1"},
        {false, ""},
    };
    ASSERT_EQ(entries->size(), std::size(expected));
    for (std::size_t i = 0; i < entries->size(); ++i) {
        EXPECT_EQ((*entries)[i].readable, expected[i].readable) << i;
        EXPECT_EQ((*entries)[i].id, expected[i].id) << i;
    }
}

}  // namespace
}  // namespace orv::test
