// The station's slots: each a name the operator gives ("A1") to one USB socket, by the
// socket's port path ("1-2.3"), so that a unit is placed by where it is plugged in
// whatever its node, its instance or the ids it shows after a restart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::engine::station {

struct Slot {
    std::string name;      // "A1"
    std::string portPath;  // "1-2.3"

    bool operator==(const Slot&) const = default;
};

enum class SlotProblem {
    None,
    EmptyName,  // a slot without a name
    EmptyPort,  // a slot without a socket
    NameTaken,  // the name already names another socket (or the same one again)
    PortTaken,  // the socket already has another name
};

struct SlotRefusal {
    SlotProblem problem = SlotProblem::None;
    std::string text;  // why the slot was not added, in the operator's words

    bool Refused() const { return problem != SlotProblem::None; }
};

class SlotMap {
public:
    // Adds a slot after the others; a refused one leaves the map as it was.
    [[nodiscard]] SlotRefusal Add(Slot slot);

    // The slot's name for a socket, and the socket of a name; nullopt when none.
    std::optional<std::string> NameOf(std::string_view portPath) const;
    std::optional<std::string> PortOf(std::string_view name) const;

    const std::vector<Slot>& Slots() const { return slots; }

private:
    std::vector<Slot> slots;  // in the order added
};

}  // namespace orv::engine::station
