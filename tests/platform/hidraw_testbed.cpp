/*
 * Builds, once per test program, a umockdev testbed of four faked hidraw nodes that differ in ids,
 * report size and report numbering, plus a USB device record without a hidraw config, and gives
 * tests access through Testbed(). SetUp loads the sysfs records, wraps each node in a FakeHidraw
 * and stores references to them with a callback that sends a udev event for hidraw0's sysfs path.
 * Testbed() resets every fake before handing them out.
 */
#include "tests/platform/hidraw_testbed.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/support/testbed_records.h"

namespace orv::test {

namespace {

FakeHidrawConfig Config(int node, std::uint16_t vendor, std::uint16_t product, std::uint8_t count,
                        bool numbered) {
    return {"/dev/hidraw" + std::to_string(node), vendor, product, VendorDescriptor(count, numbered), numbered};
}

class Environment : public testing::Environment {
public:
    void SetUp() override {
        bed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";

        // Nodes are 10, 0, 2 and 3, out of order and without 1, so a listing sorted as text would
        // differ from one sorted by node number.
        const auto c10 = Config(10, 0x1AAD, 0xF8FF, 31, true);
        const auto c0 = Config(0, 0x2965, 0x5023, 63, true);
        const auto c2 = Config(2, 0x126C, 0x4352, 64, false);
        const auto c3 = Config(3, 0x2965, 0x5023, 63, true);
        const std::string records =
            RootHubRecord() + HidChainRecord("1-1.4", c10, "X9", 10) + HidChainRecord("1-2", c0, "ab12cd", 0) +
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
        const std::string hidraw0 = HidrawSysPath("1-2", c0, 0);
        shared.emplace(HidrawTestbed{*vendor32, *vendor64, *unnumbered, *unpluggable,
                                     [this, hidraw0](const char* action) {
                                         umockdev_testbed_uevent(bed, hidraw0.c_str(), action);
                                     }});
    }

    void TearDown() override {
        // Reset first, since shared holds references to the fakes released next.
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
