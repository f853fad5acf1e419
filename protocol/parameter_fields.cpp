/*
 * Holds the command line's table of named parameter fields for each block. Two macros build each
 * entry from a block member: its name as a string, a form with a list length, and captureless
 * getter and setter lambdas stored as function pointers. FieldsOf picks the table by the block's
 * static type. A caller finds a field by name, turns its text into a number with FieldValue using
 * the field's form and items, then stores the number through set. FieldValues gives the allowed
 * values to show when the text is refused.
 */
#include "protocol/parameter_fields.h"

#include <algorithm>
#include <charconv>

namespace orv::utility {

namespace {

using Touch = TouchParameterBlock;
using Zone = ZoneBrightnessBlock;

// The setter keeps only the low 8 bits, so the value must already have passed FieldValue. For
// example, 300 would be stored as 44.
#define ORV_BYTE_FIELD(Block, member, form, items)                                            \
    ParameterField<Block> {                                                                   \
        #member, form, items, [](const Block& b) -> std::uint32_t { return b.member; },       \
            [](Block& b, std::uint32_t v) { b.member = static_cast<std::uint8_t>(v); }        \
    }
// Word fields always have Baud form with items 0, and the setter stores all 32 bits.
#define ORV_WORD_FIELD(Block, member)                                                        \
    ParameterField<Block> {                                                                  \
        #member, FieldForm::Baud, 0, [](const Block& b) -> std::uint32_t { return b.member; }, \
            [](Block& b, std::uint32_t v) { b.member = v; }                                  \
    }

// The entries follow block order but leave out preservedHead and preservedTail, so those bytes
// cannot be named and keep what they held.
constexpr ParameterField<Touch> kTouchFields[] = {
    ORV_WORD_FIELD(Touch, inBaudRate),
    ORV_BYTE_FIELD(Touch, inProtocol, FieldForm::Index, kProtocolItems),
    ORV_BYTE_FIELD(Touch, usbPoints, FieldForm::Byte, 0),
    ORV_BYTE_FIELD(Touch, rotation, FieldForm::Index, kRotationItems),
    ORV_BYTE_FIELD(Touch, xSwap, FieldForm::Flag, 0),
    ORV_BYTE_FIELD(Touch, ySwap, FieldForm::Flag, 0),
    ORV_BYTE_FIELD(Touch, usbReportMode, FieldForm::Index, kReportModeItems),
    ORV_BYTE_FIELD(Touch, mouseRightHold, FieldForm::Byte, 0),
    ORV_WORD_FIELD(Touch, comBaudRate),
    ORV_BYTE_FIELD(Touch, comProtocol, FieldForm::Index, kProtocolItems),
    ORV_BYTE_FIELD(Touch, logOn, FieldForm::Flag, 0),
};

// All five brightness zones take plain byte values from 0 to 255.
constexpr ParameterField<Zone> kZoneFields[] = {
    ORV_BYTE_FIELD(Zone, leftTop, FieldForm::Byte, 0),
    ORV_BYTE_FIELD(Zone, leftBottom, FieldForm::Byte, 0),
    ORV_BYTE_FIELD(Zone, rightTop, FieldForm::Byte, 0),
    ORV_BYTE_FIELD(Zone, rightBottom, FieldForm::Byte, 0),
    ORV_BYTE_FIELD(Zone, middleBottom, FieldForm::Byte, 0),
};

#undef ORV_BYTE_FIELD
#undef ORV_WORD_FIELD

}  // namespace

// The argument only chooses the overload. The returned spans view static arrays, so they stay
// valid for the life of the program.
std::span<const ParameterField<Touch>> FieldsOf(const Touch&) { return kTouchFields; }
std::span<const ParameterField<Zone>> FieldsOf(const Zone&) { return kZoneFields; }

std::optional<std::uint32_t> FieldValue(FieldForm form, int items, std::string_view text) {
    std::uint32_t value = 0;
    // from_chars reads only unsigned decimal digits, with no sign, space or "0x". A number above
    // 32 bits gives an error code instead of a value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text with anything after the digits is refused. For example, "12a" stops at 'a' and gives
    // nullopt.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    switch (form) {
    case FieldForm::Byte: return value <= 255 ? std::optional(value) : std::nullopt;
    case FieldForm::Flag: return value <= 1 ? std::optional(value) : std::nullopt;
    // With items 4 (rotation), only 0 to 3 pass.
    case FieldForm::Index: return value < static_cast<std::uint32_t>(items) ? std::optional(value) : std::nullopt;
    case FieldForm::Baud:
        // A baud rate must equal one entry of kBaudRates exactly.
        return std::find(kBaudRates.begin(), kBaudRates.end(), value) != kBaudRates.end() ? std::optional(value)
                                                                                         : std::nullopt;
    }
    // This line is reached only for a FieldForm value outside the four enumerators.
    return std::nullopt;
}

std::string FieldValues(FieldForm form, int items) {
    switch (form) {
    case FieldForm::Byte: return "a whole number from 0 to 255";
    case FieldForm::Flag: return "0 or 1";
    // For example, items 6 gives "0 to 5".
    case FieldForm::Index: return "an item of the list, 0 to " + std::to_string(items - 1);
    // Baud leaves the switch to build its list below.
    case FieldForm::Baud: break;
    }
    std::string list = "one of ";
    // Every entry except the first gets a ", " in front of it.
    for (std::size_t i = 0; i < kBaudRates.size(); ++i) list += (i ? ", " : "") + std::to_string(kBaudRates[i]);
    return list;
}

}  // namespace orv::utility
