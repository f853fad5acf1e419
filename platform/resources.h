// The program's own embedded resources, by type and id.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::platform {

// The program files Orvane Utility carries as its resources of type "EXE".
inline constexpr const char* kProgramResourceType = "EXE";
inline constexpr int kFlashwickResource = 198;
inline constexpr int kTouchprobeResource = 188;

class ModuleResources {
public:
    virtual ~ModuleResources() = default;
    // The resource's bytes; empty when there is no such resource.
    virtual std::span<const std::uint8_t> find(std::string_view type, int id) = 0;
};

}  // namespace orv::platform
