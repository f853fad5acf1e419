// Arming a station job: the operator's part (a login, and for each step the role it
// needs) and then the firmware files' part (engine::station::CheckFirmwareFiles). Both
// front ends of the station arm a job through this one check before any unit is touched.
#pragma once

#include "access/roles.h"
#include "engine/station/job_check.h"

namespace orv::access {

engine::station::JobArming CheckJobForArming(const engine::station::Job& job, OperatorRole role);

}  // namespace orv::access
