// What arming a job checks before any unit is touched, and the firmware files' part of
// it: each flash step's file is read and its SHA-256 compared with the pinned one. The
// operator's part (the login and the roles the steps need) is access::CheckJobForArming,
// above the engine with the role table.
#pragma once

#include "engine/station/job.h"

namespace orv::engine::station {

enum class ArmingProblem {
    None,
    NotLoggedIn,         // nobody is logged in
    RoleLacks,           // a step needs what the operator's role may not do
    FirmwareUnreadable,  // missing, not an ordinary file, unreadable, or no firmware file's size
    FirmwareDiffers,     // its SHA-256 is not the pinned one
};

struct JobArming {
    ArmingProblem problem = ArmingProblem::None;
    JobRefusal refusal;  // why, when problem is not None

    bool Armed() const { return problem == ArmingProblem::None; }
};

// The first flash step whose firmware file cannot be read or differs from its pin.
JobArming CheckFirmwareFiles(const Job& job);

}  // namespace orv::engine::station
