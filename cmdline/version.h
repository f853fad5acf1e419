// The version every program prints for --version.
#pragma once

#include <string>
#include <string_view>

namespace orv::cmdline {

// "<program> <version of the build>", e.g. "flashwick 0.1.0".
std::string VersionText(std::string_view program);

}  // namespace orv::cmdline
