// DeviceBus: the virtual USB bus shared by the in-process platform (tests) and
// orvane-devsim (separate programs). It keeps hidraw's semantics: every open handle
// gets every input report, in its own queue of at most 64 (later ones are dropped, as
// the kernel drops them); unplug ends all open handles.
// Thread-safe: the simulator's connections and a program's worker may call at once.
//
// A device in normal mode that is asked into download mode (a BootSwitch model)
// restarts as real ones do: it leaves the bus kRestartLeaves after the request (its
// handles end as at an unplug) and comes back as the download device kRestartReturns
// after it, under the same number and path, in the same socket. The bus notices the time on its next use.
//
// Time: late replies and trace stamps use the bus clock. How a read spends its
// time-out depends on whether that clock is real or fake:
// - real (no ClockAdvance given, orvane-devsim): the read blocks until a report is
//   readable, the device is unplugged or the time-out has passed;
// - fake (a ClockAdvance given, in-process tests): the read never blocks; it moves
//   the clock forward to when the next report becomes readable, or by the whole
//   time-out when none will be, and returns at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/hid.h"
#include "platform/instances.h"
#include "sim/models/device_model.h"

namespace orv::sim {

using DeviceId = int;

inline constexpr std::chrono::milliseconds kRestartLeaves{100};
inline constexpr std::chrono::milliseconds kRestartReturns{1000};

enum class AnswerMode {
    Normal,  // replies are queued at once
    Silent,  // output reports are taken but nothing is answered
    Late,    // replies become readable only after lateDelay
};

// The two ways a program sends a report: a write on an open handle, or the
// synchronous set-output-report request.
enum class SendKind { Write, SetOutputReport };

// Handles opened on one device so far, and how many of them were closed again.
struct HandleCount {
    int opened = 0;
    int closed = 0;
};

// One report crossing the bus, as the trace and tests see it.
struct TraceEntry {
    std::chrono::milliseconds time;  // bus clock
    DeviceId device;
    bool toDevice;  // true: output report from the program; false: input report
    Report bytes;
};

class DeviceBus {
public:
    // Moves a fake bus clock forward (without counting as a sleep).
    using ClockAdvance = std::function<void(std::chrono::milliseconds)>;

    // clock: time base for late replies and trace stamps; advance: see above.
    explicit DeviceBus(platform::Clock& clock, ClockAdvance advance = {});
    ~DeviceBus();

    // Plugs a device in; it appears at the end of the interface order. port: the USB
    // socket it goes into (see HidBackend::portPath), empty for its own "sim-N" (N
    // its identifier). A socket that holds a present device refuses another one
    // (std::invalid_argument).
    DeviceId plug(std::unique_ptr<DeviceModel> model, std::string port = {});
    template <typename Model, typename... Args>
    Model& add(Args&&... args) {
        auto model = std::make_unique<Model>(std::forward<Args>(args)...);
        Model& ref = *model;
        plug(std::move(model));
        return ref;
    }
    // Identifiers are given in plug order from 0; a device keeps its own for good.
    DeviceId idOf(const DeviceModel& model) const;
    void unplug(DeviceId id);  // ends every open handle on it
    // Present again, at the same place in the order; into another socket when port is
    // given (refused as at plug when it holds a device, and while this one is still
    // plugged in elsewhere), else into the one it left.
    void replug(DeviceId id, std::string port = {});
    std::string portPath(DeviceId id) const;  // the socket it is or was last plugged into
    void setAnswerMode(DeviceId id, AnswerMode mode,
                       std::chrono::milliseconds lateDelay = std::chrono::milliseconds(0));
    void setOpenRefused(DeviceId id, platform::OpenFailure why);  // None to allow again
    // The next `count` sends of that kind fail without reaching the model (a stalled
    // endpoint); the handles stay open.
    void failNext(DeviceId id, SendKind kind, int count);
    HandleCount handleCount(DeviceId id) const;
    // Changes a model's state under the bus lock, safe while other threads transfer.
    void withModel(DeviceId id, const std::function<void(DeviceModel&)>& change);
    // The device's current model; a model replaced by a restart stays alive, inert.
    DeviceModel& model(DeviceId id);
    // The identity as the bus shows it (a model without a serial gets "SIM0001", ...).
    DeviceIdentity identity(DeviceId id) const;
    bool present(DeviceId id) const;
    AnswerMode answerMode(DeviceId id) const;
    std::vector<DeviceId> devices() const;  // every device ever plugged, present or not

    // Extra entries of the device instance list (non-HID devices, unreadable entries)
    // and a refusal of the whole list.
    void addInstance(platform::InstanceEntry entry);
    void setInstanceListRefused(bool refused);

    std::vector<TraceEntry> trace() const;
    void clearTrace();
    // Called for every report crossing the bus (orvane-devsim's --trace file), with
    // the bus lock held: the sink must not call back into the bus. While a sink is set
    // the bus keeps no trace of its own, so a long simulator run does not grow.
    void setTraceSink(std::function<void(const TraceEntry&)> sink);

    // The platform seam: what HID and instance enumeration see.
    platform::HidBackend& hidBackend();
    platform::DeviceInstances& deviceInstances();

private:
    struct Impl;
    // Shared with the open handles, which may outlive the bus.
    std::shared_ptr<Impl> impl;
};

// Device path of a plugged device as the bus lists it, e.g. "sim:3".
std::string PathOf(DeviceId id);

}  // namespace orv::sim
