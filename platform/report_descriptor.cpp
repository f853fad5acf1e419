#include "platform/report_descriptor.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>

namespace orv {

namespace {

// Item types and tags of the short items the walk looks at.
enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

constexpr std::uint8_t kTagInput = 0x8;
constexpr std::uint8_t kTagOutput = 0x9;
constexpr std::uint8_t kTagCollection = 0xA;
constexpr std::uint8_t kTagEndCollection = 0xC;
constexpr std::uint8_t kTagUsagePage = 0x0;
constexpr std::uint8_t kTagReportSize = 0x7;
constexpr std::uint8_t kTagReportId = 0x8;
constexpr std::uint8_t kTagReportCount = 0x9;
constexpr std::uint8_t kTagPush = 0xA;
constexpr std::uint8_t kTagPop = 0xB;
constexpr std::uint8_t kTagUsage = 0x0;

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::uint32_t kApplicationCollection = 0x01;

enum class ReportKind { Input, Output };

struct GlobalState {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// Deeper nesting than any real descriptor; pushes beyond it are dropped.
constexpr std::size_t kMaxPushDepth = 32;

// Bits per report id of one kind, and which ids have items. Totals stop growing at a
// bound beyond any length HidCaps can hold, so absurd sizes and counts cannot overflow.
struct ReportBits {
    std::array<std::uint64_t, 256> bits{};
    std::bitset<256> ids;

    void Add(std::uint8_t id, std::uint64_t added) {
        constexpr std::uint64_t kMaxReportBits = 8ull * 0xFFFF;
        bits[id] = std::min(kMaxReportBits, bits[id] + std::min(added, kMaxReportBits));
        ids.set(id);
    }

    std::uint16_t Length() const {
        const std::uint64_t longest = *std::max_element(bits.begin(), bits.end());
        if (longest == 0) return 0;
        return static_cast<std::uint16_t>(std::min<std::uint64_t>((longest + 7) / 8 + 1, 0xFFFF));
    }

    std::vector<std::uint8_t> Ids() const {
        std::vector<std::uint8_t> list;
        for (std::size_t id = 0; id < ids.size(); ++id)
            if (ids.test(id)) list.push_back(static_cast<std::uint8_t>(id));
        return list;
    }
};

// Walks the items and tells the visitor of each collection (with the usage in force),
// each end of collection and each input or output item (with its report id and bits).
template <class Visitor>
void Walk(std::span<const std::uint8_t> descriptor, Visitor& visitor) {
    GlobalState globals;
    std::array<GlobalState, kMaxPushDepth> stack;
    std::size_t depth = 0;

    // The first Usage since the last main item; a collection takes that one.
    bool haveUsage = false;
    bool usageExtended = false;
    std::uint32_t usage = 0;

    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos];
        if (prefix == kLongItemPrefix) {
            // Long item: prefix, data size, tag, data. Nothing in it concerns us.
            if (descriptor.size() - pos < 3) break;
            const std::size_t itemLength = std::size_t{3} + descriptor[pos + 1];
            if (descriptor.size() - pos < itemLength) break;
            pos += itemLength;
            continue;
        }

        const std::size_t dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (descriptor.size() - pos - 1 < dataSize) break;
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < dataSize; ++i)
            data |= std::uint32_t{descriptor[pos + 1 + i]} << (8 * i);
        pos += 1 + dataSize;

        const auto type = static_cast<ItemType>((prefix >> 2) & 0x3);
        const std::uint8_t tag = prefix >> 4;
        switch (type) {
        case ItemType::Main:
            if (tag == kTagInput || tag == kTagOutput) {
                visitor.Report(tag == kTagInput ? ReportKind::Input : ReportKind::Output, globals.reportId,
                               std::uint64_t{globals.reportSize} * globals.reportCount);
            } else if (tag == kTagCollection) {
                platform::HidCaps caps;
                caps.usagePage = haveUsage && usageExtended ? static_cast<std::uint16_t>(usage >> 16)
                                                            : globals.usagePage;
                caps.usage = haveUsage ? static_cast<std::uint16_t>(usage) : 0;
                visitor.Collection(data, caps);
            } else if (tag == kTagEndCollection) {
                visitor.EndCollection();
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
}

// The interface as one: every item counts, the first application collection names it.
struct WholeInterface {
    platform::HidCaps caps;
    bool topLevelFound = false;
    ReportBits input, output;

    void Collection(std::uint32_t type, const platform::HidCaps& usage) {
        if (type != kApplicationCollection || topLevelFound) return;
        topLevelFound = true;
        caps.usagePage = usage.usagePage;
        caps.usage = usage.usage;
    }
    void EndCollection() {}
    void Report(ReportKind kind, std::uint8_t id, std::uint64_t bits) {
        (kind == ReportKind::Input ? input : output).Add(id, bits);
    }
};

// Each top-level application collection on its own. A collection's items are
// contiguous, so one set of totals serves them all in turn.
struct TopLevelCollections {
    std::vector<HidCollection> found;
    std::size_t nesting = 0;
    bool inApplication = false;  // inside a top-level application collection
    ReportBits input, output;

    void Collection(std::uint32_t type, const platform::HidCaps& usage) {
        if (nesting++ > 0) return;
        inApplication = type == kApplicationCollection;
        if (!inApplication) return;
        found.push_back(HidCollection{usage, {}, {}});
        input = {};
        output = {};
    }
    void EndCollection() {
        if (nesting == 0) return;  // an unbalanced end closes nothing
        if (--nesting == 0) Finish();
    }
    void Report(ReportKind kind, std::uint8_t id, std::uint64_t bits) {
        if (inApplication) (kind == ReportKind::Input ? input : output).Add(id, bits);
    }
    // Also at the end of the walk, for a collection the descriptor never closed.
    void Finish() {
        if (!inApplication) return;
        inApplication = false;
        HidCollection& c = found.back();
        c.caps.inputReportByteLength = input.Length();
        c.caps.outputReportByteLength = output.Length();
        c.inputIds = input.Ids();
        c.outputIds = output.Ids();
    }
};

}  // namespace

platform::HidCaps ParseReportDescriptor(std::span<const std::uint8_t> descriptor) {
    WholeInterface whole;
    Walk(descriptor, whole);
    whole.caps.inputReportByteLength = whole.input.Length();
    whole.caps.outputReportByteLength = whole.output.Length();
    return whole.caps;
}

std::vector<HidCollection> ParseTopLevelCollections(std::span<const std::uint8_t> descriptor) {
    TopLevelCollections collections;
    Walk(descriptor, collections);
    collections.Finish();
    return std::move(collections.found);
}

}  // namespace orv
