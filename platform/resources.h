// The program's own embedded resources, by type and id.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::platform {

class ModuleResources {
public:
    virtual ~ModuleResources() = default;
    // The resource's bytes; empty when there is no such resource.
    virtual std::span<const std::uint8_t> find(std::string_view type, int id) = 0;
};

}  // namespace orv::platform
