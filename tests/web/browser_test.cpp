// orvane dashboard in headless Chromium against a real PostgreSQL holding a generated
// journal of several stations: the figures the page renders against SQL run directly on
// the table, the access token's first load, a new entry in the live list without a
// reload, and hostile texts shown as text. The page is kept as a screenshot.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "journal/dashboard/dashboard_source.h"
#include "journal/postgres_push.h"
#include "tests/cli/orvane_process.h"
#include "tests/support/postgres_server.h"
#include "tests/support/journal_generator.h"
#include "tests/support/temp_folder.h"
#include "tests/web/chromium_page.h"

namespace orv::web {
namespace {

namespace dash = journal::dashboard;
using Rows = std::vector<std::vector<std::string>>;
using std::chrono::minutes;
using std::chrono::seconds;

// The token written into the dashboard's settings and given on the first load of the page.
constexpr const char* kToken = "dashboard-test-token-0123456789";

// Every row of a query, each value as text ("" for NULL); the parameters as texts.
Rows Query(const std::string& connection, const std::string& sql, const std::vector<std::string>& params = {}) {
    // A fresh connection for each call. A connection that fails shows up through the result's
    // status and PQerrorMessage.
    PGconn* db = PQconnectdb(connection.c_str());
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    // The parameter types are left to the server, which takes them from the casts in the SQL, such
    // as $1::timestamptz. Parameters and results are both sent as text.
    PGresult* result = PQexecParams(db, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                    nullptr, 0);
    Rows rows;
    // COMMAND_OK is also accepted, so that statements returning no rows, such as DROP TABLE, don't
    // fail.
    if (PQresultStatus(result) != PGRES_TUPLES_OK && PQresultStatus(result) != PGRES_COMMAND_OK)
        ADD_FAILURE() << sql << ": " << PQerrorMessage(db);
    for (int r = 0; r < PQntuples(result); ++r) {
        rows.emplace_back();
        // libpq gives "" for a NULL value, which is why NULL reads as "".
        for (int c = 0; c < PQnfields(result); ++c) rows.back().emplace_back(PQgetvalue(result, r, c));
    }
    PQclear(result);
    PQfinish(db);
    return rows;
}

// Units passed, failed and first passed in [from, to), per group (an SQL expression
// over the entry e): a unit is its instance identifier when plugged in, else the
// entry's; its attempts are its "station unit" entries and the entries outside a job.
std::map<std::string, std::array<long, 3>> UnitFigures(const std::string& connection, const std::string& group,
                                                        const std::string& from, const std::string& to) {
    // a keeps the attempts in the period, each with its group and its unit key. r numbers each
    // unit's attempts oldest first (first) and newest first (last), with ties broken by seq. A
    // unit counts as passed or failed by its last attempt, and as first passed when its first
    // attempt succeeded. So a unit that failed and then passed counts as passed, but not as first
    // passed.
    const Rows rows = Query(connection,
                            "WITH a AS (SELECT " + group +
                                " AS g, COALESCE(NULLIF(e.unit_instance, ''), e.instance) AS unit, "
                                "e.result = 'success' AS ok, e.time_utc, e.seq FROM orvane_journal e "
                                "WHERE e.time_utc >= $1::timestamptz AND e.time_utc < $2::timestamptz "
                                "AND (e.operation = 'station unit' OR e.job_name IS NULL)), "
                                "r AS (SELECT g, ok, "
                                "row_number() OVER (PARTITION BY g, unit ORDER BY time_utc, seq) AS first, "
                                "row_number() OVER (PARTITION BY g, unit ORDER BY time_utc DESC, seq DESC) AS last "
                                "FROM a) "
                                "SELECT g, count(*) FILTER (WHERE last = 1 AND ok), "
                                "count(*) FILTER (WHERE last = 1 AND NOT ok), count(*) FILTER (WHERE first = 1 AND ok) "
                                "FROM r GROUP BY g ORDER BY g",
                            {from, to});
    // Each group maps to {passed, failed, first passed}.
    std::map<std::string, std::array<long, 3>> figures;
    for (const auto& row : rows) figures[row[0]] = {std::stol(row[1]), std::stol(row[2]), std::stol(row[3])};
    return figures;
}

// The page's "62.5 %" against first passed / tested.
void ExpectYield(const std::string& shown, const std::array<long, 3>& figures) {
    // Every unit with an attempt ends either passed or failed, so the two together make the units
    // tested.
    const long tested = figures[0] + figures[1];
    if (tested == 0) {
        // The page shows a dash when no unit was tested.
        EXPECT_EQ(shown, "–");
        return;
    }
    // For example, 5 first passed out of 8 tested gives 62.5.
    const double expected = 100.0 * static_cast<double>(figures[2]) / static_cast<double>(tested);
    // stod reads the leading number and stops at " %". The tolerance allows for one decimal of
    // rounding, and 1e-9 absorbs float error at exact halves.
    EXPECT_NEAR(std::stod(shown), expected, 0.05 + 1e-9) << shown;
    EXPECT_TRUE(shown.ends_with(" %")) << shown;
}

// The UTC text used as query parameters here.
std::string Utc(dash::TimePoint time) { return dash::FormatUtc(time); }

// The cells of each body row of the page's tables, by table id.
constexpr const char* kReadTables =
    "(() => { const rows = (id) => [...document.querySelectorAll('#' + id + ' tbody tr')]"
    ".map((r) => [...r.cells].map((c) => c.textContent));"
    "return { stations: rows('stations'), yield: rows('yield'), failures: rows('failures'),"
    " firmware: rows('firmware'), newest: rows('newest'), unit: rows('unit-history') }; })()";

// One PostgreSQL server serves the whole suite, and a test is skipped when that server is
// unavailable.
class DashboardInBrowser : public ::testing::Test {
protected:
    static void SetUpTestSuite() { postgres = new orv::test::PostgresServer; }
    static void TearDownTestSuite() {
        delete postgres;
        postgres = nullptr;
    }
    void SetUp() override {
        if (!postgres->Unavailable().empty()) GTEST_SKIP() << postgres->Unavailable();
    }

    // orvane dashboard on a port of the system's choice, until Stop(); its address.
    std::string StartDashboard(const std::filesystem::path& settings) {
        // The promise is fulfilled from the output callback. The async task runs orvane until it
        // exits, so dashboard holds the run's result for StopDashboard.
        std::promise<std::string> address;
        auto told = address.get_future();
        dashboard = std::async(std::launch::async, [this, settings, address = std::move(address)]() mutable {
            bool given = false;
            // Listening on port 0 lets the system choose the port; the real address is read from
            // orvane's JSON output.
            return testing::RunOrvane(
                {"--json", "dashboard", "--listen", "127.0.0.1:0", "--settings", settings.string()}, "",
                folder.path.string(), [&](const std::string& line, int pid) {
                    // Parsing without exceptions: a line that is not a JSON object gives no text
                    // and is ignored.
                    const auto event = nlohmann::json::parse(line, nullptr, false);
                    const std::string text = event.is_object() ? event.value("text", "") : "";
                    const std::size_t at = text.find("http://");
                    if (given || at == std::string::npos) return;
                    dashboardPid = pid;
                    given = true;
                    address.set_value(text.substr(at, text.find(' ', at) - at));
                });
        });
        // Waits 60 seconds; the caller treats "" as no address told.
        if (told.wait_for(seconds(60)) != std::future_status::ready) return "";
        return told.get();
    }
    testing::OrvaneRun StopDashboard() {
        // SIGINT asks orvane to stop, and get() waits for the run to end.
        if (dashboardPid > 0) kill(dashboardPid, SIGINT);
        return dashboard.get();
    }

    static orv::test::PostgresServer* postgres;
    orv::test::TempFolder folder;
    std::future<testing::OrvaneRun> dashboard;
    int dashboardPid = -1;
};

orv::test::PostgresServer* DashboardInBrowser::postgres = nullptr;

TEST_F(DashboardInBrowser, ShowsTheTablesFiguresLiveEntriesAndHostileTextsAsText) {
    // Skipped when no headless Chromium can be started.
    test::ChromiumPage page(folder.path);
    if (!page.Unavailable().empty()) GTEST_SKIP() << page.Unavailable();
    const std::string db = postgres->Connection();
    // Each run starts from an empty table; CASCADE also drops any objects that depend on it.
    Query(db, "DROP TABLE IF EXISTS orvane_journal CASCADE");

    // Three stations' units over the last five hours, one every five minutes.
    const auto now = std::chrono::floor<seconds>(std::chrono::system_clock::now());
    // A fixed seed gives the same journal on every run.
    orv::test::JournalShape shape;
    shape.stations = 3;
    shape.entries = 600;
    shape.start = now - std::chrono::hours(5);
    shape.unitEvery = minutes(5);
    shape.seed = 7;
    std::string problem;
    ASSERT_TRUE(orv::test::FillPostgresJournal(db, shape, problem)) << problem;

    const std::filesystem::path settings = folder.path / "dashboard.conf";
    // The settings give the database connection and the access token.
    std::ofstream(settings) << "postgres = " << db << "\ntoken = " << kToken << "\n";
    const std::string address = StartDashboard(settings);
    ASSERT_FALSE(address.empty()) << "orvane dashboard told no address";

    // The first load brings the token; it becomes a cookie the page's scripts cannot read.
    ASSERT_TRUE(page.Open(address + "?token=" + kToken)) << page.Problem();
    // After the first load the URL has no query left, so the token is no longer in it. The cookie
    // is not visible to scripts.
    EXPECT_EQ(page.Evaluate("location.href"), address);
    EXPECT_EQ(page.Evaluate("document.cookie"), "");
    // The page counts its refreshes and live updates in data attributes. Both reaching 1 means the
    // tables are filled and the live list is running. On a time-out, the page's status text is
    // printed.
    ASSERT_TRUE(page.WaitFor("Number(document.body.dataset.refreshed || 0) >= 1 && "
                             "Number(document.body.dataset.live || 0) >= 1",
                             seconds(60)))
        << page.Problem() << " " << page.Evaluate("document.getElementById('status').textContent")->dump();
    const auto shown = page.Evaluate(kReadTables);
    ASSERT_TRUE(shown) << page.Problem();

    // Today by station, and the line's hours of the last 24 hours.
    const dash::TimePoint today = std::chrono::floor<std::chrono::days>(dash::TimePoint(now));
    const auto stations = UnitFigures(db, "e.station", Utc(today), Utc(today + std::chrono::days(1)));
    const Rows stationRows = (*shown)["stations"];
    // One row for each station that has attempts today.
    ASSERT_EQ(stationRows.size(), stations.size());
    for (const auto& row : stationRows) {
        SCOPED_TRACE(row[0]);
        ASSERT_TRUE(stations.contains(row[0]));
        const auto& figures = stations.at(row[0]);
        EXPECT_EQ(row[1], std::to_string(figures[0]));
        EXPECT_EQ(row[2], std::to_string(figures[1]));
        ExpectYield(row[3], figures);
    }
    // The hour key is formatted like the page's first column, such as "2026-12-16 14:00". The
    // window is the last 24 hours up to a minute past now.
    const auto hours = UnitFigures(db, "to_char(date_trunc('hour', e.time_utc AT TIME ZONE 'UTC'), 'YYYY-MM-DD HH24:MI')",
                                   Utc(now - std::chrono::days(1)), Utc(now + minutes(1)));
    std::size_t hoursShown = 0;
    for (const auto& row : (*shown)["yield"].get<Rows>()) {
        SCOPED_TRACE(row[0]);
        // An hour the database has no figures for must show zeros. hoursShown must reach every
        // hour the database has, so no hour can be missing from the page.
        const std::array<long, 3> figures = hours.contains(row[0]) ? hours.at(row[0]) : std::array<long, 3>{};
        hoursShown += hours.contains(row[0]);
        EXPECT_EQ(row[1], std::to_string(figures[0]));
        EXPECT_EQ(row[2], std::to_string(figures[1]));
        ExpectYield(row[3], figures);
    }
    EXPECT_EQ(hoursShown, hours.size());
    // The first dataset of the chart must add up to the passed count summed over all hours.
    const auto chartPassed = page.Evaluate("Chart.getChart(document.getElementById('yield-chart')).data.datasets[0].data");
    ASSERT_TRUE(chartPassed) << page.Problem();
    long charted = 0;
    for (const auto& value : *chartPassed) charted += value.get<long>();
    long passed = 0;
    for (const auto& [hour, figures] : hours) passed += figures[0];
    EXPECT_EQ(charted, passed);

    // This shift's and today's cards.
    const dash::TimePoint shiftStart = dash::BucketStart(dash::TimePoint(now), dash::Bucket::Shift, dash::Shifts{});
    for (const auto& [card, from] : {std::pair{"shift", shiftStart}, std::pair{"day", today}}) {
        SCOPED_TRACE(card);
        // Grouping by '' puts the whole line into one group under the key "".
        auto line = UnitFigures(db, "''", Utc(from), Utc(now + minutes(1)))[""];
        // Reads a card's figure by its element id, such as shift-passed.
        const auto text = [&](const char* figure) {
            return page.Evaluate("document.getElementById('" + std::string(card) + "-" + figure + "').textContent")
                ->get<std::string>();
        };
        EXPECT_EQ(text("passed"), std::to_string(line[0]));
        EXPECT_EQ(text("failed"), std::to_string(line[1]));
        ExpectYield(text("fpy"), line);
    }

    // The most frequent failures of the last 24 hours, and the firmware units carry.
    Rows failures = Query(db,
                          "SELECT operation, COALESCE(step_index::text, ''), message, count(*) AS n FROM orvane_journal "
                          "WHERE time_utc >= $1::timestamptz AND result <> 'success' AND operation <> 'station unit' "
                          "GROUP BY operation, step_index, message "
                          "ORDER BY n DESC, operation, step_index NULLS FIRST, message LIMIT 10",
                          {Utc(now - std::chrono::days(1))});
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ((*shown)["failures"].get<Rows>(), failures);
    // For each unit, its newest successful flash that has a hash; then, for each firmware, how
    // many units carry it.
    const Rows firmware = Query(
        db,
        "WITH f AS (SELECT firmware_name, firmware_sha256, COALESCE(firmware_header, '') AS header, "
        "row_number() OVER (PARTITION BY COALESCE(NULLIF(unit_instance, ''), instance) "
        "ORDER BY time_utc DESC, seq DESC) AS newest FROM orvane_journal "
        "WHERE operation = 'flash' AND result = 'success' AND firmware_sha256 IS NOT NULL) "
        "SELECT firmware_name, firmware_sha256, header, count(*)::text AS units FROM f WHERE newest = 1 "
        "GROUP BY firmware_name, firmware_sha256, header ORDER BY count(*) DESC, firmware_sha256, firmware_name, header");
    ASSERT_FALSE(firmware.empty());
    EXPECT_EQ((*shown)["firmware"].get<Rows>(), firmware);

    // The newest entries, newest first.
    const Rows newest = Query(db,
                              "SELECT to_char(time_utc AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), station, operation, "
                              "instance, result, message FROM orvane_journal ORDER BY seq DESC LIMIT 100");
    EXPECT_EQ((*shown)["newest"].get<Rows>(), newest);

    // One unit's history: the unit with the most entries.
    const Rows unit = Query(db,
                            "SELECT COALESCE(NULLIF(unit_instance, ''), instance) AS u FROM orvane_journal "
                            "WHERE instance <> '' GROUP BY u ORDER BY count(*) DESC, u LIMIT 1");
    ASSERT_EQ(unit.size(), 1u);
    // Takes entries where the unit key or the plain instance matches, in time order.
    const Rows history = Query(db,
                               "SELECT to_char(time_utc AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), station, operation, "
                               "COALESCE(step_index::text, ''), result, message FROM orvane_journal "
                               "WHERE COALESCE(NULLIF(unit_instance, ''), instance) = $1 OR instance = $1 "
                               "ORDER BY time_utc, seq",
                               {unit[0][0]});
    // dump() turns the value into a quoted JavaScript string literal, so the instance text is set
    // as it is.
    ASSERT_TRUE(page.Evaluate("document.getElementById('unit-instance').value = " + nlohmann::json(unit[0][0]).dump() +
                              "; document.getElementById('unit-form').requestSubmit(); true"));
    ASSERT_TRUE(page.WaitFor("document.querySelectorAll('#unit-history tbody tr').length > 0", seconds(30)))
        << page.Problem();
    Rows shownHistory = (*page.Evaluate(kReadTables))["unit"];
    for (auto& row : shownHistory) row.pop_back();  // the firmware column: name and short hash
    EXPECT_EQ(shownHistory, history);
    // The firmware it carries: its newest successful flash.
    const Rows carried = Query(db,
                               "SELECT 'Carries ' || firmware_name || ' (SHA-256 ' || firmware_sha256 || '), flashed ' || "
                               "to_char(time_utc AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') || ' on ' || station "
                               "FROM orvane_journal WHERE COALESCE(NULLIF(unit_instance, ''), instance) = $1 "
                               "AND operation = 'flash' AND result = 'success' ORDER BY time_utc DESC, seq DESC LIMIT 1",
                               {unit[0][0]});
    ASSERT_EQ(carried.size(), 1u) << unit[0][0] << " was never flashed";
    EXPECT_EQ(page.Evaluate("document.getElementById('unit-firmware').textContent"), carried[0][0]);

    // A station pushes a hostile entry: it shows in the live list, as text, without a reload.
    journal::Entry hostile;
    hostile.program = "orvane";
    hostile.version = "0.1.0";
    hostile.station = "line-<b>9</b>";
    hostile.instanceId = "USB\\VID_1AAD&PID_0001\\\"><img src=x onerror=\"document.body.dataset.pwned=1\">";
    hostile.operation = journal::operation::Download;
    hostile.firmware = journal::FirmwareFacts{"fw\xff<script>.rom", 10, std::string(64, 'f'), "name='x'"};
    hostile.result = journal::Result::Failed;
    hostile.message = "<script>document.body.dataset.pwned=1</script>\r\n'quoted' \"double\" \x01\x1b[2J";
    {
        journal::JournalStore store(folder.path / "station.sqlite");
        ASSERT_TRUE(store.Append(hostile)) << store.Problem();
        // Pushes the station's SQLite journal into PostgreSQL, where the page's live list must
        // pick the entry up.
        const journal::PushReport pushed = journal::PushJournal(store, db);
        ASSERT_TRUE(pushed.ok) << pushed.problem;
    }
    // The first row of the newest list must show the station's markup as literal text.
    ASSERT_TRUE(page.WaitFor("document.querySelector('#newest tbody tr').cells[1].textContent === " +
                                 nlohmann::json(hostile.station).dump(),
                             seconds(30)))
        << page.Problem();
    const auto live = (*page.Evaluate(kReadTables))["newest"][0];
    EXPECT_EQ(live[3], hostile.instanceId);
    EXPECT_EQ(live[5], hostile.message);
    // No injected handler ran and no img element exists, and the script count stays at 2, so no
    // injected script was added.
    EXPECT_EQ(page.Evaluate("document.body.dataset.pwned === undefined && document.querySelectorAll('img').length === 0 "
                            "&& document.scripts.length === 2"),
              true);
    // Its firmware name with a byte that is not UTF-8 shows as the journal keeps it.
    ASSERT_TRUE(page.Evaluate("document.getElementById('unit-instance').value = " +
                              nlohmann::json(hostile.instanceId).dump() +
                              "; document.getElementById('unit-form').requestSubmit(); true"));
    // The hostile entry failed, so it carries no firmware. Its history shows the 0xFF byte as the
    // literal text \xFF.
    ASSERT_TRUE(page.WaitFor("document.getElementById('unit-firmware').textContent.startsWith('No successful') && "
                             "document.querySelector('#unit-history tbody tr').cells[6].textContent.startsWith("
                             "'fw\\\\xFF<script>.rom')",
                             seconds(30)))
        << page.Problem() << (*page.Evaluate(kReadTables))["unit"].dump();

    // No script errors came up on the page.
    EXPECT_EQ(page.PageErrors(), std::vector<std::string>{});
    ASSERT_TRUE(page.Screenshot(ORV_WEB_SCREENSHOT)) << page.Problem();
    // A lower bound on the screenshot's size in bytes.
    EXPECT_GT(std::filesystem::file_size(ORV_WEB_SCREENSHOT), 10000u);

    // The run must end with exit code 0, and its last line must say the dashboard stopped.
    const testing::OrvaneRun run = StopDashboard();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_NE(run.lines.back().find("the dashboard stopped"), std::string::npos) << run.lines.back();
}

}  // namespace
}  // namespace orv::web
