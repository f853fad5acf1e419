#include "journal/dashboard/dashboard_source.h"

namespace orv::journal::dashboard {

Answer<std::unique_ptr<DashboardSource>> OpenDashboardSource(const DashboardSettings& settings) {
    if (std::holds_alternative<std::monostate>(settings.source))
        return Failure{FailureKind::BadParameter, "the settings name no source (postgres or sqlite)"};
    return Failure{FailureKind::Unreachable, "this source is not available yet"};
}

}  // namespace orv::journal::dashboard
