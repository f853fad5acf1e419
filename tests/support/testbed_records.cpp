/*
 * Builds umockdev record text for a USB device tree under one fixed root hub path. The records
 * cover the hub, a USB device on a port, and, for each HID node, an interface, a hid device
 * carrying the report descriptor in hex, and a hidraw node. Each record is a block of P:, E:, A:,
 * H: and N: lines ended by a blank line. InterfacePath and HidDevicePath build the nested paths
 * that place each block below its parent.
 */
#include "tests/support/testbed_records.h"

#include <cstdio>

namespace orv::test {

namespace {

constexpr const char* kHub = "/devices/pci0000:00/0000:00:14.0/usb1";

// Two uppercase hex digits per byte, so {0x06, 0xFF} gives "06FF"; pair holds the two digits and
// the terminating null.
std::string Hex(const Bytes& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// For example, port "1-1" and interface 0 give <hub>/1-1/1-1:1.0.
std::string InterfacePath(const std::string& port, int interface) {
    return std::string(kHub) + "/" + port + "/" + port + ":1." + std::to_string(interface);
}

// The hid device's instance number is node + 1 in four hex digits, so vendor 0x1234, product
// 0xABCD and node 0 give 0003:1234:ABCD.0001.
std::string HidDevicePath(const std::string& port, int interface, const FakeHidrawConfig& config, int node) {
    char hidName[32];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", config.vendorId, config.productId, node + 1);
    return InterfacePath(port, interface) + "/" + hidName;
}

}  // namespace

Bytes VendorDescriptor(std::uint8_t count, bool numbered, std::uint8_t id) {
    Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    // The id pair is present only in numbered descriptors, so an unnumbered one is two bytes
    // shorter.
    if (numbered) d.insert(d.end(), {0x85, id});
    d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, count,
                       0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0});
    return d;
}

std::string RootHubRecord() {
    return "P: " + std::string(kHub) +
           "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1d6b\nA: idProduct=0002\n"
           "A: serial=0000:00:14.0\n\n";
}

std::string UsbDeviceRecord(const std::string& port, std::optional<FakeHidrawConfig> ids, const char* serial) {
    std::string r = "P: " + std::string(kHub) + "/" + port + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n";
    if (ids) {
        char line[64];
        // Lowercase four-digit ids here, while the HID_ID line below uses eight uppercase digits,
        // such as 00001234.
        std::snprintf(line, sizeof line, "A: idVendor=%04x\nA: idProduct=%04x\n", ids->vendorId,
                      ids->productId);
        r += line;
    }
    if (serial) r += "A: serial=" + std::string(serial) + "\n";
    return r + "\n";
}

std::string HidChainRecord(const std::string& port, const FakeHidrawConfig& config, const char* serial,
                           int node) {
    return UsbDeviceRecord(port, config, serial) + HidInterfaceRecord(port, 0, config, node);
}

std::string HidInterfaceRecord(const std::string& port, int interface, const FakeHidrawConfig& config, int node) {
    char hidId[48];
    std::snprintf(hidId, sizeof hidId, "HID_ID=0003:%08X:%08X", config.vendorId, config.productId);
    const std::string hid = HidDevicePath(port, interface, config, node);
    // The node number gives both the hidraw name and the minor number in the dev attribute.
    const std::string name = "hidraw" + std::to_string(node);
    return "P: " + InterfacePath(port, interface) +
           "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=03\n\n" +
           "P: " + hid + "\nE: SUBSYSTEM=hid\nE: " + hidId + "\nE: HID_NAME=Test device\n" +
           "H: report_descriptor=" + Hex(config.reportDescriptor) + "\n\n" +
           "P: " + hid + "/hidraw/" + name + "\nN: " + name + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + name +
           "\nA: dev=244:" + std::to_string(node) + "\n\n";
}

std::string HidrawSysPath(const std::string& port, const FakeHidrawConfig& config, int node) {
    // Always uses interface 0, so it names only the node that HidChainRecord made, not one added
    // through HidInterfaceRecord on another interface.
    return "/sys" + HidDevicePath(port, 0, config, node) + "/hidraw/hidraw" + std::to_string(node);
}

}  // namespace orv::test
