// The serial side of orvane-devsim: a device model served on a pseudo-terminal whose
// other end a program opens as its COM port. The device takes 64-byte frames and
// writes its replies, paced at the baud rate the program set on the port, with the
// faults asked for: replies split in two pieces, noise before a reply, a corrupted
// checksum.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/models/device_model.h"

namespace orv::sim {

struct SerialFaults {
    bool pace = true;          // bytes take their wire time at the port's baud rate
    std::size_t split = 0;     // write each reply as `split` bytes, a pause, the rest (0: whole)
    std::size_t noise = 0;     // this many noise bytes before each reply
    bool noiseEndsInFive = false;  // the noise's last byte is the frame start byte 5
    bool corrupt = false;      // each reply's checksum is off by one

    bool operator==(const SerialFaults&) const = default;
};

// "pace=0,split=40,noise=70,five=1,corrupt=1"; false with error for a bad list.
bool ParseSerialFaults(std::string_view text, SerialFaults& faults, std::string& error);

// Noise without a frame start (no 5 followed by 'Q'), optionally ending in 5.
std::vector<std::uint8_t> NoiseBytes(std::size_t count, bool endsInFive);

class SerialDevice {
public:
    SerialDevice(std::unique_ptr<DeviceModel> model, SerialFaults faults = {});
    ~SerialDevice();

    // Creates the pseudo-terminal and starts serving; false with a message on failure.
    bool Start(std::string& error);
    // Stops serving; the model may then be read.
    void Stop();
    // The device path programs open, e.g. /dev/pts/7.
    const std::string& PortPath() const { return portPath; }

    // Run-time changes, from any thread.
    void SetFaults(const SerialFaults& faults);
    // Writes bytes to the program now (paced like replies).
    void Inject(std::vector<std::uint8_t> bytes);

    DeviceModel& Model() { return *model; }
    // The baud rate the program set on its end of the port (0 when unknown).
    std::uint32_t Baud() const;

private:
    using WireClock = std::chrono::steady_clock;

    void Run();
    // Notes `count` bytes read from the program just now; returns when the last of
    // them has crossed the wire.
    WireClock::time_point Received(std::size_t count);
    void OnFrame(const std::vector<std::uint8_t>& frame, WireClock::time_point arrived);
    // Writes bytes to the program when their last bit would have crossed the wire,
    // after whatever the device sent before them.
    void Send(const std::uint8_t* bytes, std::size_t count);
    // The wire time of count bytes at the port's baud rate; zero when not pacing.
    WireClock::duration WireTime(std::size_t count) const;

    std::unique_ptr<DeviceModel> model;
    std::string portPath;
    int master = -1;
    int slave = -1;  // held open so the master never reads a hang-up
    int wake[2] = {-1, -1};
    std::thread server;
    std::vector<std::uint8_t> received;  // server thread only
    // When each direction of the wire is free again (server thread only): pacing
    // against these absolute times, so sleeps never add up their overshoots.
    WireClock::time_point inboundFree{}, outboundFree{};

    mutable std::mutex mutex;
    SerialFaults faults;
    std::vector<std::uint8_t> pending;  // injected bytes not yet sent
};

}  // namespace orv::sim
