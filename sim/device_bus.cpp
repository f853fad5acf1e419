/*
 * Implements the simulated USB bus as a table of devices indexed by plug order, all guarded by one
 * mutex inside a shared Impl. Each device holds its model, identity, socket, fault settings and
 * open handles. A Handle's writes go through send, which records the report, asks the model for
 * replies and queues them on every reading handle of that device. Its reads go through receive,
 * which takes from the handle's own queue, or waits on a condition variable, or advances a fake
 * clock. Pending leaves (restarts and scripted unplugs) are applied lazily by settle at the start
 * of the bus's queries and transfers. Backend and Instances expose the table to platform
 * enumeration, and DeviceBus's own methods are the test and simulator controls.
 */
#include "sim/device_bus.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "protocol/device_catalog.h"
#include "sim/models/updater_devices.h"

namespace orv::sim {

using platform::HidAccess;
using platform::HidStatus;
using platform::OpenFailure;
using std::chrono::milliseconds;

namespace {

// ReadWrite counts for both; a Write-only handle gets no input reports queued and its reads return
// Failed.
bool CanRead(HidAccess access) { return access == HidAccess::Read || access == HidAccess::ReadWrite; }
bool CanWrite(HidAccess access) { return access == HidAccess::Write || access == HidAccess::ReadWrite; }

// When a handle already holds this many unread reports, deliver drops new replies rather than
// evicting old ones.
constexpr std::size_t kQueuedReports = 64;

struct Queued {
    Report bytes;
    // The bus-clock time from which receive may hand the report out; it is later than the send
    // time when a reply delay or Late mode applies.
    milliseconds readyAt;
};

// One open handle's side of the bus: its own input queue, and whether its device
// went away under it.
struct HandleState {
    DeviceId device;
    HidAccess access;
    // Once set, by a leave, an unplug or the bus's end, receive and send return Disconnected and
    // the Device no longer lists this state.
    bool dead = false;
    std::deque<Queued> queue;
};

struct Device {
    std::unique_ptr<DeviceModel> model;
    DeviceIdentity identity;
    std::string port;  // the USB socket it is plugged into
    bool present = true;
    AnswerMode mode = AnswerMode::Normal;
    // Added to readyAt only while mode is Late; kept but unused in the other modes.
    milliseconds lateDelay{0};
    // open hands this back as its failure; None lets opens through.
    OpenFailure refused = OpenFailure::None;
    // Each refused send of that kind counts this down by one, and returns Failed before the report
    // reaches the trace or the model.
    int failingWrites = 0;
    int failingSetOutputs = 0;
    HandleCount handleCount;
    // Shared with the Handle objects, so a state stays readable after it is dropped from this
    // list.
    std::vector<std::shared_ptr<HandleState>> handles;
    // A leave in progress (a restart into another mode, a scripted unplug): when it
    // leaves, when it comes back (never when empty), and as what (itself when null).
    struct Leave {
        milliseconds leavesAt{0};
        std::optional<milliseconds> returnsAt;
        std::unique_ptr<DeviceModel> successor;
        // settle applies this: the old serial stays when it is true, or when the successor brings
        // an empty serial.
        bool keepsSerial = true;  // a restart keeps the unit's serial; a scripted return brings its own
    };
    // A leave already scheduled with times; scriptedLeave below waits on a read count before it
    // becomes one.
    std::optional<Leave> leave;
    // A scripted leave waiting for the program's reads.
    std::optional<ScriptedLeave> scriptedLeave;
};

// Ends every open handle on the device, as a hang-up does.
void EndHandles(Device& dev) {
    for (auto& handle : dev.handles) {
        handle->dead = true;
        handle->queue.clear();
    }
    dev.handles.clear();
}

// Only a whole "sim:N" path passes. "sim:3" converts one field and gives 3. "sim:3x" also fills
// extra, gives 2, and is refused. "hid:3" and "sim:-1" are refused too.
std::optional<DeviceId> ParsePath(const std::string& path) {
    int id = -1;
    char extra = 0;
    if (std::sscanf(path.c_str(), "sim:%d%c", &id, &extra) != 1 || id < 0) return std::nullopt;
    return id;
}

}  // namespace

// Handles take shared_from_this, so an Impl stays alive while any handle is open, even after
// DeviceBus is gone.
struct DeviceBus::Impl : std::enable_shared_from_this<DeviceBus::Impl> {
    Impl(platform::Clock& clock_, ClockAdvance advance_) : clock(clock_), advance(std::move(advance_)) {}

    platform::Clock& clock;
    // Empty for a real clock; receive then blocks on changed instead.
    ClockAdvance advance;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Device> devices;
    // Kept alive so references handed out by model() or add() stay valid after a restart swaps the
    // model.
    std::vector<std::unique_ptr<DeviceModel>> retired;  // models replaced by a restart
    std::vector<platform::InstanceEntry> extraInstances;
    bool instancesRefused = false;
    // Also counts changes to open refusal; enumeration callers can compare it to decide whether to
    // rescan.
    std::uint64_t changes = 0;  // plugs, unplugs, restarts and access changes so far
    std::vector<TraceEntry> traceLog;
    std::function<void(const TraceEntry&)> traceSink;

    class Handle;
    class Backend;
    class Instances;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Instances> instances;

    // Ids are plain indices into devices; anything outside 0..size-1 throws.
    Device& device(DeviceId id) {
        if (id < 0 || static_cast<std::size_t>(id) >= devices.size())
            throw std::out_of_range("no such simulated device");
        return devices[static_cast<std::size_t>(id)];
    }

    // With a sink set, entries go only to the sink and traceLog stays as it was.
    void record(DeviceId id, bool toDevice, std::span<const std::uint8_t> bytes, milliseconds time) {
        TraceEntry entry{time, id, toDevice, Report(bytes.begin(), bytes.end())};
        if (traceSink)
            traceSink(entry);
        else
            traceLog.push_back(std::move(entry));
    }

    // Refuses a socket that already holds a device other than id (one restarting
    // holds its socket while away). Called with the lock held.
    void checkSocketFree(const std::string& port, DeviceId id) const {
        // A device that is away but still has a leave pending keeps its socket. For example,
        // device 0 restarting from "sim-0" still blocks a plug into "sim-0". plug passes an id
        // equal to the table size, so every existing device is checked.
        for (std::size_t other = 0; other < devices.size(); ++other) {
            const Device& dev = devices[other];
            if (static_cast<DeviceId>(other) != id && dev.port == port && (dev.present || dev.leave))
                throw std::invalid_argument("port " + port + " holds device " + std::to_string(other));
        }
    }

    // Moves leaves on to the bus clock's present. Called with the lock held.
    void settle() {
        // The clock is read only while a leave is pending: handles may outlive the
        // bus and its clock, and the bus's end cancels every leave.
        if (std::none_of(devices.begin(), devices.end(), [](const Device& dev) { return dev.leave.has_value(); }))
            return;
        // Example with leavesAt 100 and returnsAt 1000: settle at 50 does nothing, and at 500 the
        // device leaves and its handles end. At 1200 it returns and the leave is cleared. A first
        // settle at 1200 does both steps in one pass, adding 2 to changes.
        const milliseconds now = clock.now();
        for (Device& dev : devices) {
            if (!dev.leave) continue;
            if (now >= dev.leave->leavesAt && dev.present) {
                dev.present = false;
                ++changes;
                EndHandles(dev);
                changed.notify_all();
            }
            if (!dev.leave->returnsAt) {
                // The leave is dropped only once the device has actually gone, so a pending
                // no-return leave still fires later.
                if (!dev.present) dev.leave.reset();  // gone for good
                continue;
            }
            if (now < *dev.leave->returnsAt) continue;
            // Without a successor the device returns with its old model and identity unchanged.
            if (dev.leave->successor) {
                retired.push_back(std::move(dev.model));
                dev.model = std::move(dev.leave->successor);
                const std::string serial = dev.identity.serial;
                dev.identity = dev.model->identity();
                // Example: a download-mode restart keeps the old serial, such as "SIM0001". A
                // scripted return whose model reports "ABC" shows "ABC", and one reporting no
                // serial keeps the old.
                if (dev.leave->keepsSerial || dev.identity.serial.empty()) dev.identity.serial = serial;
            }
            dev.present = true;
            dev.leave.reset();
            ++changes;
        }
    }

    // A model that was asked into download mode starts its restart.
    void noteRestart(Device& dev) {
        // Only BootSwitch models restart, and never while another leave is pending. A model from
        // TakeDownloadMode schedules the leave 100 ms later and the return 1000 ms later, keeping
        // the serial.
        auto* boot = dynamic_cast<BootSwitch*>(dev.model.get());
        if (!boot || dev.leave) return;
        if (auto next = boot->TakeDownloadMode())
            dev.leave = Device::Leave{clock.now() + kRestartLeaves, clock.now() + kRestartReturns, std::move(next)};
    }

    // A scripted leave starts once the program has ended its reads.
    void noteReadEnded(Device& dev) {
        // Both a delivered read and a timed-out one count. With afterReads 2, the second read to
        // end starts the leave.
        if (!dev.scriptedLeave || --dev.scriptedLeave->afterReads > 0) return;
        startScriptedLeave(dev);
    }

    void startScriptedLeave(Device& dev) {
        ScriptedLeave scripted = std::move(*dev.scriptedLeave);
        dev.scriptedLeave.reset();
        const milliseconds now = clock.now();
        // leavesAt is now, so the settle below ends the handles at once. Without returnsAfter
        // there is no return time, and settle then removes the leave for good.
        dev.leave = Device::Leave{now, std::nullopt, std::move(scripted.returnsAs), false};
        if (scripted.returnsAfter) dev.leave->returnsAt = now + *scripted.returnsAfter;
        settle();
    }

    // Hands the model's replies to every open reading handle, as the answer mode says.
    void deliver(DeviceId id, const std::vector<Report>& replies, milliseconds delay) {
        Device& dev = device(id);
        // Silent replies are neither queued nor traced.
        if (dev.mode == AnswerMode::Silent) return;
        // Example: now 200, a reply delay of 0 and Late with lateDelay 300 give readyAt 500, which
        // is also the stamp the trace records.
        const milliseconds readyAt =
            clock.now() + delay + (dev.mode == AnswerMode::Late ? dev.lateDelay : milliseconds(0));
        for (const Report& reply : replies) {
            record(id, false, reply, readyAt);
            // Like the kernel, a handle keeps at most kQueuedReports unread reports and
            // drops what comes after.
            for (auto& handle : dev.handles)
                if (CanRead(handle->access) && handle->queue.size() < kQueuedReports)
                    handle->queue.push_back({reply, readyAt});
        }
        // Wakes receive calls blocked on a real clock.
        if (!replies.empty()) changed.notify_all();
    }

    HidStatus send(HandleState& state, std::span<const std::uint8_t> report, bool setOutput) {
        std::lock_guard lock(mutex);
        // settle runs first, so a send after a due leave sees its handle dead and returns
        // Disconnected.
        settle();
        if (state.dead) return HidStatus::Disconnected;
        if (!CanWrite(state.access)) return HidStatus::Failed;
        Device& dev = device(state.device);
        // A report longer than the device's output report length fails before it consumes a
        // failNext count.
        if (report.size() > dev.identity.outputReportByteLength) return HidStatus::Failed;
        int& failing = setOutput ? dev.failingSetOutputs : dev.failingWrites;
        if (failing > 0) {
            --failing;
            return HidStatus::Failed;
        }
        record(state.device, true, report, clock.now());
        const auto replies = setOutput ? dev.model->onSetOutputReport(report) : dev.model->onOutputReport(report);
        Aftermath after;
        // Models that are not ScriptedDevice leave after default-constructed.
        if (auto* scripted = dynamic_cast<ScriptedDevice*>(dev.model.get())) after = scripted->TakeAftermath();
        deliver(state.device, replies, after.replyDelay);
        // The replies are queued before the restart is scheduled, so they stay readable until the
        // leave ends the handles.
        noteRestart(dev);
        // A scripted leave is taken only while no other leave is pending. An afterReads of zero or
        // less starts it at once instead of waiting for reads.
        if (after.leave && !dev.leave) {
            dev.scriptedLeave = std::move(after.leave);
            if (dev.scriptedLeave->afterReads <= 0) startScriptedLeave(dev);
        }
        return HidStatus::Ok;
    }

    HidStatus receive(HandleState& state, std::span<std::uint8_t> dest, milliseconds timeout,
                      std::size_t& length) {
        std::unique_lock lock(mutex);
        if (!CanRead(state.access)) return HidStatus::Failed;
        // The deadline is fixed once; every pass through the loop measures against it.
        const milliseconds deadline = clock.now() + timeout;
        for (;;) {
            settle();
            if (state.dead) return HidStatus::Disconnected;
            const milliseconds now = clock.now();
            const bool waiting = !state.queue.empty();
            // Only the front report is looked at, so reports come out in queue order even when a
            // later one would be ready sooner.
            if (waiting && state.queue.front().readyAt <= now) {
                const Report& report = state.queue.front().bytes;
                // A report longer than dest is cut to dest's size, and the rest of it is lost with
                // the pop.
                length = std::min(report.size(), dest.size());
                std::copy_n(report.begin(), length, dest.begin());
                state.queue.pop_front();
                noteReadEnded(device(state.device));
                return HidStatus::Ok;
            }
            if (now >= deadline) {
                noteReadEnded(device(state.device));
                return HidStatus::Timeout;
            }
            // Example: now 0, timeout 500 and the front report ready at 200 give until 200. A fake
            // clock then advances 200 and the next pass returns that report.
            const milliseconds until =
                waiting ? std::min(state.queue.front().readyAt, deadline) : deadline;
            // advance runs with the bus mutex held, so it must not call into the bus.
            if (advance) {
                // Fake time: nothing can arrive while we wait, so jump to the next event.
                advance(until - now);
            } else {
                // wait_for releases the lock while waiting; early or spurious wakes are absorbed
                // by the loop re-checking.
                changed.wait_for(lock, until - now);
            }
        }
    }

    void close(const std::shared_ptr<HandleState>& state) {
        std::lock_guard lock(mutex);
        Device& dev = device(state->device);
        // Every Handle destruction counts as a close, including handles ended earlier by a leave
        // or unplug.
        ++dev.handleCount.closed;
        // A dead state was already removed by EndHandles or the bus's end.
        if (state->dead) return;
        auto& handles = dev.handles;
        handles.erase(std::remove(handles.begin(), handles.end(), state), handles.end());
    }
};

// identity is copied at open, so a handle keeps reporting the device as it was when opened.
class DeviceBus::Impl::Handle : public platform::HidHandle {
public:
    Handle(std::shared_ptr<Impl> bus_, std::shared_ptr<HandleState> state_, DeviceIdentity identity_)
        : bus(std::move(bus_)), state(std::move(state_)), identity(std::move(identity_)) {}
    // Runs close through the shared Impl, which is still alive here because this handle holds it.
    ~Handle() override { bus->close(state); }

    std::optional<platform::HidIdentity> attributes() override {
        if (gone()) return std::nullopt;
        return platform::HidIdentity{identity.vendorId, identity.productId};
    }
    std::optional<platform::HidCaps> capabilities() override {
        if (gone()) return std::nullopt;
        return platform::HidCaps{identity.usage, identity.usagePage, identity.inputReportByteLength,
                                 identity.outputReportByteLength};
    }
    // The timeout is ignored; send never blocks.
    HidStatus write(std::span<const std::uint8_t> report, milliseconds) override {
        return bus->send(*state, report, false);
    }
    HidStatus read(std::span<std::uint8_t> dest, milliseconds timeout, std::size_t& length) override {
        return bus->receive(*state, dest, timeout, length);
    }
    HidStatus sendOutputReport(std::span<const std::uint8_t> report) override {
        return bus->send(*state, report, true);
    }

private:
    // No settle here, so a due leave shows only after another bus call has applied it.
    bool gone() {
        std::lock_guard lock(bus->mutex);
        return state->dead;
    }

    std::shared_ptr<Impl> bus;
    std::shared_ptr<HandleState> state;
    DeviceIdentity identity;
};

class DeviceBus::Impl::Backend : public platform::HidBackend {
public:
    explicit Backend(Impl& bus_) : bus(bus_) {}

    // Absent devices leave gaps: with devices 0, 1 and 2 and device 1 unplugged, the list is
    // "sim:0", "sim:2".
    std::optional<std::vector<std::string>> listInterfaces() override {
        std::lock_guard lock(bus.mutex);
        bus.settle();
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < bus.devices.size(); ++i)
            if (bus.devices[i].present) paths.push_back(PathOf(static_cast<DeviceId>(i)));
        return paths;
    }

    // Settling first makes a restart that is due count as a change before the caller compares.
    std::optional<std::uint64_t> changeCount() override {
        std::lock_guard lock(bus.mutex);
        bus.settle();
        return bus.changes;
    }

    std::string portPath(const std::string& path) override {
        std::lock_guard lock(bus.mutex);
        bus.settle();
        const auto id = ParsePath(path);
        // Unparsable, unknown or absent paths give an empty string.
        if (!id || static_cast<std::size_t>(*id) >= bus.devices.size() || !bus.devices[*id].present) return {};
        return bus.devices[*id].port;
    }

    std::unique_ptr<platform::HidHandle> open(const std::string& path, HidAccess access,
                                              OpenFailure* why) override {
        std::lock_guard lock(bus.mutex);
        bus.settle();
        const auto id = ParsePath(path);
        OpenFailure failure = OpenFailure::None;
        // A missing device reports NotFound ahead of any refusal set on it.
        if (!id || static_cast<std::size_t>(*id) >= bus.devices.size() || !bus.devices[*id].present)
            failure = OpenFailure::NotFound;
        else
            failure = bus.devices[*id].refused;
        // why may be null; the failure is still decided and nullptr returned.
        if (why) *why = failure;
        if (failure != OpenFailure::None) return nullptr;
        Device& dev = bus.devices[*id];
        // A new handle starts live with an empty queue, so it sees only replies delivered after it
        // opened.
        auto state = std::make_shared<HandleState>(HandleState{*id, access, false, {}});
        dev.handles.push_back(state);
        ++dev.handleCount.opened;
        return std::make_unique<Handle>(bus.shared_from_this(), std::move(state), dev.identity);
    }

private:
    Impl& bus;
};

class DeviceBus::Impl::Instances : public platform::DeviceInstances {
public:
    explicit Instances(Impl& bus_) : bus(bus_) {}

    // Present devices come first in id order, then the added entries; a refusal returns nullopt
    // instead of any list.
    std::optional<std::vector<platform::InstanceEntry>> list() override {
        std::lock_guard lock(bus.mutex);
        bus.settle();
        if (bus.instancesRefused) return std::nullopt;
        std::vector<platform::InstanceEntry> entries;
        for (const Device& dev : bus.devices) {
            if (!dev.present) continue;
            entries.push_back({true,
                               InstanceIdText({dev.identity.vendorId, dev.identity.productId}, dev.identity.serial),
                               dev.port});
        }
        entries.insert(entries.end(), bus.extraInstances.begin(), bus.extraInstances.end());
        return entries;
    }

private:
    Impl& bus;
};

DeviceBus::DeviceBus(platform::Clock& clock, ClockAdvance advance)
    : impl(std::make_shared<Impl>(clock, std::move(advance))) {
    // Backend and Instances hold a reference into Impl, so they are made only once it exists.
    impl->backend = std::make_unique<Impl::Backend>(*impl);
    impl->instances = std::make_unique<Impl::Instances>(*impl);
}

// Clearing every leave means settle never reads the clock again for handles that outlive the bus.
// Queues are left alone, because receive checks dead before the queue and returns Disconnected.
// The notify wakes readers blocked on a real clock.
DeviceBus::~DeviceBus() {
    // Handles still open keep the bus state alive; end them as an unplug would.
    std::lock_guard lock(impl->mutex);
    for (Device& dev : impl->devices) {
        for (auto& handle : dev.handles) handle->dead = true;
        dev.handles.clear();
        dev.leave.reset();
        dev.scriptedLeave.reset();
    }
    // Handles that outlive the bus can no longer reach a sink set through it.
    impl->traceSink = nullptr;
    impl->changed.notify_all();
}

DeviceId DeviceBus::plug(std::unique_ptr<DeviceModel> model, std::string port) {
    std::lock_guard lock(impl->mutex);
    // The new id is the table size, so ids follow plug order from 0.
    const auto id = static_cast<DeviceId>(impl->devices.size());
    Device dev;
    dev.port = port.empty() ? "sim-" + std::to_string(id) : std::move(port);
    impl->checkSocketFree(dev.port, id);
    dev.identity = model->identity();
    if (dev.identity.serial.empty()) {
        char serial[16];
        // The serial follows the id: id 0 gets "SIM0001" and id 41 gets "SIM0042".
        std::snprintf(serial, sizeof serial, "SIM%04d", id + 1);
        dev.identity.serial = serial;
    }
    dev.model = std::move(model);
    impl->devices.push_back(std::move(dev));
    ++impl->changes;
    return id;
}

// Matched by address, so a model retired by a restart no longer matches and throws.
DeviceId DeviceBus::idOf(const DeviceModel& model) const {
    std::lock_guard lock(impl->mutex);
    for (std::size_t i = 0; i < impl->devices.size(); ++i)
        if (impl->devices[i].model.get() == &model) return static_cast<DeviceId>(i);
    throw std::out_of_range("model is not on this bus");
}

void DeviceBus::unplug(DeviceId id) {
    std::lock_guard lock(impl->mutex);
    Device& dev = impl->device(id);
    // The id, model and socket stay, so replug can bring the same device back.
    dev.present = false;
    ++impl->changes;
    EndHandles(dev);
    impl->changed.notify_all();
}

void DeviceBus::replug(DeviceId id, std::string port) {
    std::lock_guard lock(impl->mutex);
    Device& dev = impl->device(id);
    // An empty port means the socket the device last used.
    if (port.empty()) port = dev.port;
    // A unit moves to another socket only by leaving the one it is in.
    if (dev.present && port != dev.port)
        throw std::invalid_argument("device " + std::to_string(id) + " is plugged into " + dev.port +
                                    "; unplug it first");
    // The check runs after the plugged-elsewhere test. Replugging a present device into its own
    // socket passes and still counts a change.
    impl->checkSocketFree(port, id);
    dev.port = std::move(port);
    dev.present = true;
    ++impl->changes;
}

std::string DeviceBus::portPath(DeviceId id) const {
    std::lock_guard lock(impl->mutex);
    return impl->device(id).port;
}

void DeviceBus::setAnswerMode(DeviceId id, AnswerMode mode, milliseconds lateDelay) {
    std::lock_guard lock(impl->mutex);
    Device& dev = impl->device(id);
    // Replies already queued keep their readyAt; only later deliveries use the new mode.
    dev.mode = mode;
    dev.lateDelay = lateDelay;
}

void DeviceBus::setOpenRefused(DeviceId id, OpenFailure why) {
    std::lock_guard lock(impl->mutex);
    impl->device(id).refused = why;
    // Counted as a change so enumeration callers watching changeCount look again.
    ++impl->changes;
}

void DeviceBus::failNext(DeviceId id, SendKind kind, int count) {
    std::lock_guard lock(impl->mutex);
    Device& dev = impl->device(id);
    (kind == SendKind::Write ? dev.failingWrites : dev.failingSetOutputs) = count;
}

HandleCount DeviceBus::handleCount(DeviceId id) const {
    std::lock_guard lock(impl->mutex);
    return impl->device(id).handleCount;
}

void DeviceBus::withModel(DeviceId id, const std::function<void(DeviceModel&)>& change) {
    std::lock_guard lock(impl->mutex);
    // The lock is held while change runs; std::mutex is not recursive, so change must not call
    // into the bus.
    change(*impl->device(id).model);
}

DeviceModel& DeviceBus::model(DeviceId id) {
    std::lock_guard lock(impl->mutex);
    // Settling first returns the successor once a restart is due; the reference outlives the lock.
    impl->settle();
    return *impl->device(id).model;
}

DeviceIdentity DeviceBus::identity(DeviceId id) const {
    std::lock_guard lock(impl->mutex);
    impl->settle();
    return impl->device(id).identity;
}

bool DeviceBus::present(DeviceId id) const {
    std::lock_guard lock(impl->mutex);
    impl->settle();
    return impl->device(id).present;
}

AnswerMode DeviceBus::answerMode(DeviceId id) const {
    std::lock_guard lock(impl->mutex);
    return impl->device(id).mode;
}

std::vector<DeviceId> DeviceBus::devices() const {
    std::lock_guard lock(impl->mutex);
    // Covers every id ever plugged, present or not, since devices are never removed.
    std::vector<DeviceId> ids(impl->devices.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<DeviceId>(i);
    return ids;
}

void DeviceBus::addInstance(platform::InstanceEntry entry) {
    std::lock_guard lock(impl->mutex);
    impl->extraInstances.push_back(std::move(entry));
}

void DeviceBus::setInstanceListRefused(bool refused) {
    std::lock_guard lock(impl->mutex);
    impl->instancesRefused = refused;
}

// A copy; it stays as it was while a sink is set.
std::vector<TraceEntry> DeviceBus::trace() const {
    std::lock_guard lock(impl->mutex);
    return impl->traceLog;
}

void DeviceBus::clearTrace() {
    std::lock_guard lock(impl->mutex);
    impl->traceLog.clear();
}

void DeviceBus::setTraceSink(std::function<void(const TraceEntry&)> sink) {
    std::lock_guard lock(impl->mutex);
    impl->traceSink = std::move(sink);
}

platform::HidBackend& DeviceBus::hidBackend() { return *impl->backend; }
platform::DeviceInstances& DeviceBus::deviceInstances() { return *impl->instances; }

// The form ParsePath accepts back.
std::string PathOf(DeviceId id) { return "sim:" + std::to_string(id); }

}  // namespace orv::sim
