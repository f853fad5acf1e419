// Report descriptors of the devices the kernel test plugs in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/models/device_model.h"
#include "tests/kernel/uhid_device.h"

namespace orv::kerneltest {

inline constexpr std::uint8_t kVendorReportId = 0x76;  // a touch controller's frame address
inline constexpr std::uint8_t kTouchReportId = 0x01;
inline constexpr std::size_t kFrameLength = 64;        // id byte and 63 data bytes
inline constexpr std::size_t kTouchReportLength = 8;   // id, tip, contact, x, y, count

// A vendor collection of numbered input and output reports: byte 0 of a frame is its
// report id, and the lengths count that byte, as a model's identity gives them.
inline Bytes VendorCollection(std::uint8_t reportId, std::uint16_t usagePage, std::uint8_t usage,
                              std::size_t inputLength, std::size_t outputLength) {
    return {
        0x06, static_cast<std::uint8_t>(usagePage), static_cast<std::uint8_t>(usagePage >> 8),  // Usage Page
        0x09, usage,                                          // Usage
        0xA1, 0x01,                                           // Collection (Application)
        0x85, reportId,                                       //   Report ID
        0x15, 0x00,                                           //   Logical Minimum (0)
        0x26, 0xFF, 0x00,                                     //   Logical Maximum (255)
        0x75, 0x08,                                           //   Report Size (8)
        0x95, static_cast<std::uint8_t>(inputLength - 1),     //   Report Count
        0x09, usage,                                          //   Usage
        0x81, 0x02,                                           //   Input (Data, Variable, Absolute)
        0x95, static_cast<std::uint8_t>(outputLength - 1),    //   Report Count
        0x09, usage,                                          //   Usage
        0x91, 0x02,                                           //   Output (Data, Variable, Absolute)
        0xC0,                                                 // End Collection
    };
}

// The family's vendor collection as a touch controller has it: frames of 63 data bytes.
inline Bytes VendorCollection() { return VendorCollection(kVendorReportId, 0xFF00, 1, kFrameLength, kFrameLength); }

// The collection a model's identity declares, its frames numbered with reportId.
inline Bytes ModelCollection(const sim::DeviceIdentity& identity, std::uint8_t reportId) {
    return VendorCollection(reportId, identity.usagePage, static_cast<std::uint8_t>(identity.usage),
                            identity.inputReportByteLength, identity.outputReportByteLength);
}

// A one-finger touch screen, as a controller's digitizer interface reports it.
inline Bytes TouchCollection() {
    return {
        0x05, 0x0D,              // Usage Page (Digitizer)
        0x09, 0x04,              // Usage (Touch Screen)
        0xA1, 0x01,              // Collection (Application)
        0x85, kTouchReportId,    //   Report ID
        0x09, 0x22,              //   Usage (Finger)
        0xA1, 0x02,              //   Collection (Logical)
        0x09, 0x42,              //     Usage (Tip Switch)
        0x15, 0x00,              //     Logical Minimum (0)
        0x25, 0x01,              //     Logical Maximum (1)
        0x75, 0x01,              //     Report Size (1)
        0x95, 0x01,              //     Report Count (1)
        0x81, 0x02,              //     Input (Data, Variable, Absolute)
        0x75, 0x07,              //     Report Size (7)
        0x81, 0x03,              //     Input (Constant): padding
        0x09, 0x51,              //     Usage (Contact Identifier)
        0x25, 0x7F,              //     Logical Maximum (127)
        0x75, 0x08,              //     Report Size (8)
        0x81, 0x02,              //     Input (Data, Variable, Absolute)
        0x05, 0x01,              //     Usage Page (Generic Desktop)
        0x09, 0x30,              //     Usage (X)
        0x09, 0x31,              //     Usage (Y)
        0x26, 0xFF, 0x0F,        //     Logical Maximum (4095)
        0x75, 0x10,              //     Report Size (16)
        0x95, 0x02,              //     Report Count (2)
        0x81, 0x02,              //     Input (Data, Variable, Absolute)
        0xC0,                    //   End Collection
        0x05, 0x0D,              //   Usage Page (Digitizer)
        0x09, 0x54,              //   Usage (Contact Count)
        0x25, 0x7F,              //   Logical Maximum (127)
        0x75, 0x08,              //   Report Size (8)
        0x95, 0x01,              //   Report Count (1)
        0x81, 0x02,              //   Input (Data, Variable, Absolute)
        0xC0,                    // End Collection
    };
}

// The composite controller: touch first, as the digitizer interface leads on such devices.
inline Bytes CompositeDescriptor() {
    Bytes all = TouchCollection();
    const Bytes vendor = VendorCollection();
    all.insert(all.end(), vendor.begin(), vendor.end());
    return all;
}

}  // namespace orv::kerneltest
