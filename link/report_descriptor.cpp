/*
 * Reads the bytes of a HID report descriptor into HidCaps: the usage page and usage of the first
 * application collection, and the longest input and output report lengths. One pass walks the
 * short items. It keeps the global state with Push and Pop, the first local Usage since the last
 * main item, and per-report-id bit totals for Input and Output; Feature items are not counted. A
 * truncated item ends the walk, and the caps gathered so far are returned.
 */
#include "link/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace orv {

namespace {

// Item types and tags of the short items the walk looks at.
enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

constexpr std::uint8_t kTagInput = 0x8;
constexpr std::uint8_t kTagOutput = 0x9;
constexpr std::uint8_t kTagCollection = 0xA;
constexpr std::uint8_t kTagUsagePage = 0x0;
constexpr std::uint8_t kTagReportSize = 0x7;
constexpr std::uint8_t kTagReportId = 0x8;
constexpr std::uint8_t kTagReportCount = 0x9;
constexpr std::uint8_t kTagPush = 0xA;
constexpr std::uint8_t kTagPop = 0xB;
constexpr std::uint8_t kTagUsage = 0x0;

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::uint32_t kApplicationCollection = 0x01;

struct GlobalState {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// Deeper nesting than any real descriptor; pushes beyond it are dropped.
constexpr std::size_t kMaxPushDepth = 32;

// Bits per report id of one kind. Totals stop growing at a bound beyond any length
// HidCaps can hold, so absurd sizes and counts cannot overflow.
using ReportBits = std::array<std::uint64_t, 256>;
constexpr std::uint64_t kMaxReportBits = 8ull * 0xFFFF;

void AddBits(ReportBits& bits, const GlobalState& g) {
    std::uint64_t& total = bits[g.reportId];
    const std::uint64_t added = std::uint64_t{g.reportSize} * g.reportCount;
    // The total saturates per report id: the product is clamped first and then the sum, so the
    // total never exceeds kMaxReportBits.
    total = std::min(kMaxReportBits, total + std::min(added, kMaxReportBits));
}

std::uint16_t ReportLength(const ReportBits& bits) {
    const std::uint64_t longest = *std::max_element(bits.begin(), bits.end());
    if (longest == 0) return 0;
    // Rounds the longest report up to whole bytes and adds one byte for the report id. For
    // example, size 8 and count 63 give 504 bits, which is 63 bytes, so the length is 64. Only the
    // largest total of each kind decides the length, whichever report id it belongs to.
    return static_cast<std::uint16_t>(std::min<std::uint64_t>((longest + 7) / 8 + 1, 0xFFFF));
}

}  // namespace

platform::HidCaps ParseReportDescriptor(std::span<const std::uint8_t> descriptor) {
    platform::HidCaps caps;
    bool topLevelFound = false;

    GlobalState globals;
    std::array<GlobalState, kMaxPushDepth> stack;
    std::size_t depth = 0;

    // The first Usage since the last main item; a collection takes that one.
    bool haveUsage = false;
    bool usageExtended = false;
    std::uint32_t usage = 0;

    ReportBits inputBits{};
    ReportBits outputBits{};

    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos];
        if (prefix == kLongItemPrefix) {
            // Long item: prefix, data size, tag, data. Nothing in it concerns us.
            if (descriptor.size() - pos < 3) break;
            // The three-byte check above makes sure descriptor[pos + 1] exists; that data-size
            // byte then gives the whole item's length.
            const std::size_t itemLength = std::size_t{3} + descriptor[pos + 1];
            if (descriptor.size() - pos < itemLength) break;
            pos += itemLength;
            continue;
        }

        // Bits 0-1 of the prefix give the data size, with 3 meaning four bytes; bits 2-3 give the
        // item type and bits 4-7 the tag.
        const std::size_t dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        // pos is below the descriptor size here, so the subtraction cannot wrap.
        if (descriptor.size() - pos - 1 < dataSize) break;
        std::uint32_t data = 0;
        // Data bytes are assembled little-endian.
        for (std::size_t i = 0; i < dataSize; ++i)
            data |= std::uint32_t{descriptor[pos + 1 + i]} << (8 * i);
        pos += 1 + dataSize;

        const auto type = static_cast<ItemType>((prefix >> 2) & 0x3);
        const std::uint8_t tag = prefix >> 4;
        switch (type) {
        case ItemType::Main:
            if (tag == kTagInput) {
                AddBits(inputBits, globals);
            } else if (tag == kTagOutput) {
                AddBits(outputBits, globals);
            } else if (tag == kTagCollection && data == kApplicationCollection && !topLevelFound) {
                // Reached only for the first application collection; later ones and other
                // collection kinds change nothing.
                topLevelFound = true;
                if (haveUsage) {
                    // A four-byte Usage carries its own page in its upper 16 bits, which overrides
                    // the global Usage Page.
                    caps.usagePage = usageExtended ? static_cast<std::uint16_t>(usage >> 16)
                                                   : globals.usagePage;
                    caps.usage = static_cast<std::uint16_t>(usage);
                } else {
                    // With no Usage before the collection, only the page is set.
                    caps.usagePage = globals.usagePage;
                }
            }
            // Local items apply to the next main item only.
            haveUsage = false;
            break;
        case ItemType::Global:
            if (tag == kTagUsagePage) {
                globals.usagePage = static_cast<std::uint16_t>(data);
            } else if (tag == kTagReportSize) {
                globals.reportSize = data;
            } else if (tag == kTagReportCount) {
                globals.reportCount = data;
            } else if (tag == kTagReportId) {
                globals.reportId = static_cast<std::uint8_t>(data);
            } else if (tag == kTagPush) {
                // A Push beyond 32 levels and a Pop on an empty stack are both ignored, leaving
                // the globals as they are; the report id is saved and restored along with the
                // rest.
                if (depth < stack.size()) stack[depth++] = globals;
            } else if (tag == kTagPop) {
                if (depth > 0) globals = stack[--depth];
            }
            break;
        case ItemType::Local:
            if (tag == kTagUsage && !haveUsage) {
                haveUsage = true;
                usageExtended = dataSize == 4;
                usage = data;
            }
            break;
        case ItemType::Reserved:
            break;
        }
    }

    caps.inputReportByteLength = ReportLength(inputBits);
    caps.outputReportByteLength = ReportLength(outputBits);
    return caps;
}

}  // namespace orv
