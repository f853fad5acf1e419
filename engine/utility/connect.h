// Orvane Utility's Connect search: the first controller of the known ids, touch
// controllers before LED controllers, taken as the link; its kind and addresses.
#pragma once

#include <cstdint>

#include "engine/result.h"
#include "engine/utility/controller.h"
#include "link/hid_finder.h"
#include "protocol/active_identity.h"
#include "protocol/device_catalog.h"

namespace orv::engine {

struct FoundController {
    bool taken = false;
    std::uint8_t kind = utility::kTouchController;
    std::uint8_t frameAddress = 0;
    std::uint8_t replyAddress = 0;
    ActiveIdentity identity;        // the vendor and product id searched for
    bool permissionDenied = false;  // a search met a node it may not open
};

FoundController FindUtilityController(HidFinder& finder);

// An operation run after its button's Connect: when Connect found the controller but
// its parameter read failed, the link was closed and the operation could not reach
// the controller, so the read's verdict is the operation's (step "connect").
Result AfterConnect(const Result& connect, Result operation);

// The catalog's kind of a controller kind.
DeviceKind CatalogKind(std::uint8_t kind);

}  // namespace orv::engine
