// InterfaceCensus: what the HID searches look at, the present interfaces with their
// identity and capabilities, read once and kept while the platform says nothing
// changed. An unchanged bus then costs no listing and opens no node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid.h"

namespace orv {

struct InterfaceEntry {
    std::string path;
    platform::OpenFailure refused = platform::OpenFailure::None;  // why it could not be opened
    std::optional<platform::HidIdentity> identity;                // nullopt: not readable
    std::optional<platform::HidCaps> caps;
};

class InterfaceCensus {
public:
    explicit InterfaceCensus(platform::HidBackend& backend);

    // The present interfaces in the platform's order, listed and read again only when
    // the platform reports a change or cannot tell; an interface refused last time is
    // asked again (its access rights may have been fixed since). nullopt when the list
    // cannot be obtained.
    const std::optional<std::vector<InterfaceEntry>>& Refresh();

    // The last reading, without asking the platform.
    const std::optional<std::vector<InterfaceEntry>>& Current() const { return entries; }

    // Moves whenever Refresh read the interfaces again: a link opened on a path under
    // one generation may keep its handles while the generation stands.
    std::uint64_t Generation() const { return generation; }

private:
    // Opens the interface for the identity questions and notes why it could not be.
    void Describe(InterfaceEntry& entry);

    platform::HidBackend& backend;
    std::optional<std::vector<InterfaceEntry>> entries;
    std::optional<std::uint64_t> lastCount;
    std::uint64_t generation = 0;
    bool read = false;
};

}  // namespace orv
