/*
 * Keeps an ordered list of named USB sockets. Add refuses a slot with an empty name or port, or
 * one whose name or port is already used. The lookups are linear searches, which the uniqueness
 * Add keeps makes unambiguous.
 */
#include "engine/station/slot_map.h"

#include <algorithm>

namespace orv::engine::station {

SlotRefusal SlotMap::Add(Slot slot) {
    // The name is checked first, so a slot empty in both fields reports EmptyName.
    if (slot.name.empty()) return {SlotProblem::EmptyName, "a slot for port " + slot.portPath + " has no name"};
    if (slot.portPath.empty()) return {SlotProblem::EmptyPort, "slot " + slot.name + " has no USB port"};
    // The first existing slot that clashes decides the refusal, and when both its name and its
    // port clash, NameTaken is reported.
    for (const Slot& other : slots) {
        if (other.name == slot.name)
            return {SlotProblem::NameTaken, "slot " + slot.name + " is given twice (port " + other.portPath +
                                                " and port " + slot.portPath + ")"};
        if (other.portPath == slot.portPath)
            return {SlotProblem::PortTaken, "port " + slot.portPath + " is given two slots (" + other.name +
                                                " and " + slot.name + ")"};
    }
    // The slot is only added after every check has passed, so a refusal never changes the map.
    slots.push_back(std::move(slot));
    return {};
}

std::optional<std::string> SlotMap::NameOf(std::string_view portPath) const {
    const auto found =
        std::find_if(slots.begin(), slots.end(), [&](const Slot& slot) { return slot.portPath == portPath; });
    if (found == slots.end()) return std::nullopt;
    return found->name;
}

std::optional<std::string> SlotMap::PortOf(std::string_view name) const {
    const auto found = std::find_if(slots.begin(), slots.end(), [&](const Slot& slot) { return slot.name == name; });
    if (found == slots.end()) return std::nullopt;
    return found->portPath;
}

}  // namespace orv::engine::station
