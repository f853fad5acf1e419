// Plays a recorded device back (see replay_script.h): each request is checked against
// the one recorded and answered with the recorded replies, at the recorded delays
// divided by the speed; the device leaves and comes back where the recording says. The
// first request that differs from the recording stops the whole replay: the referee
// keeps the report, and every replayed device goes silent.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "sim/device_bus.h"
#include "sim/replay/replay_script.h"

namespace orv::sim::replay {

// The request that ended a replay: which exchange of the recording, and what differs.
struct Mismatch {
    int exchange = 0;        // the recorded exchange it was compared with (0: none left)
    std::size_t line = 0;    // that exchange's request line in the recording (0: none)
    std::string node;        // the recorded node
    std::string text;        // what differs, for the operator
};

// What one replay has done so far; shared by its devices, safe across threads.
class Referee {
public:
    explicit Referee(int exchanges) : total(exchanges) {}

    // Called once, at the first mismatch (from the thread that found it).
    void onStop(std::function<void(const Mismatch&)> stop);
    void Replayed();
    void Refuse(Mismatch mismatch);
    bool Stopped() const;
    std::optional<Mismatch> Stop() const;
    int Done() const;
    int Total() const { return total; }
    // "replayed N of M exchanges", or the mismatch's report.
    std::string Summary() const;

private:
    const int total;
    mutable std::mutex mutex;
    int done = 0;
    std::optional<Mismatch> mismatch;
    std::function<void(const Mismatch&)> stopped;
};

// The report of a mismatch, one line: "replay stopped at exchange 7 (line 23, sim:0): ...".
std::string MismatchText(const Mismatch& mismatch);

class ReplayDevice : public DeviceModel, public ScriptedDevice {
public:
    // incarnation: which identity of the node this is. speed: delays are divided by it.
    ReplayDevice(const Script& script, std::size_t node, std::size_t incarnation, Referee& referee,
                 double speed);

    const DeviceIdentity& identity() const override;
    std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) override;
    std::vector<Report> onSetOutputReport(std::span<const std::uint8_t> report) override;
    Aftermath TakeAftermath() override;

private:
    std::vector<Report> Answer(std::span<const std::uint8_t> report, bool setOutput);
    std::chrono::milliseconds Scaled(std::chrono::microseconds recorded) const;

    const Script& script;
    const std::size_t node;
    const std::size_t incarnation;
    Referee& referee;
    const double speed;
    std::size_t next = 0;  // the next recorded exchange
    Aftermath after;       // of the request just answered
};

// Plays a recorded serial port back, served by a SerialDevice: each frame the program
// writes is checked against the one recorded, and answered with the bytes it read then.
class ReplayPort : public DeviceModel {
public:
    ReplayPort(const Script& script, std::size_t port, Referee& referee);
    const DeviceIdentity& identity() const override { return none; }
    std::vector<Report> onOutputReport(std::span<const std::uint8_t> frame) override;

private:
    const Script& script;
    const std::size_t port;
    Referee& referee;
    std::size_t next = 0;
    const DeviceIdentity none;
};

// Plugs every recorded node into the bus, as its first identity, in the socket it was
// in when that is free. The script and referee must outlive the bus.
void PlugReplay(DeviceBus& bus, const Script& script, Referee& referee, double speed);

}  // namespace orv::sim::replay
