// The simulator's LED window: the left, right and bottom strips of every virtual LED
// controller on the bus in their current colours, redrawn live.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "sim/device_bus.h"
#include "sim/devsim/server.h"
#include "sim/models/led_controller.h"

namespace orv::sim {

class LedWindow : public QWidget {
public:
    explicit LedWindow(DeviceBus& bus, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shown {
        DeviceId device;
        std::array<std::uint8_t, LedController::kLedCount * 3> colours;
    };

    // Copies every LED controller's colours under the bus lock, on the window's thread.
    void poll();

    DeviceBus& bus;
    std::vector<Shown> shown;
};

// Serves on a thread of its own while the window runs on this one; closing the
// window stops the server, and a server that stops (quit, signal) closes the window.
void RunWithLedWindow(DeviceBus& bus, DevsimServer& server, int& argc, char** argv);

}  // namespace orv::sim
