// The program files Orvane Utility carries inside itself, under the ids of platform/resources.h.
#pragma once

#include "platform/resources.h"

namespace orv::resources {

class EmbeddedPrograms : public platform::ModuleResources {
public:
    std::span<const std::uint8_t> find(std::string_view type, int id) override;
};

}  // namespace orv::resources
