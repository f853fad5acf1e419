/*
 * Builds, once per test program, a umockdev testbed of three faked hidraw nodes that share one
 * vendor and product id and each carry the same vendor collection, and hands them to tests through
 * Composite(). Environment::SetUp writes sysfs records for a root hub and three device chains,
 * then wraps each node in a FakeHidraw; TearDown drops the shared references before the fakes and
 * the fakes before the testbed. Composite() resets every fake and gives it a new touch controller
 * model, so tests share nodes but no controller state. TouchStream feeds touch reports into a node
 * from its own thread until it is destroyed.
 */
#include "tests/platform/composite_testbed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "sim/models/touch_controller.h"
#include "tests/support/testbed_records.h"

namespace orv::test {

namespace {

// Concatenates in the order given, so node 1 has its touch screen collection before its vendor one
// and node 2 has its vendor collection first.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Tip switch and padding, 20 contacts' X and Y of 16 bits and a contact count.
const Bytes kTouchScreen = {
    0x05, 0x0D, 0x09, 0x04, 0xA1, 0x01, 0x85, kTouchId,
    0x09, 0x22, 0xA1, 0x02,
    0x09, 0x42, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02,
    0x95, 0x07, 0x81, 0x03,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x28, 0x81, 0x02,
    0xC0,
    0x05, 0x0D, 0x09, 0x54, 0x25, 0x14, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
    0xC0,
};

// Buttons and X, Y: 3 data bytes.
const Bytes kMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x03, 0x09, 0x01, 0xA1, 0x00,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,
    0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06,
    0xC0, 0xC0,
};

// Modifiers and six keys in, five LEDs out.
const Bytes kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x04,
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
    0x95, 0x05, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x03, 0x91, 0x01,
    0x95, 0x06, 0x75, 0x08, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,
    0xC0,
};

// Node n becomes /dev/hidraw<n>; the last field, which the hidraw testbed fills with whether the
// vendor report is numbered, is true for all three nodes.
FakeHidrawConfig Config(int node, Bytes descriptor) {
    return {"/dev/hidraw" + std::to_string(node), 0x2965, 0x5023, std::move(descriptor), true};
}

// The lambda holds the model by shared_ptr, so the model lives as long as the responder; each call
// replaces any earlier model and its state.
void AnswerAsTouchController(FakeHidraw& fake) {
    auto model = std::make_shared<sim::TouchController>();
    fake.SetResponder([model](const Bytes& written) { return model->onOutputReport(written); });
}

class Environment : public testing::Environment {
public:
    void SetUp() override {
        // The testbed is made before the check, so TearDown still releases it when the assertion
        // returns early from SetUp.
        bed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
        const Bytes vendor = VendorDescriptor(63, true, kVendorId);
        const auto c0 = Config(0, vendor);
        const auto c1 = Config(1, Join({kTouchScreen, vendor}));
        const auto c2 = Config(2, Join({vendor, kMouse, kKeyboard}));
        const std::string records = RootHubRecord() + HidChainRecord("1-1", c0, "single", 0) +
                                    HidChainRecord("1-2", c1, "touch", 1) + HidChainRecord("1-3", c2, "desk", 2);
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(bed, records.c_str(), &error)) {
            FAIL() << "testbed records refused: " << error->message;
        }
        // The fakes are made only after the records are in the testbed, and shared then holds
        // references into these unique_ptrs.
        single = std::make_unique<FakeHidraw>(bed, c0);
        touch = std::make_unique<FakeHidraw>(bed, c1);
        desk = std::make_unique<FakeHidraw>(bed, c2);
        shared.emplace(CompositeTestbed{*single, *touch, *desk});
    }

    void TearDown() override {
        // Reset first, because shared refers to the fakes released on the next lines.
        shared.reset();
        single.reset();
        touch.reset();
        desk.reset();
        if (bed) g_object_unref(bed);
    }

    std::optional<CompositeTestbed> shared;

private:
    UMockdevTestbed* bed = nullptr;
    std::unique_ptr<FakeHidraw> single, touch, desk;
};

// gtest takes ownership of the registered environment and runs SetUp before the first test; the
// pointer is kept only for Composite().
Environment* const environment =
    static_cast<Environment*>(testing::AddGlobalTestEnvironment(new Environment));

}  // namespace

CompositeTestbed& Composite() {
    CompositeTestbed& bed = *environment->shared;
    for (FakeHidraw* fake : {&bed.single, &bed.touch, &bed.desk}) {
        fake->Reset();
        AnswerAsTouchController(*fake);
    }
    return bed;
}

// Fills every byte with the seed, then puts the report id first: seed 5 gives 2, then 82 bytes of
// 5.
Bytes TouchReport(std::uint8_t seed) {
    Bytes report(kTouchReportLength, seed);
    report[0] = kTouchId;
    return report;
}

TouchStream::TouchStream(FakeHidraw& device_) : device(device_) {
    thread = std::thread([this] {
        // The device's own pace; nothing waits for a particular count.
        for (std::uint8_t seed = 0; !stop; ++seed) {
            device.QueueInput(TouchReport(seed));
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    });
}

void TouchStream::OverflowAQueue() const {
    // Two queues of 64 reports means 128 more than now; at one report per 8 ms that is about a
    // second of polling.
    const std::size_t target = sent + 2 * 64;
    while (sent < target) std::this_thread::sleep_for(std::chrono::milliseconds(8));
}

TouchStream::~TouchStream() {
    // Join before members go away: the thread uses this, device and sent.
    stop = true;
    thread.join();
}

}  // namespace orv::test
