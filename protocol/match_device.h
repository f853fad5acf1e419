// MatchDevice: may the loaded image be written to the device the watch last took?
#pragma once

#include <optional>

#include "protocol/active_identity.h"
#include "protocol/rom_image.h"
#include "protocol/rom_message.h"

namespace orv {

struct MatchResult {
    bool matched = false;
    // The box to show before the caller goes on, if any.
    std::optional<RomMessage> message;
};

// A header image matches when its USB vendor and product id equal the identity; a raw
// image (no header) is never matched and always may be written.
MatchResult MatchDevice(const RomImage& rom, const ActiveIdentity& identity);

}  // namespace orv
