// The dashboard's answers over one database session: checks each question's
// parameters, runs its fixed SQL (dashboard_queries.h) with them bound, and makes the
// typed answer of the rows. The same for PostgreSQL and SQLite.
#pragma once

#include <memory>
#include <mutex>

#include "journal/dashboard/dashboard_queries.h"
#include "journal/dashboard/dashboard_source.h"
#include "journal/dashboard/query_connection.h"

namespace orv::journal::dashboard {

class JournalDashboard : public DashboardSource {
public:
    JournalDashboard(std::unique_ptr<QueryConnection> connection, const Queries& queries, Shifts shifts);

    Answer<std::vector<YieldBucket>> Yield(const Filter& filter, Bucket bucket, Grouping grouping) override;
    Answer<std::vector<FailureCount>> TopFailures(const Filter& filter, int limit) override;
    Answer<std::vector<FirmwareInField>> FirmwareInTheField(const std::optional<std::string>& station) override;
    Answer<std::vector<UnitFirmware>> UnitsFirmware(const Filter& filter, int limit) override;
    Answer<UnitHistory> History(const std::string& instance) override;
    Answer<NewestEntries> Newest(std::int64_t after, int limit) override;
    Answer<std::vector<std::string>> Stations() override;

private:
    Answer<std::vector<Row>> Run(const std::string& sql, const std::vector<Param>& params);

    std::mutex guard;  // one question at a time on the session
    std::unique_ptr<QueryConnection> connection;
    const Queries& queries;
    Shifts shifts;
};

// The bucket after the one starting at start.
TimePoint NextBucketStart(TimePoint start, Bucket bucket, const Shifts& shifts);

}  // namespace orv::journal::dashboard
