#include "tests/platform/hidraw_testbed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace orv::test {

namespace {

// Vendor page 0xFF00, usage 1, report id 1 (or none) and `count` data bytes each way.
Bytes VendorDescriptor(std::uint8_t count, bool numbered) {
    Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    if (numbered) d.insert(d.end(), {0x85, 0x01});
    d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, count,
                       0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0});
    return d;
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

constexpr const char* kHub = "/devices/pci0000:00/0000:00:14.0/usb1";

std::string UsbDeviceRecord(const std::string& port, std::optional<FakeHidrawConfig> ids,
                            const char* serial) {
    std::string r = "P: " + std::string(kHub) + "/" + port + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n";
    if (ids) {
        char line[64];
        std::snprintf(line, sizeof line, "A: idVendor=%04x\nA: idProduct=%04x\n", ids->vendorId,
                      ids->productId);
        r += line;
    }
    if (serial) r += "A: serial=" + std::string(serial) + "\n";
    return r + "\n";
}

// USB device, its HID interface, the hid device and the hidraw node below it.
std::string HidChainRecord(const std::string& port, const FakeHidrawConfig& config, const char* serial,
                           int node) {
    char hidName[32];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", config.vendorId, config.productId, node + 1);
    char hidId[48];
    std::snprintf(hidId, sizeof hidId, "HID_ID=0003:%08X:%08X", config.vendorId, config.productId);
    const std::string interface = std::string(kHub) + "/" + port + "/" + port + ":1.0";
    const std::string hid = interface + "/" + hidName;
    const std::string name = "hidraw" + std::to_string(node);
    return UsbDeviceRecord(port, config, serial) +
           "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=03\n\n" +
           "P: " + hid + "\nE: SUBSYSTEM=hid\nE: " + hidId + "\nE: HID_NAME=Test device\n" +
           "H: report_descriptor=" + Hex(config.reportDescriptor) + "\n\n" +
           "P: " + hid + "/hidraw/" + name + "\nN: " + name + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + name +
           "\nA: dev=244:" + std::to_string(node) + "\n\n";
}

FakeHidrawConfig Config(int node, std::uint16_t vendor, std::uint16_t product, std::uint8_t count,
                        bool numbered) {
    return {"/dev/hidraw" + std::to_string(node), vendor, product, VendorDescriptor(count, numbered), numbered};
}

class Environment : public testing::Environment {
public:
    void SetUp() override {
        bed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";

        const auto c10 = Config(10, 0x1AAD, 0xF8FF, 31, true);
        const auto c0 = Config(0, 0x2965, 0x5023, 63, true);
        const auto c2 = Config(2, 0x126C, 0x4352, 64, false);
        const auto c3 = Config(3, 0x2965, 0x5023, 63, true);
        const std::string records =
            "P: " + std::string(kHub) +
            "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1d6b\nA: idProduct=0002\n"
            "A: serial=0000:00:14.0\n\n" +
            HidChainRecord("1-1", c10, "X9", 10) + HidChainRecord("1-2", c0, "ab12cd", 0) +
            HidChainRecord("1-3", c2, nullptr, 2) + HidChainRecord("1-4", c3, "unplug1", 3) +
            UsbDeviceRecord("1-5", std::nullopt, nullptr);
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(bed, records.c_str(), &error)) {
            FAIL() << "testbed records refused: " << error->message;
        }

        vendor32 = std::make_unique<FakeHidraw>(bed, c10);
        vendor64 = std::make_unique<FakeHidraw>(bed, c0);
        unnumbered = std::make_unique<FakeHidraw>(bed, c2);
        unpluggable = std::make_unique<FakeHidraw>(bed, c3);
        const std::string hidraw0 = "/sys" + std::string(kHub) + "/1-2/1-2:1.0/0003:2965:5023.0001/hidraw/hidraw0";
        shared.emplace(HidrawTestbed{*vendor32, *vendor64, *unnumbered, *unpluggable,
                                     [this, hidraw0](const char* action) {
                                         umockdev_testbed_uevent(bed, hidraw0.c_str(), action);
                                     }});
    }

    void TearDown() override {
        shared.reset();
        vendor32.reset();
        vendor64.reset();
        unnumbered.reset();
        unpluggable.reset();
        if (bed) g_object_unref(bed);
    }

    std::optional<HidrawTestbed> shared;

private:
    UMockdevTestbed* bed = nullptr;
    std::unique_ptr<FakeHidraw> vendor32, vendor64, unnumbered, unpluggable;
};

Environment* const environment =
    static_cast<Environment*>(testing::AddGlobalTestEnvironment(new Environment));

}  // namespace

HidrawTestbed& Testbed() {
    HidrawTestbed& bed = *environment->shared;
    for (FakeHidraw* fake : {&bed.vendor32, &bed.vendor64, &bed.unnumbered, &bed.unpluggable}) fake->Reset();
    return bed;
}

}  // namespace orv::test
