// A run's choice of devices as orvane reports it: the result that ends a run whose
// devices could not be chosen.
#pragma once

#include <optional>

#include "cli/output.h"
#include "engine/station/present_devices.h"

namespace orv::cli {

// Nothing when the choice chose; otherwise the run's result, with the hint of the
// option that names a device when several were found.
std::optional<ResultEvent> RefusalOf(const engine::station::DeviceChoice& choice);

}  // namespace orv::cli
