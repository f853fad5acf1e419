// One of Flashwick's four operations on one device: the dialog logic and the
// operations run as the window runs them, on a platform that shows this device only.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "cli/output.h"

namespace orv::cli {

enum class FlashAction { Download, Erase, EnterDownload, RestoreDefaults };

struct FlashTarget {
    std::string node;  // a HID interface; empty for a serial port
    std::string port;  // "COMn" or a device path; empty for USB
    int baudIndex = 7;  // the Baudrate combo's item (115,200)

    const std::string& Name() const { return node.empty() ? port : node; }
};

// file: the firmware file, for Download and Erase (Erase covers its size and checks it
// against the device as the window does). Checks cancel between two exchanges.
ResultEvent RunFlashAction(FlashAction action, const FlashTarget& target, const std::optional<std::string>& file,
                           Output& out, const std::atomic<bool>& cancel);

}  // namespace orv::cli
