// Devices described in one word, as orvane-devsim takes them on its command line:
// a kind, then optionally ':' and comma-separated key=value settings, e.g.
// "touch", "led:vid=0x1234,pid=0x5678", "touch:record=110", "download:vid=0xDF51,len=32",
// "vesper:page=0xFF01", "touch:port=1-2.3".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sim/models/device_model.h"

namespace orv::sim {

// nullptr on a malformed description; error then says why. With port given, the
// settings may also name the USB socket the device goes into, "port=1-2.3" (port
// stays empty without one); without it such a setting is refused.
std::unique_ptr<DeviceModel> MakeDevice(std::string_view spec, std::string* error = nullptr,
                                        std::string* port = nullptr);

// The kinds and settings MakeDevice understands, for a --help text.
std::string DeviceSpecHelp();

}  // namespace orv::sim
