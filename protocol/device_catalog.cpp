/*
 * Holds the catalog's tables and conversions: kind names, the family identity table, the text
 * forms of USB identities and instance identifiers, and the baud item mapping. Both tables are
 * searched linearly, so the first matching row decides.
 */
#include "protocol/device_catalog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace orv {

namespace {

struct KindRow {
    DeviceKind kind;
    std::string_view name;
};

// Serves lookups in both directions, so each kind and each name must appear only once.
constexpr KindRow kKinds[] = {
    {DeviceKind::Unknown, "unknown"},       {DeviceKind::Download, "download"},
    {DeviceKind::Device, "device"},         {DeviceKind::VesperDeck, "vesper-deck"},
    {DeviceKind::CapTouch, "cap-touch"},    {DeviceKind::LedStrip, "led-strip"},
};

// An absent product id in a row matches every product of that vendor.
constexpr auto Any = std::nullopt;

// FamilyKind returns the first row whose vendor matches and whose product is absent or equal.
constexpr FamilyId kFamily[] = {
    {DeviceKind::CapTouch, kCapTouchId.vendorId, Any},
    {DeviceKind::CapTouch, kCapTouchSecondId.vendorId, kCapTouchSecondId.productId},
    {DeviceKind::LedStrip, kLedStripId.vendorId, Any},
    {DeviceKind::LedStrip, kLedStripSecondId.vendorId, kLedStripSecondId.productId},
    {DeviceKind::Download, kDownloadVendors[0], Any},
    {DeviceKind::Download, kDownloadVendors[1], Any},
    {DeviceKind::Download, kDownloadVendors[2], Any},
    {DeviceKind::Download, kDownloadVendors[3], Any},
    {DeviceKind::Download, kDownloadVendors[4], Any},
    {DeviceKind::Download, kDownloadVendors[5], Any},
    {DeviceKind::Download, kDownloadVendors[6], Any},
    {DeviceKind::Download, kDownloadVendors[7], Any},
    {DeviceKind::Download, kDownloadVendors[8], Any},
    {DeviceKind::Device, kDeviceId.vendorId, Any},
    {DeviceKind::Device, kDeviceAlternateIds[0].vendorId, Any},
    {DeviceKind::Device, kDeviceAlternateIds[1].vendorId, Any},
    {DeviceKind::VesperDeck, kVesperDeckIds[0].vendorId, kVesperDeckIds[0].productId},
    {DeviceKind::VesperDeck, kVesperDeckIds[1].vendorId, kVesperDeckIds[1].productId},
};

bool SameNoCase(std::string_view a, std::string_view b) {
    // The four-iterator std::equal makes strings of different lengths unequal; characters go
    // through unsigned char because tolower of a negative char is undefined.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string_view KindName(DeviceKind kind) {
    for (const KindRow& row : kKinds)
        if (row.kind == kind) return row.name;
    // A kind missing from kKinds also reads "unknown".
    return "unknown";
}

std::optional<DeviceKind> KindOfName(std::string_view name) {
    // Names must match exactly, letter case included.
    for (const KindRow& row : kKinds)
        if (row.name == name) return row.kind;
    return std::nullopt;
}

std::span<const FamilyId> FamilyIds() { return kFamily; }

DeviceKind FamilyKind(UsbId id) {
    // This product is rejected before any row is checked, so 2965:8888 is Unknown while 2965:1234
    // is CapTouch through the vendor-wide row.
    if (id.productId == kNeverFamilyProduct) return DeviceKind::Unknown;
    for (const FamilyId& row : kFamily)
        if (row.vendorId == id.vendorId && (!row.productId || *row.productId == id.productId)) return row.kind;
    return DeviceKind::Unknown;
}

std::string VendorProductText(UsbId id) {
    char text[16];
    // Zero-padded lower case: 1AAD with 000F gives "1aad:000f".
    std::snprintf(text, sizeof text, "%04x:%04x", unsigned{id.vendorId}, unsigned{id.productId});
    return text;
}

std::optional<std::uint16_t> ParseHex4(std::string_view text) {
    // Checking the length and the hex digits first means from_chars always reads all four digits,
    // and a sign or a 0x prefix never gets through; "00Ff" gives 255.
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    std::uint16_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

std::optional<UsbId> ParseVendorProduct(std::string_view text) {
    // Exactly nine characters with the colon fifth, e.g. "DF50:df50".
    if (text.size() != 9 || text[4] != ':') return std::nullopt;
    const auto vendor = ParseHex4(text.substr(0, 4));
    const auto product = ParseHex4(text.substr(5));
    if (!vendor || !product) return std::nullopt;
    return UsbId{*vendor, *product};
}

std::optional<InstanceId> ParseInstanceId(std::string_view text) {
    // USB\VID_xxxx&PID_xxxx, then nothing or \instance
    if (text.size() < 21 || !SameNoCase(text.substr(0, 8), "USB\\VID_") || !SameNoCase(text.substr(12, 5), "&PID_"))
        return std::nullopt;
    const auto vendor = ParseHex4(text.substr(8, 4));
    const auto product = ParseHex4(text.substr(17, 4));
    if (!vendor || !product) return std::nullopt;
    // Anything after the product id must start with a backslash.
    if (text.size() > 21 && text[21] != '\\') return std::nullopt;
    return InstanceId{{*vendor, *product}, std::string(text.size() > 21 ? text.substr(22) : std::string_view{})};
}

std::string InstanceIdText(UsbId id, std::string_view instance) {
    char prefix[32];
    // Upper-case hex; the prefix is 21 characters, well inside the buffer.
    std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X", unsigned{id.vendorId}, unsigned{id.productId});
    return instance.empty() ? std::string(prefix) : std::string(prefix) + "\\" + std::string(instance);
}

int BaudItem(std::uint32_t baud) {
    // 115200 gives item 7; an unlisted 14400 gives item 3.
    const auto it = std::find(kBaudRates.begin(), kBaudRates.end(), baud);
    return it == kBaudRates.end() ? kDefaultBaudItem : static_cast<int>(it - kBaudRates.begin());
}

std::uint32_t BaudOfItem(int item) {
    // An item outside 0-7, such as -1 for a combo without a selection, gives 9600.
    if (item < 0 || item >= static_cast<int>(kBaudRates.size())) return kBaudRates[kDefaultBaudItem];
    return kBaudRates[static_cast<std::size_t>(item)];
}

}  // namespace orv
