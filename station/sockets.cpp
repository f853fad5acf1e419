/*
 * Places each present device by port path, one per socket, and lists the nodes of devices that
 * have no path.
 */
#include "station/sockets.h"

namespace orv::station {

SocketView UnitsBySocket(const std::vector<engine::station::PresentDevice>& present) {
    SocketView view;
    for (const engine::station::PresentDevice& device : present) {
        if (device.portPath.empty()) {
            view.unplaced.push_back(device.node);
            continue;
        }
        auto [it, fresh] = view.units.try_emplace(device.portPath, device);
        // A later device takes the socket only when the kept one is NoDevice and the later one is
        // not.
        if (!fresh && it->second.kind == WatchState::NoDevice && device.kind != WatchState::NoDevice)
            it->second = device;
    }
    return view;
}

}  // namespace orv::station
