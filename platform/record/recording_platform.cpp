/*
 * Records the HID traffic of a wrapped platform. RecordingHid passes listing and opening on to the
 * inner platform's HID backend, writes an open line with each outcome, and writes a device line
 * when an opened node shows an identity not yet recorded for it. Each opened handle is wrapped in
 * RecordingHandle, which makes the real call first and only then records it, so each line carries
 * the status that was actually returned. Listings feed Recording::Listed, which writes the unplug
 * and replug lines. RecordingPlatform either owns or borrows the inner platform and builds its
 * RecordingHid over it.
 */
#include "platform/record/recording_platform.h"

#include <string_view>

namespace orv::platform::record {

namespace {

// A value outside the named cases falls through to the last word, so each of these switches always
// yields text.
std::string_view Word(HidStatus status) {
    switch (status) {
    case HidStatus::Ok: return "ok";
    case HidStatus::Timeout: return "timeout";
    case HidStatus::Disconnected: return "disconnected";
    case HidStatus::Failed: break;
    }
    return "failed";
}

std::string_view Word(HidAccess access) {
    switch (access) {
    case HidAccess::Query: return "query";
    case HidAccess::Read: return "read";
    case HidAccess::Write: return "write";
    case HidAccess::ReadWrite: break;
    }
    return "read_write";
}

std::string_view Word(OpenFailure failure) {
    switch (failure) {
    case OpenFailure::None: return "ok";
    case OpenFailure::NotFound: return "not_found";
    case OpenFailure::PermissionDenied: return "permission_denied";
    case OpenFailure::Other: break;
    }
    return "other";
}

// One open handle: each call is passed on, then recorded with its outcome.
class RecordingHandle : public HidHandle {
public:
    RecordingHandle(std::unique_ptr<HidHandle> inner, std::string node, std::shared_ptr<Recording> recording)
        : inner(std::move(inner)), node(std::move(node)), recording(std::move(recording)) {}
    ~RecordingHandle() override {
        // The inner handle is closed before the close line is written, so the line comes after the
        // actual close.
        inner.reset();
        recording->Event("close", {{"node", node}});
    }

    std::optional<HidIdentity> attributes() override { return inner->attributes(); }
    std::optional<HidCaps> capabilities() override { return inner->capabilities(); }

    HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
        const HidStatus status = inner->write(report, timeout);
        // The report is recorded whether or not the write succeeded, next to the status that came
        // back.
        recording->Event("write", {{"node", node}, {"bytes", report}, {"status", Word(status)},
                                   {"timeout_ms", timeout.count()}});
        return status;
    }

    HidStatus read(std::span<std::uint8_t> dest, std::chrono::milliseconds timeout, std::size_t& length) override {
        const HidStatus status = inner->read(dest, timeout, length);
        recording->Event("read", {{"node", node},
                                  {"bytes", status == HidStatus::Ok ? Value(dest.first(std::min(length, dest.size())))
                                                                    : Value::LeftOut()},
                                  {"status", Word(status)},
                                  {"timeout_ms", timeout.count()}});
        return status;
    }

    HidStatus sendOutputReport(std::span<const std::uint8_t> report) override {
        const HidStatus status = inner->sendOutputReport(report);
        recording->Event("set_output", {{"node", node}, {"bytes", report}, {"status", Word(status)}});
        return status;
    }

    bool discardInput() override {
        const bool clean = inner->discardInput();
        recording->Event("discard", {{"node", node}, {"clean", clean}});
        return clean;
    }

private:
    std::unique_ptr<HidHandle> inner;
    const std::string node;
    const std::shared_ptr<Recording> recording;
};

// The instance identifier of the device in socket port, when exactly one readable
// entry of the list is in it; empty otherwise.
std::string InstanceIn(DeviceInstances& instances, const std::string& port) {
    // Without a port path or a list, no instance is recorded; the device line then gets an empty
    // string.
    if (port.empty()) return {};
    const auto list = instances.list();
    if (!list) return {};
    std::string found;
    int count = 0;
    for (const InstanceEntry& entry : *list)
        if (entry.readable && entry.portPath == port) {
            found = entry.id;
            ++count;
        }
    // Zero matches, or two readable entries on one port, give an empty result rather than a guess.
    // Matching is exact: with port "1-2", an entry at "1-2.3" does not count.
    return count == 1 ? found : std::string();
}

}  // namespace

RecordingHid::RecordingHid(Platform& platform, std::shared_ptr<Recording> recording)
    : platform(platform), recording(std::move(recording)) {}

std::optional<std::vector<std::string>> RecordingHid::listInterfaces() {
    auto present = platform.hid().listInterfaces();
    // Only a listing that succeeded updates presence; nullopt passes through with no lines.
    if (present) recording->Listed(*present);
    return present;
}

std::unique_ptr<HidHandle> RecordingHid::open(const std::string& path, HidAccess access, OpenFailure* why) {
    OpenFailure failure = OpenFailure::None;
    auto handle = platform.hid().open(path, access, &failure);
    // The caller sees the backend's own failure, None included; only the recorded outcome is
    // adjusted below.
    if (why) *why = failure;
    // The device line goes before the open line, and only for a handle that opened.
    if (handle) RecordDevice(path, *handle);
    // A refusal the backend gave no reason for is recorded as "other", never as "ok".
    const OpenFailure outcome = handle ? OpenFailure::None : failure == OpenFailure::None ? OpenFailure::Other : failure;
    recording->Event("open", {{"node", path}, {"access", Word(access)}, {"outcome", Word(outcome)}});
    if (!handle) return nullptr;
    // The handle holds its own share of the recording, so the file stays open while any handle
    // lives.
    return std::make_unique<RecordingHandle>(std::move(handle), path, recording);
}

void RecordingHid::RecordDevice(const std::string& path, HidHandle& handle) {
    const auto identity = handle.attributes();
    const auto caps = handle.capabilities();
    // The identity as one text, to tell whether the node is still the device of its last line.
    const auto number = [](bool known, unsigned value) { return known ? std::to_string(value) : std::string("-"); };
    const std::string key = number(identity.has_value(), identity ? identity->vendorId : 0) + ":" +
                            number(identity.has_value(), identity ? identity->productId : 0) + ":" +
                            number(caps.has_value(), caps ? caps->usagePage : 0) + ":" +
                            number(caps.has_value(), caps ? caps->usage : 0) + ":" +
                            number(caps.has_value(), caps ? caps->inputReportByteLength : 0) + ":" +
                            number(caps.has_value(), caps ? caps->outputReportByteLength : 0);
    // Reopening a node whose key has not changed writes no device line.
    if (!recording->NewIdentity(path, key)) return;
    const std::string port = platform.hid().portPath(path);
    // Unknown attributes are written as JSON null through the default Value.
    recording->Event("device", {{"node", path},
                                {"port", port},
                                {"vendor", identity ? Value(identity->vendorId) : Value()},
                                {"product", identity ? Value(identity->productId) : Value()},
                                {"instance", InstanceIn(platform.instances(), port)},
                                {"usage_page", caps ? Value(caps->usagePage) : Value()},
                                {"usage", caps ? Value(caps->usage) : Value()},
                                {"input_report_length", caps ? Value(caps->inputReportByteLength) : Value()},
                                {"output_report_length", caps ? Value(caps->outputReportByteLength) : Value()}});
}

// Neither the change count nor the port path below is recorded; both only pass through.
std::optional<std::uint64_t> RecordingHid::changeCount() { return platform.hid().changeCount(); }

std::string RecordingHid::portPath(const std::string& path) { return platform.hid().portPath(path); }

// The platform an owning pointer holds stays where it is when the pointer moves in.
RecordingPlatform::RecordingPlatform(std::unique_ptr<Platform> owned, std::shared_ptr<Recording> recording)
    : ForwardingPlatform(*owned), owned(std::move(owned)), recordingHid(inner, std::move(recording)) {}

// The borrowed platform is only referred to, so the caller must keep it alive as long as this one.
RecordingPlatform::RecordingPlatform(Platform& inner, std::shared_ptr<Recording> recording)
    : ForwardingPlatform(inner), recordingHid(inner, std::move(recording)) {}

}  // namespace orv::platform::record
