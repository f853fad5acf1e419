// The fields of Flashwick's dialog that the watch and the four operations share.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/device_census.h"

namespace orv::updater {

// The program's name: the caption of its own message boxes.
inline constexpr const char* kProgramName = "Flashwick";

struct UpdaterState {
    std::string romPath;             // the path line's firmware path, or the placeholder
    std::uint8_t romReady = 0;       // 1: a firmware file is chosen
    std::uint8_t busy = 0;           // 1 while a Download or Erase runs
    std::string portName;            // the Port item: "USB" or "COM1" ... "COM16"
    std::int32_t optionsChecked = 0; // the Options check box as last taken
    DeviceCensus census;             // the last device check
};

// The first letter of the port decides the link: 'U' is USB, anything else COM.
inline bool IsUsbMode(const std::string& portName) {
    return !portName.empty() && portName.front() == 'U';
}

}  // namespace orv::updater
