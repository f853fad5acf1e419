// HID access through the kernel's hidraw nodes: udev lists /dev/hidrawN, reports
// move with write() and read() bounded by poll().
#pragma once

#include "platform/hid.h"

namespace orv::platform {

class HidrawBackend : public HidBackend {
public:
    // Device node paths in node-number order (hidraw2 before hidraw10).
    std::optional<std::vector<std::string>> listInterfaces() override;
    std::unique_ptr<HidHandle> open(const std::string& path, HidAccess access,
                                    OpenFailure* why = nullptr) override;
};

}  // namespace orv::platform
