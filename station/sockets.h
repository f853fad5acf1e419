// The station's view of its USB sockets: which unit is in which socket, by port path.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "engine/station/present_devices.h"

namespace orv::station {

// How often the station looks for units plugged in or pulled out.
inline constexpr std::chrono::milliseconds kSocketPoll{250};

struct SocketView {
    // One device per socket: of a unit's interfaces, the first that could be opened,
    // else the first there.
    std::map<std::string, engine::station::PresentDevice> units;
    // Nodes of devices whose socket is unknown: a unit is told apart from its next
    // start (download mode, a new node) by its socket only, so these are left alone.
    std::vector<std::string> unplaced;
};

SocketView UnitsBySocket(const std::vector<engine::station::PresentDevice>& present);

}  // namespace orv::station
