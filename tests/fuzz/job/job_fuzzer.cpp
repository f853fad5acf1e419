// Feeds arbitrary bytes to the job file reader as the text of a job file. Besides
// sanitizer findings it aborts when a refusal gives no reason or a line the text does not
// have, or when a job it takes lacks a name or steps, or a params step does not apply to
// its own kind of block alone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/station/job.h"

namespace station = orv::engine::station;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const station::JobReading reading = station::ParseJob(text, "fuzz/job.orvjob");
    if (const auto* refusal = std::get_if<station::JobRefusal>(&reading)) {
        const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (refusal->problem.empty() || refusal->line < 0 || refusal->line > lines) std::abort();
        return 0;
    }
    const auto& job = std::get<station::Job>(reading);
    if (job.name.empty() || job.steps.empty()) std::abort();
    for (const station::JobStep& step : job.steps) {
        if (station::StepName(step).empty()) std::abort();
        const auto* params = std::get_if<station::ParamsStep>(&step.what);
        if (!params) continue;
        orv::engine::ParameterBlock touch = orv::utility::TouchParameterBlock{};
        orv::engine::ParameterBlock zone = orv::utility::ZoneBrightnessBlock{};
        if (station::ApplySettings(*params, touch) == station::ApplySettings(*params, zone)) std::abort();
    }
    return 0;
}
