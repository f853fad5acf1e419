// The device catalog: every kind of device the programs work with, its USB ids and its
// one machine name (used by `orvane list`, the journal, the doctor and every JSON); the
// ids the udev rule grants; the serial baud table; the text of an identity, and the
// instance identifiers "USB\VID_xxxx&PID_xxxx\<instance>".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv {

struct UsbId {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    friend bool operator==(const UsbId&, const UsbId&) = default;
};

enum class DeviceKind { Unknown, Download, Device, VesperDeck, CapTouch, LedStrip };

// "download", "device", "vesper-deck", "cap-touch", "led-strip"; "unknown".
std::string_view KindName(DeviceKind kind);
// The kind of a machine name; nothing for a text that is not one.
std::optional<DeviceKind> KindOfName(std::string_view name);

// Devices in download mode: their vendor ids in the order the watch searches them,
// each with its vendor id as product id. 0xDF55 is not one of them.
inline constexpr std::array<std::uint16_t, 9> kDownloadVendors = {0xDF50, 0xDF51, 0xDF52, 0xDF53, 0xDF54,
                                                                  0xDF56, 0xDF57, 0xDF58, 0xDF59};
// The Device in normal mode (the settings file may name another identity), and its
// two alternates.
inline constexpr UsbId kDeviceId{0x1AAD, 0x000F};
inline constexpr std::array<UsbId, 2> kDeviceAlternateIds = {{{0x8342, 0x010A}, {0x1FF7, 0x0007}}};
// Vesper Deck: two product ids; the watch searches the second.
inline constexpr std::array<UsbId, 2> kVesperDeckIds = {{{0x05AC, 0xF8FF}, {0x05AC, 0xF6FF}}};
// The touch controller (a Cap-TouchScreen): any product of its vendor, or the second
// identity.
inline constexpr UsbId kCapTouchId{0x2965, 0x5023};
inline constexpr UsbId kCapTouchSecondId{0x8765, 0x4321};
// The LED strip controller, and its second identity.
inline constexpr UsbId kLedStripId{0x126C, 0x4352};
inline constexpr UsbId kLedStripSecondId{0x1234, 0x5678};
// A product id that is never one of the family's devices, whatever the vendor.
inline constexpr std::uint16_t kNeverFamilyProduct = 0x8888;

// The identities packaging/70-orvane.rules grants, kind by kind; an absent product id
// stands for any product of the vendor (but kNeverFamilyProduct).
struct FamilyId {
    DeviceKind kind;
    std::uint16_t vendorId;
    std::optional<std::uint16_t> productId;
};
std::span<const FamilyId> FamilyIds();

// The family kind of an identity (the rule's table above); Unknown when the rule does
// not grant it.
DeviceKind FamilyKind(UsbId id);
inline bool InFamily(UsbId id) { return FamilyKind(id) != DeviceKind::Unknown; }

// "df50:df50": an identity as the journal stores it and every output shows it, lower
// case hex.
std::string VendorProductText(UsbId id);
// "vvvv:pppp" in either letter case, exactly four hex digits each.
std::optional<UsbId> ParseVendorProduct(std::string_view text);
// Four hex digits, any letter case, as sysfs writes idVendor; nothing otherwise.
std::optional<std::uint16_t> ParseHex4(std::string_view text);

// "USB\VID_xxxx&PID_xxxx\<instance>": the identifier of a USB device instance.
struct InstanceId {
    UsbId id;
    std::string instance;  // after the second backslash; empty when there is none
};
// Letter case ignored; the instance part may be absent ("USB\VID_xxxx&PID_xxxx").
std::optional<InstanceId> ParseInstanceId(std::string_view text);
// Upper-case hex; no trailing backslash when the instance is empty.
std::string InstanceIdText(UsbId id, std::string_view instance);

// The serial baud table: the Baudrate combos' items in order. A rate not in the table,
// or a combo without a selection, is item 3 (9,600).
inline constexpr std::array<std::uint32_t, 8> kBaudRates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr int kDefaultBaudItem = 3;
// The rate a serial download starts with.
inline constexpr std::uint32_t kDownloadBaud = 115200;
int BaudItem(std::uint32_t baud);
std::uint32_t BaudOfItem(int item);

}  // namespace orv
