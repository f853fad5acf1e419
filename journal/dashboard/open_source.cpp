/*
 * Opens the source the settings name: a PostgreSQL session or a read-only SQLite file. Each is
 * wrapped in a JournalDashboard with that database's fixed queries and the settings' shifts. A
 * failure to open is returned as is.
 */
#include "journal/dashboard/journal_dashboard.h"
#include "journal/dashboard/postgres_connection.h"
#include "journal/dashboard/sqlite_connection.h"

namespace orv::journal::dashboard {

Answer<std::unique_ptr<DashboardSource>> OpenDashboardSource(const DashboardSettings& settings) {
    if (const auto* postgres = std::get_if<PostgresSource>(&settings.source)) {
        auto session = PostgresConnection::Open(postgres->connection);
        if (auto* failure = std::get_if<Failure>(&session)) return *failure;
        return std::make_unique<JournalDashboard>(std::move(std::get<0>(session)), PostgresQueries(),
                                                  settings.shifts);
    }
    if (const auto* sqlite = std::get_if<SqliteSource>(&settings.source)) {
        auto file = SqliteConnection::Open(sqlite->path);
        if (auto* failure = std::get_if<Failure>(&file)) return *failure;
        return std::make_unique<JournalDashboard>(std::move(std::get<0>(file)), SqliteQueries(), settings.shifts);
    }
    // Reached with the monostate default, when the settings set neither source.
    return Failure{FailureKind::BadParameter, "the settings name no source (postgres or sqlite)"};
}

}  // namespace orv::journal::dashboard
