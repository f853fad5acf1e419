// Report descriptor walk: lengths and top-level usage of real descriptors, and
// survival of broken ones.
#include "platform/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace orv {

// Found by the test framework beside HidCollection.
void PrintTo(const HidCollection& c, std::ostream* os) {
    *os << "{page " << c.caps.usagePage << " usage " << c.caps.usage << " in " << c.caps.inputReportByteLength
        << " out " << c.caps.outputReportByteLength << " input ids";
    for (int id : c.inputIds) *os << ' ' << id;
    *os << " output ids";
    for (int id : c.outputIds) *os << ' ' << id;
    *os << '}';
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Vendor page 0xFF00, usage 1; one report id for 63-byte input and output reports.
const Bytes kVendorNumbered63 = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x3F,        //   Report Count (63)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Var, Abs)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Var, Abs)
    0xC0,              // End Collection
};

// The same shape without report ids: 64 data bytes each way.
const Bytes kVendorUnnumbered64 = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40,
    0x09, 0x01, 0x81, 0x02,
    0x09, 0x01, 0x91, 0x02,
    0xC0,
};

// Numbered 31-byte reports: the 32-byte variant.
const Bytes kVendorNumbered31 = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x1F,
    0x09, 0x01, 0x81, 0x02,
    0x09, 0x01, 0x91, 0x02,
    0xC0,
};

// Two input ids of different length, a short output and a long feature report:
// the longest input wins and the feature report counts for neither length.
const Bytes kMixedIdsWithFeature = {
    0x06, 0x01, 0xFF, 0x09, 0x02, 0xA1, 0x01,
    0x75, 0x08,
    0x85, 0x01, 0x95, 0x07, 0x09, 0x01, 0x81, 0x02,  // id 1: 7-byte input
    0x85, 0x02, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02,  // id 2: 63-byte input
    0x85, 0x03, 0x95, 0x0F, 0x09, 0x01, 0x91, 0x02,  // id 3: 15-byte output
    0x85, 0x04, 0x96, 0xFF, 0x00, 0x09, 0x01, 0xB1, 0x02,  // id 4: 255-byte feature
    0xC0,
};

// Bits that are not whole bytes round up: 3 + 10 bits of input make 2 bytes.
const Bytes kBitFields = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,
    0x75, 0x01, 0x95, 0x03, 0x81, 0x02,  // 3 one-bit buttons
    0x75, 0x05, 0x95, 0x02, 0x81, 0x02,  // two 5-bit fields
    0xC0,
};

// Push keeps report size, count and id; Pop brings them back for the output item.
const Bytes kPushPop = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
    0x85, 0x01, 0x75, 0x08, 0x95, 0x3F,
    0xA4,                                            // Push
    0x85, 0x05, 0x75, 0x10, 0x95, 0x02, 0x09, 0x01, 0x81, 0x02,  // id 5: 4-byte input
    0xB4,                                            // Pop
    0x09, 0x01, 0x81, 0x02,                          // id 1: 63-byte input
    0x09, 0x01, 0x91, 0x02,                          // id 1: 63-byte output
    0xC0,
};

// A keyboard with LEDs, then a consumer control collection: the keyboard,
// the first application collection, gives the top-level usage.
const Bytes kKeyboardThenConsumer = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01,
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02,              // modifiers
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,              // reserved
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,  // LEDs
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,              // LED padding
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,  // keys
    0xC0,
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,
    0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03,
    0x75, 0x10, 0x95, 0x01, 0x81, 0x00,
    0xC0,
};

// A mouse: the physical collection inside does not change the top-level usage.
const Bytes kMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,
    0x09, 0x01, 0xA1, 0x00,                          // Pointer, Physical
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,
    0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F,
    0x75, 0x08, 0x95, 0x02, 0x81, 0x06,
    0xC0, 0xC0,
};

// A four-byte usage carries its own page, whatever Usage Page says.
const Bytes kExtendedUsage = {
    0x05, 0x01,                    // Usage Page (generic desktop)
    0x0B, 0x01, 0x00, 0x00, 0xFF,  // Usage (vendor 0xFF00, usage 1)
    0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xC0,
};

// A long item in the middle is stepped over.
const Bytes kWithLongItem = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
    0xFE, 0x03, 0x10, 0xAA, 0xBB, 0xCC,  // long item, 3 data bytes
    0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x91, 0x02, 0xC0,
};

// A collection before any usage: the page in force, usage 0.
const Bytes kNoUsage = {0x06, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0xC0};

struct Case {
    std::string name;
    Bytes descriptor;
    std::uint16_t usagePage;
    std::uint16_t usage;
    std::uint16_t inputLength;
    std::uint16_t outputLength;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReportDescriptorTest : public testing::TestWithParam<Case> {};

TEST_P(ReportDescriptorTest, GivesTopLevelUsageAndReportLengths) {
    const Case& c = GetParam();
    const platform::HidCaps caps = ParseReportDescriptor(c.descriptor);
    EXPECT_EQ(caps.usagePage, c.usagePage);
    EXPECT_EQ(caps.usage, c.usage);
    EXPECT_EQ(caps.inputReportByteLength, c.inputLength);
    EXPECT_EQ(caps.outputReportByteLength, c.outputLength);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ReportDescriptorTest,
    testing::Values(Case{"VendorNumbered63", kVendorNumbered63, 0xFF00, 1, 64, 64},
                    Case{"VendorUnnumbered64", kVendorUnnumbered64, 0xFF00, 1, 65, 65},
                    Case{"VendorNumbered31", kVendorNumbered31, 0xFF00, 1, 32, 32},
                    Case{"MixedIdsWithFeature", kMixedIdsWithFeature, 0xFF01, 2, 64, 16},
                    Case{"BitFields", kBitFields, 0x0001, 2, 3, 0},
                    Case{"PushPop", kPushPop, 0xFF00, 1, 64, 64},
                    Case{"KeyboardThenConsumer", kKeyboardThenConsumer, 0x0001, 6, 9, 2},
                    Case{"Mouse", kMouse, 0x0001, 2, 4, 0},
                    Case{"ExtendedUsage", kExtendedUsage, 0xFF00, 1, 65, 0},
                    Case{"WithLongItem", kWithLongItem, 0xFF00, 1, 65, 65},
                    Case{"NoUsage", kNoUsage, 0xFF00, 0, 9, 0},
                    Case{"Empty", {}, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// --- Top-level collections of composite interfaces --------------------------

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A touch screen with report id 2: tip switch and padding, 20 contacts' X and Y of
// 16 bits, a contact count (82 data bytes); a feature report id 3 for the maximum
// contact count, which counts for no length.
Bytes TouchScreen(std::uint8_t inputId) {
    return {
        0x05, 0x0D, 0x09, 0x04, 0xA1, 0x01,              // Digitizer, Touch Screen, Application
        0x85, inputId,
        0x09, 0x22, 0xA1, 0x02,                          //   Finger, Logical
        0x09, 0x42, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02,  // tip switch
        0x95, 0x07, 0x81, 0x03,                          //     padding
        0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x26, 0xFF, 0x7F,
        0x75, 0x10, 0x95, 0x28, 0x81, 0x02,              //     X, Y: 40 x 16 bits
        0xC0,
        0x05, 0x0D, 0x09, 0x54, 0x25, 0x14, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,  // contact count
        0x85, 0x03, 0x09, 0x55, 0xB1, 0x02,              //   feature: maximum count
        0xC0,
    };
}

// A mouse with report id 3: buttons and X, Y (3 data bytes).
const Bytes kMouseId3 = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x03,
    0x09, 0x01, 0xA1, 0x00,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,
    0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F,
    0x75, 0x08, 0x95, 0x02, 0x81, 0x06,
    0xC0, 0xC0,
};

// A keyboard with report id 4: modifiers and six keys in, five LEDs out.
const Bytes kKeyboardId4 = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x04,
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
    0x95, 0x05, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,
    0x95, 0x03, 0x91, 0x01,
    0x95, 0x06, 0x75, 0x08, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,
    0xC0,
};

// A top-level physical collection (no application) and a vendor collection nested in
// another application collection: neither is a top-level application collection.
const Bytes kPhysicalThenNested = {
    0x05, 0x01, 0xA1, 0x00, 0x85, 0x07, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02, 0xC0,  // physical
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x3F,
    0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0x91, 0x02, 0xC0,                          // nested
    0x09, 0x01, 0x81, 0x02, 0xC0,
};

// The vendor collection never closed: the walk's end closes it.
const Bytes kVendorUnclosed(kVendorNumbered63.begin(), kVendorNumbered63.end() - 1);

using Ids = std::vector<std::uint8_t>;

HidCollection Collection(std::uint16_t page, std::uint16_t usage, std::uint16_t in, std::uint16_t out,
                         Ids inputIds, Ids outputIds) {
    return {platform::HidCaps{usage, page, in, out}, std::move(inputIds), std::move(outputIds)};
}

const HidCollection kTouchId2 = Collection(0x000D, 0x04, 83, 0, {2}, {});
const HidCollection kVendorId1 = Collection(0xFF00, 0x01, 64, 64, {1}, {1});

struct CompositeCase {
    std::string name;
    Bytes descriptor;
    std::vector<HidCollection> collections;
};

void PrintTo(const CompositeCase& c, std::ostream* os) { *os << c.name; }

class TopLevelCollectionTest : public testing::TestWithParam<CompositeCase> {};

TEST_P(TopLevelCollectionTest, EachCollectionHasItsOwnUsageLengthsAndIds) {
    EXPECT_EQ(ParseTopLevelCollections(GetParam().descriptor), GetParam().collections);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, TopLevelCollectionTest,
    testing::Values(
        CompositeCase{"DigitizerThenVendor", Join({TouchScreen(2), kVendorNumbered63}),
                      {kTouchId2, kVendorId1}},
        CompositeCase{"VendorThenDigitizer", Join({kVendorNumbered63, TouchScreen(2)}),
                      {kVendorId1, kTouchId2}},
        CompositeCase{"MouseKeyboardVendor", Join({kMouseId3, kKeyboardId4, kVendorNumbered63}),
                      {Collection(0x0001, 0x02, 4, 0, {3}, {}), Collection(0x0001, 0x06, 8, 2, {4}, {4}),
                       kVendorId1}},
        // Both collections declare input id 1: each lists it, each counts only its own items.
        CompositeCase{"SharedInputId", Join({TouchScreen(1), kVendorNumbered63}),
                      {Collection(0x000D, 0x04, 83, 0, {1}, {}), kVendorId1}},
        CompositeCase{"UnnumberedVendor", kVendorUnnumbered64, {Collection(0xFF00, 0x01, 65, 65, {0}, {0})}},
        CompositeCase{"PhysicalThenNested", kPhysicalThenNested, {kVendorId1}},
        CompositeCase{"VendorUnclosed", kVendorUnclosed, {kVendorId1}},
        CompositeCase{"Empty", {}, {}}),
    [](const testing::TestParamInfo<CompositeCase>& info) { return info.param.name; });

// With one top-level collection, that collection is the whole interface.
TEST(TopLevelCollections, SingleCollectionIsTheWholeInterface) {
    for (const Bytes* d : {&kVendorNumbered63, &kVendorUnnumbered64, &kVendorNumbered31, &kMixedIdsWithFeature,
                           &kBitFields, &kPushPop, &kMouse, &kExtendedUsage, &kWithLongItem, &kNoUsage}) {
        const auto collections = ParseTopLevelCollections(*d);
        ASSERT_EQ(collections.size(), 1u);
        EXPECT_EQ(collections[0].caps, ParseReportDescriptor(*d));
    }
}

// Descriptors a broken or hostile device might send. The walk must end without
// reading past the bytes (run under the address sanitizer to see that).
TEST(ReportDescriptorMalformed, TruncatedAnywhereGivesNoMoreThanTheWhole) {
    const platform::HidCaps whole = ParseReportDescriptor(kKeyboardThenConsumer);
    for (std::size_t cut = 0; cut < kKeyboardThenConsumer.size(); ++cut) {
        // An exact-size copy, so that a read past the end is a read past the heap block.
        const Bytes prefix(kKeyboardThenConsumer.begin(), kKeyboardThenConsumer.begin() + cut);
        const platform::HidCaps caps = ParseReportDescriptor(prefix);
        EXPECT_LE(caps.inputReportByteLength, whole.inputReportByteLength) << "cut at " << cut;
        EXPECT_LE(caps.outputReportByteLength, whole.outputReportByteLength) << "cut at " << cut;
        EXPECT_LE(ParseTopLevelCollections(prefix).size(), 2u) << "cut at " << cut;
    }
}

TEST(ReportDescriptorMalformed, TruncatedItemsStopTheWalk) {
    const std::vector<Bytes> broken = {
        {0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x27, 0xFF},        // four-byte item, one byte left
        {0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xFE},              // long item prefix alone
        {0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xFE, 0x40, 0x00},  // long item claims 64 bytes
    };
    for (const Bytes& descriptor : broken) {
        const platform::HidCaps caps = ParseReportDescriptor(descriptor);
        EXPECT_EQ(caps.inputReportByteLength, 65);  // what came before the broken item
    }
}

TEST(ReportDescriptorMalformed, AbsurdSizesSaturate) {
    const Bytes huge = {
        0x77, 0xFF, 0xFF, 0xFF, 0xFF,  // Report Size (4294967295)
        0x97, 0xFF, 0xFF, 0xFF, 0xFF,  // Report Count (4294967295)
        0x81, 0x02, 0x81, 0x02, 0x81, 0x02, 0x91, 0x02,
    };
    const platform::HidCaps caps = ParseReportDescriptor(huge);
    EXPECT_EQ(caps.inputReportByteLength, 0xFFFF);
    EXPECT_EQ(caps.outputReportByteLength, 0xFFFF);
}

TEST(ReportDescriptorMalformed, UnbalancedPushAndPop) {
    Bytes descriptor(100, 0xA4);                        // far more pushes than any stack
    descriptor.insert(descriptor.end(), 200, 0xB4);     // and more pops than pushes
    descriptor.insert(descriptor.end(), {0x75, 0x08, 0x95, 0x08, 0x81, 0x02});
    EXPECT_EQ(ParseReportDescriptor(descriptor).inputReportByteLength, 9);
}

}  // namespace
}  // namespace orv
