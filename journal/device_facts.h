// The device an entry is about, from the present devices' instance identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "journal/operation_journal.h"
#include "platform/instances.h"
#include "protocol/device_catalog.h"

namespace orv::journal {

// The first present device with this vendor id (and product id, when given): its
// "vvvv:pppp" and instance identifier; only the kind and the ids when none is listed.
DeviceFacts FindDevice(platform::DeviceInstances& instances, DeviceKind kind, std::uint16_t vendor,
                       std::optional<std::uint16_t> product);

}  // namespace orv::journal
