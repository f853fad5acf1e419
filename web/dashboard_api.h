// The dashboard's JSON API over a DashboardSource: each GET /api/NAME's parameters
// checked (an unknown, repeated or malformed one is refused with 400 and a message
// naming it), its typed answer as JSON. docs/dashboard.md lists the calls.
#pragma once

#include <functional>
#include <string_view>

#include "journal/dashboard/dashboard_source.h"
#include "web/api_answer.h"

namespace orv::web {

class DashboardApi {
public:
    using Clock = std::function<journal::dashboard::TimePoint()>;

    // clock stands in for the time of day (tests give their own).
    DashboardApi(journal::dashboard::DashboardSource& source, journal::dashboard::Shifts shifts, Clock clock);

    ApiAnswer Answer(std::string_view name, const QueryParams& params);

private:
    ApiAnswer Summary(const QueryParams& params);

    journal::dashboard::DashboardSource& source;
    journal::dashboard::Shifts shifts;
    Clock clock;
};

// The system clock, to the millisecond.
journal::dashboard::TimePoint SystemNow();

}  // namespace orv::web
