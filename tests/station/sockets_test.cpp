// The station's sockets: one unit per port path, the interface that can be opened
// preferred, and devices of no known socket left out.
#include <gtest/gtest.h>

#include "station/sockets.h"

namespace orv::station {
namespace {

using engine::station::PresentDevice;

PresentDevice Device(std::string node, std::string port, WatchState kind = WatchState::CapTouch) {
    PresentDevice device;
    device.node = std::move(node);
    device.portPath = std::move(port);
    device.kind = kind;
    return device;
}

TEST(StationSockets, OneUnitPerSocket) {
    const SocketView view = UnitsBySocket({Device("/dev/hidraw1", "1-2", WatchState::NoDevice),
                                           Device("/dev/hidraw2", "1-2"), Device("/dev/hidraw3", "1-2"),
                                           Device("/dev/hidraw4", "1-3")});
    ASSERT_EQ(view.units.size(), 2u);
    EXPECT_EQ(view.units.at("1-2").node, "/dev/hidraw2");
    EXPECT_EQ(view.units.at("1-3").node, "/dev/hidraw4");
    EXPECT_TRUE(view.unplaced.empty());
}

TEST(StationSockets, NoKnownSocketIsLeftAlone) {
    const SocketView view = UnitsBySocket({Device("/dev/hidraw1", ""), Device("/dev/hidraw2", "1-4")});
    ASSERT_EQ(view.units.size(), 1u);
    EXPECT_EQ(view.units.begin()->first, "1-4");
    EXPECT_EQ(view.unplaced, std::vector<std::string>{"/dev/hidraw1"});
}

}  // namespace
}  // namespace orv::cli
