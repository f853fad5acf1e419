// The USB serial port listing, read through udev from a umockdev testbed: an FTDI
// adapter (ttyUSB) with its by-id link, a CDC-ACM device (ttyACM) without one, a
// built-in port (ttyS) and a virtual console, which are no USB serial ports.
#include <umockdev.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/termios_port.h"

namespace orv::test {
namespace {

// umockdev records: P is the sysfs path, E a udev property, A a sysfs attribute, L a link, N the
// device node. Both ttyUSB nodes hang under the FTDI interface bound to ftdi_sio, but only
// ttyUSB10 lists a by-id link. ttyACM0's parent has no manufacturer or product attributes, and
// ttyS0 and tty1 have no USB parent.
constexpr const char* kRecords = R"(P: /devices/pci0000:00/0000:00:14.0/usb1
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=1d6b
A: idProduct=0002

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=0403
A: idProduct=6001
A: manufacturer=FTDI
A: product=FT232R USB UART

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=ftdi_sio
L: driver=../../../../../../bus/usb/drivers/ftdi_sio

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB10/tty/ttyUSB10
N: ttyUSB10
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyUSB10
E: DEVLINKS=/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=2965
A: idProduct=5023

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=cdc_acm
L: driver=../../../../../../bus/usb/drivers/cdc_acm

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/tty/ttyACM0
N: ttyACM0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyACM0

P: /devices/pnp0/00:04/tty/ttyS0
N: ttyS0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyS0

P: /devices/virtual/tty/tty1
N: tty1
E: SUBSYSTEM=tty
E: DEVNAME=/dev/tty1

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB2/tty/ttyUSB2
N: ttyUSB2
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyUSB2

)";

// The testbed must hold the records before List reads them through udev, and it is released only
// after the list is taken. Each description is the manufacturer and product, when the device has
// them, then the driver and vendor:product in brackets; ports are ordered by name with the number
// compared as a number, so ttyUSB2 comes before ttyUSB10.
TEST(SerialPortList, ListsUsbSerialPortsWithTheirStableNames) {
    UMockdevTestbed* bed = umockdev_testbed_new();
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(bed, kRecords, &error)) << error->message;

    platform::TermiosPorts ports;
    const auto list = ports.List();
    g_object_unref(bed);

    struct Expected {
        const char* path;
        const char* byId;
        const char* description;
    };
    // ttyUSB2 before ttyUSB10; the ttyS and console nodes are left out.
    const Expected expected[] = {
        {"/dev/ttyACM0", "", "(cdc_acm, 2965:5023)"},
        {"/dev/ttyUSB2", "", "FTDI FT232R USB UART (ftdi_sio, 0403:6001)"},
        {"/dev/ttyUSB10", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0",
         "FTDI FT232R USB UART (ftdi_sio, 0403:6001)"},
    };
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].path, expected[i].path) << i;
        EXPECT_EQ(list[i].byId, expected[i].byId) << i;
        EXPECT_EQ(list[i].description, expected[i].description) << i;
    }
}

}  // namespace
}  // namespace orv::test
