// Role-dependent visibility and enabling of the record and log controls.
#pragma once

#include <cstdint>

#include "ui/dialog/dialog_view.h"
#include "utility/shell/device_state.h"

namespace orv::utility {

void ApplyRoleRecordControls(ui::DialogView& view, OperatorRole role, std::uint8_t connected);

}  // namespace orv::utility
