// umockdev records of USB devices with a HID interface and a faked hidraw node, for
// the test beds of the Linux platform tests.
#pragma once

#include <optional>
#include <string>

#include "tests/support/fake_hidraw.h"

namespace orv::test {

// Vendor page 0xFF00, usage 1, report `id` (or none) and `count` data bytes each way.
Bytes VendorDescriptor(std::uint8_t count, bool numbered, std::uint8_t id = 1);

// The root hub the devices hang from, itself a USB device.
std::string RootHubRecord();

// A USB device on `port` of the root hub, with ids (when given) and a serial (when given).
std::string UsbDeviceRecord(const std::string& port, std::optional<FakeHidrawConfig> ids, const char* serial);

// USB device, its HID interface, the hid device with the report descriptor and the
// hidraw node `node` below it (a pty for FakeHidraw).
std::string HidChainRecord(const std::string& port, const FakeHidrawConfig& config, const char* serial, int node);

// Another HID interface of the USB device on `port` (number `interface`, from 0) with its
// hid device and hidraw node `node`: a device's node in another mode, say.
std::string HidInterfaceRecord(const std::string& port, int interface, const FakeHidrawConfig& config, int node);

// The sysfs path of that hidraw node, for udev events.
std::string HidrawSysPath(const std::string& port, const FakeHidrawConfig& config, int node);

}  // namespace orv::test
