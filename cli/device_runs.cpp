/*
 * Runs one job per flash target and writes each result as it finishes. One target runs on the
 * calling thread with no summary; several run on jthreads that all join when the block closes,
 * before the summary is built with Combined.
 */
#include "cli/device_runs.h"

#include <thread>

namespace orv::cli {

ExitCode RunOnEach(const std::vector<FlashTarget>& targets, const DeviceJob& job, Output& out) {
    // Sized up front so each thread writes only its own slot and the vector never resizes while
    // threads run.
    std::vector<ResultEvent> results(targets.size());
    if (targets.size() == 1) {
        results[0] = job(targets[0]);
        out.Result(results[0]);
        return results[0].code;
    }
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < targets.size(); ++i)
            threads.emplace_back([&, i] {
                results[i] = job(targets[i]);
                out.Result(results[i]);
            });
    }
    ExitCode code = ExitCode::Success;
    nlohmann::json devices = nlohmann::json::object();
    int succeeded = 0;
    for (const ResultEvent& result : results) {
        code = Combined(code, result.code);
        // Keyed by device name, so two results with the same name keep only the later one's
        // outcome.
        devices[result.device] = OutcomeName(result.code);
        if (result.code == ExitCode::Success) ++succeeded;
    }
    out.Result({"", code,
                std::to_string(succeeded) + " of " + std::to_string(targets.size()) + " devices succeeded",
                {{"devices", devices}}});
    return code;
}

}  // namespace orv::cli
