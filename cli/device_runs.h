// Several devices at once: each on its own thread with its own link; one device's
// failure never stops another. Each result is written as it comes, then a summary.
#pragma once

#include <functional>
#include <vector>

#include "cli/flash_job.h"

namespace orv::cli {

using DeviceJob = std::function<ResultEvent(const FlashTarget&)>;

// The run's exit code: see Combined. One target runs on the calling thread.
ExitCode RunOnEach(const std::vector<FlashTarget>& targets, const DeviceJob& job, Output& out);

}  // namespace orv::cli
