#include "access/job_arming.h"

#include <optional>

namespace orv::access {

namespace {

using engine::station::ArmingProblem;
using engine::station::JobArming;
using engine::station::JobStep;

// What a step needs beyond the login every job needs; nothing for a step a logged-in
// operator of any role may run.
struct StepNeed {
    Operation operation;
    const char* words;  // what the role may not do, in a refusal's words
};

std::optional<StepNeed> NeedOf(const JobStep& step) {
    if (std::holds_alternative<engine::station::RecordStep>(step.what))
        return StepNeed{Operation::RecordWrite, "write the production record"};
    return std::nullopt;
}

}  // namespace

JobArming CheckJobForArming(const engine::station::Job& job, OperatorRole role) {
    if (role == kNoOperator) return {ArmingProblem::NotLoggedIn, {job.file, 0, "arming a job needs a login"}};
    for (const JobStep& step : job.steps) {
        const auto need = NeedOf(step);
        if (need && !May(role, need->operation))
            return {ArmingProblem::RoleLacks,
                    {job.file, step.line,
                     "the " + std::string(engine::station::StepName(step)) + " step needs a role that may " +
                         need->words + "; " + RoleName(role) + " may not"}};
    }
    return engine::station::CheckFirmwareFiles(job);
}

}  // namespace orv::access
