// A platform whose HID traffic is recorded: every open, report and close on its
// interfaces, each node's identity the first time it opens (and again when it opens as another device), and its leaving and coming
// back in the interface list. The other services are the wrapped platform's, unrecorded.
#pragma once

#include <memory>

#include "platform/forwarding_platform.h"
#include "platform/record/recording.h"

namespace orv::platform::record {

class RecordingHid : public HidBackend {
public:
    // platform: the wrapped one, whose instance list names a node's device.
    RecordingHid(Platform& platform, std::shared_ptr<Recording> recording);

    std::optional<std::vector<std::string>> listInterfaces() override;
    std::unique_ptr<HidHandle> open(const std::string& path, HidAccess access, OpenFailure* why = nullptr) override;
    std::optional<std::uint64_t> changeCount() override;
    std::string portPath(const std::string& path) override;

private:
    // Writes the node's "device" line when it is new or its identity changed.
    void RecordDevice(const std::string& path, HidHandle& handle);

    Platform& platform;
    std::shared_ptr<Recording> recording;
};

class RecordingPlatform : public ForwardingPlatform {
public:
    RecordingPlatform(std::unique_ptr<Platform> owned, std::shared_ptr<Recording> recording);
    // Wraps a platform that the caller keeps alive.
    RecordingPlatform(Platform& inner, std::shared_ptr<Recording> recording);

    HidBackend& hid() override { return recordingHid; }

private:
    std::unique_ptr<Platform> owned;
    RecordingHid recordingHid;
};

}  // namespace orv::platform::record
