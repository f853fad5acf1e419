// The program files Orvane Utility carries inside itself, as its resources of type "EXE".
#pragma once

#include "platform/resources.h"

namespace orv::resources {

inline constexpr const char* kProgramResourceType = "EXE";
inline constexpr int kFlashwickResource = 198;
inline constexpr int kTouchprobeResource = 188;

class EmbeddedPrograms : public platform::ModuleResources {
public:
    std::span<const std::uint8_t> find(std::string_view type, int id) override;
};

}  // namespace orv::resources
