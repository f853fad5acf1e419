// The device catalog: kinds and their names, the family's identities, the identity
// texts, instance identifiers and the baud table.
#include <gtest/gtest.h>

#include <set>

#include "protocol/device_catalog.h"

namespace orv {
namespace {

// Names match exactly: a different case, an underscore, a longer phrase or the empty string gives
// nullopt.
TEST(DeviceCatalog, EveryKindHasOneNameThatReadsBack) {
    const std::pair<DeviceKind, const char*> cases[] = {
        {DeviceKind::Unknown, "unknown"},       {DeviceKind::Download, "download"},
        {DeviceKind::Device, "device"},         {DeviceKind::VesperDeck, "vesper-deck"},
        {DeviceKind::CapTouch, "cap-touch"},    {DeviceKind::LedStrip, "led-strip"},
    };
    for (const auto& [kind, name] : cases) {
        EXPECT_EQ(KindName(kind), name);
        EXPECT_EQ(KindOfName(name), kind) << name;
    }
    for (const char* notOne : {"", "Cap-TouchScreen", "Touch Controller", "cap_touch", "LED-STRIP"})
        EXPECT_EQ(KindOfName(notOne), std::nullopt) << notOne;
}

// Pairs next to known identities stay Unknown; 0x2965:0x0001 is CapTouch but 0x2965:0x8888 is not,
// and 0x0001 is Unknown under 0x05AC, so neither vendor nor product alone decides the kind.
TEST(DeviceCatalog, FamilyKindOfEachIdentity) {
    const std::pair<UsbId, DeviceKind> cases[] = {
        {{0x2965, 0x5023}, DeviceKind::CapTouch},   {{0x2965, 0x0001}, DeviceKind::CapTouch},
        {{0x8765, 0x4321}, DeviceKind::CapTouch},   {{0x8765, 0x4322}, DeviceKind::Unknown},
        {{0x126C, 0x4352}, DeviceKind::LedStrip},   {{0x1234, 0x5678}, DeviceKind::LedStrip},
        {{0x1234, 0x0001}, DeviceKind::Unknown},    {{0xDF50, 0xDF50}, DeviceKind::Download},
        {{0xDF59, 0x0001}, DeviceKind::Download},   {{0xDF55, 0xDF55}, DeviceKind::Unknown},
        {{0xDF5A, 0xDF5A}, DeviceKind::Unknown},    {{0x1AAD, 0x000F}, DeviceKind::Device},
        {{0x8342, 0x010A}, DeviceKind::Device},     {{0x1FF7, 0x0007}, DeviceKind::Device},
        {{0x05AC, 0xF8FF}, DeviceKind::VesperDeck}, {{0x05AC, 0xF6FF}, DeviceKind::VesperDeck},
        {{0x05AC, 0x0001}, DeviceKind::Unknown},    {{0x1AAD, 0x8888}, DeviceKind::Unknown},
        {{0x2965, 0x8888}, DeviceKind::Unknown},    {{0x046D, 0xC52B}, DeviceKind::Unknown},
    };
    // The message gives the pair in its text form, so a failing case shows which identity it was.
    for (const auto& [id, kind] : cases)
        EXPECT_EQ(FamilyKind(id), kind) << VendorProductText(id);
}

// Every identity the catalog searches for must classify back to its own kind; a download vendor is
// checked with its vendor value repeated as the product.
TEST(DeviceCatalog, SearchedIdentitiesAreFamilyOfTheirKind) {
    for (std::uint16_t vendor : kDownloadVendors) EXPECT_EQ(FamilyKind({vendor, vendor}), DeviceKind::Download);
    EXPECT_EQ(FamilyKind(kDeviceId), DeviceKind::Device);
    for (UsbId id : kDeviceAlternateIds) EXPECT_EQ(FamilyKind(id), DeviceKind::Device);
    for (UsbId id : kVesperDeckIds) EXPECT_EQ(FamilyKind(id), DeviceKind::VesperDeck);
    for (UsbId id : {kCapTouchId, kCapTouchSecondId}) EXPECT_EQ(FamilyKind(id), DeviceKind::CapTouch);
    for (UsbId id : {kLedStripId, kLedStripSecondId}) EXPECT_EQ(FamilyKind(id), DeviceKind::LedStrip);
}

// Formatting pads each side to four lowercase hex digits; parsing takes either case but needs
// exactly four hex digits on each side of one colon, so short or long fields, other separators,
// signs and spaces fail.
TEST(DeviceCatalog, VendorProductTextIsLowerCaseAndReadsBack) {
    EXPECT_EQ(VendorProductText({0xDF50, 0xDF50}), "df50:df50");
    EXPECT_EQ(VendorProductText({0x0001, 0x0A0B}), "0001:0a0b");
    EXPECT_EQ(ParseVendorProduct("DF50:df5A"), (UsbId{0xDF50, 0xDF5A}));
    for (const char* bad : {"", "df50", "df50:df5", "df50-df50", "df50:df500", "dg50:df50", " f50:df50", "+f50:df50"})
        EXPECT_EQ(ParseVendorProduct(bad), std::nullopt) << bad;
    // Exactly four hex digits of either case; a 0x prefix, a sign or a space fails.
    EXPECT_EQ(ParseHex4("1aAd"), 0x1AAD);
    for (const char* bad : {"", "1aa", "1aad0", "0x1a", "-001", " 1aa"}) EXPECT_EQ(ParseHex4(bad), std::nullopt) << bad;
}

// Each text parses, formats to the catalog's spelling and parses again to the same id and
// instance, so the two stay inverse.
TEST(DeviceCatalog, InstanceIdentifiersParseAndFormat) {
    struct Case {
        const char* text;
        UsbId id;
        const char* instance;
        const char* formatted;  // the catalog's own spelling
    };
    // Prefix and hex digits match in either case and format in upper case; the instance keeps its
    // case, may be empty with no trailing backslash, and may itself contain backslashes.
    const Case cases[] = {
        {"USB\\VID_2965&PID_5023\\SIM0001", {0x2965, 0x5023}, "SIM0001", "USB\\VID_2965&PID_5023\\SIM0001"},
        {"usb\\vid_df5a&pid_00ff\\1-2.3", {0xDF5A, 0x00FF}, "1-2.3", "USB\\VID_DF5A&PID_00FF\\1-2.3"},
        {"USB\\VID_1AAD&PID_000F", {0x1AAD, 0x000F}, "", "USB\\VID_1AAD&PID_000F"},
        {"USB\\VID_1AAD&PID_000F\\a\\b", {0x1AAD, 0x000F}, "a\\b", "USB\\VID_1AAD&PID_000F\\a\\b"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseInstanceId(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->id, c.id) << c.text;
        EXPECT_EQ(parsed->instance, c.instance) << c.text;
        EXPECT_EQ(InstanceIdText(parsed->id, parsed->instance), c.formatted);
        const auto again = ParseInstanceId(c.formatted);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->id, c.id);
        EXPECT_EQ(again->instance, c.instance);
    }
    // Rejected: short or non-hex fields, text glued after the product, a slash or dash for a
    // separator, a HID prefix and a sign in a hex field.
    for (const char* bad : {"", "USB\\VID_0", "USB\\VID_2965&PID_502", "USB\\VID_2965&PID_5023X",
                            "USB\\VID_29G5&PID_5023\\1", "USB/VID_2965&PID_5023\\1", "USB\\VID_2965-PID_5023\\1",
                            "HID\\VID_2965&PID_5023\\1", "USB\\VID_+965&PID_5023\\1"})
        EXPECT_EQ(ParseInstanceId(bad), std::nullopt) << bad;
}

// Items 0 to 7 index the rate table; items outside it, such as -1 and 8, give 9600.
TEST(DeviceCatalog, BaudItemsBothWays) {
    const std::pair<int, std::uint32_t> cases[] = {{0, 1200},  {1, 2400},  {2, 4800},   {3, 9600},  {4, 19200},
                                                   {5, 38400}, {6, 57600}, {7, 115200}, {-1, 9600}, {8, 9600}};
    for (const auto& [item, baud] : cases) {
        EXPECT_EQ(BaudOfItem(item), baud) << item;
        // Only in-range items read back, since 9600 maps to one item and not to -1 or 8.
        if (item >= 0 && item < 8) {
            EXPECT_EQ(BaudItem(baud), item) << baud;
        }
    }
    // A rate missing from the table gives the default item.
    EXPECT_EQ(BaudItem(14400), kDefaultBaudItem);
    // The download rate must sit in the table at the 115200 item; were it missing, the default
    // item would come back instead.
    EXPECT_EQ(BaudOfItem(BaudItem(kDownloadBaud)), 115200u);
    // No rate appears twice, so each rate has a single item for BaudItem to find.
    EXPECT_EQ(std::set<std::uint32_t>(kBaudRates.begin(), kBaudRates.end()).size(), kBaudRates.size());
}

}  // namespace
}  // namespace orv
