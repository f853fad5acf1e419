/*
 * Reads names stored by older versions as today's operation and kind names, through tables of
 * former and current spellings. It also maps a current operation name back to its former spelling,
 * so a query can match old rows as well as new ones.
 */
#include "journal/former_names.h"

#include "journal/entry.h"
#include "protocol/device_catalog.h"

namespace orv::journal {

namespace {

struct Renamed {
    std::string_view former, current;
};

// Each former operation spelling appears once, so the reverse lookup in FormerOperationName gives
// a single answer; kinds are only read forward, and several former kind texts share one current
// name.
constexpr Renamed kOperations[] = {
    {"download", operation::Download},
    {"enter download", operation::EnterDownload},
    {"parameter save", operation::ParameterSave},
    {"parameter default", operation::ParameterDefault},
    {"parameter switch", operation::ParameterSwitch},
};

// Flashwick's and Orvane Utility's former kind texts.
const Renamed kKinds[] = {
    {"download mode device", KindName(DeviceKind::Download)},
    {"Device", KindName(DeviceKind::Device)},
    {"Device (alternate id)", KindName(DeviceKind::Device)},
    {"Vesper Deck", KindName(DeviceKind::VesperDeck)},
    {"Cap-TouchScreen", KindName(DeviceKind::CapTouch)},
    {"Touch Controller", KindName(DeviceKind::CapTouch)},
    {"LED strip controller", KindName(DeviceKind::LedStrip)},
    {"LED Controller", KindName(DeviceKind::LedStrip)},
};

// The first row whose former text matches exactly wins; any other text, including names that are
// already current, comes back unchanged.
template <std::size_t N>
std::string Current(const Renamed (&table)[N], std::string_view stored) {
    for (const Renamed& row : table)
        if (row.former == stored) return std::string(row.current);
    return std::string(stored);
}

}  // namespace

std::string CurrentOperationName(std::string_view stored) { return Current(kOperations, stored); }

std::string CurrentKindName(std::string_view stored) { return Current(kKinds, stored); }

// For example "flash" yields "download"; an operation that was never renamed returns itself, and
// Read then binds the same text twice.
std::string_view FormerOperationName(std::string_view current) {
    for (const Renamed& row : kOperations)
        if (row.current == current) return row.former;
    return current;
}

}  // namespace orv::journal
