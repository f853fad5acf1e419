/*
 * Turns a device choice that hit a problem into the run's closing result event, adding the
 * --device hint only when several devices fitted.
 */
#include "cli/device_choice.h"

namespace orv::cli {

std::optional<ResultEvent> RefusalOf(const engine::station::DeviceChoice& choice) {
    using engine::station::ChoiceProblem;
    if (choice.problem == ChoiceProblem::None) return std::nullopt;
    const std::string hint =
        choice.problem == ChoiceProblem::SeveralDevices ? "; choose one with --device NODE|INSTANCE" : "";
    return ResultEvent{"", CodeOf(choice.problem), choice.text + hint};
}

}  // namespace orv::cli
