// The dashboard's page in headless Chromium over a stand-in journal: every table and
// card built from the API's answers, hostile texts shown as text wherever they appear,
// a new entry in the live list without a reload, and a journal that stops answering
// said on the page.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/support/temp_folder.h"
#include "tests/web/chromium_page.h"
#include "tests/web/stand_in_source.h"
#include "web/dashboard_api.h"
#include "web/dashboard_server.h"

namespace orv::web {
namespace {

namespace dash = journal::dashboard;
using Rows = std::vector<std::vector<std::string>>;
using std::chrono::seconds;
using test::At;

// Markup whose img and script would each set data-pwned on the body if the page inserted it as
// HTML, plus both quote marks and a control byte. Everywhere it appears, it must come back as the
// same text.
constexpr const char* kHostile = "<img src=x onerror=\"document.body.dataset.pwned=1\"><script>"
                                 "document.body.dataset.pwned=1</script>'\"\x01";

// Returns each body row of every table as its cells' text, keyed by table id, along with the
// station choices and the four card texts.
constexpr const char* kReadTables =
    "(() => { const rows = (id) => [...document.querySelectorAll('#' + id + ' tbody tr')]"
    ".map((r) => [...r.cells].map((c) => c.textContent));"
    "return { stations: rows('stations'), yield: rows('yield'), failures: rows('failures'),"
    " firmware: rows('firmware'), newest: rows('newest'), unit: rows('unit-history'),"
    " options: [...document.getElementById('station').options].map((o) => o.textContent),"
    " cards: ['shift-passed', 'shift-failed', 'shift-fpy', 'day-fpy'].map((id) => "
    "document.getElementById(id).textContent) }; })()";

// A failed flash entry whose id, instance and final seconds digit come from seq. seq % 10 keeps
// that one digit, so seq 2 gives seconds 02 and instance A2.
dash::DashboardEntry EntryOf(std::int64_t seq, const std::string& station, const std::string& message) {
    dash::DashboardEntry e{seq, {}};
    e.entry.id = "e" + std::to_string(seq);
    e.entry.timeUtc = "2026-12-16T15:00:0" + std::to_string(seq % 10) + ".000Z";
    e.entry.station = station;
    e.entry.instanceId = "A" + std::to_string(seq);
    e.entry.operation = "flash";
    e.entry.result = journal::Result::Failed;
    e.entry.message = message;
    return e;
}

TEST(DashboardPage, BuildsItsTablesFromTheApiAndShowsHostileTextsAsText) {
    orv::test::TempFolder folder;
    test::ChromiumPage page(folder.path);
    // Skipped rather than failed on a machine without Chromium.
    if (!page.Unavailable().empty()) GTEST_SKIP() << page.Unavailable();

    test::StandInSource source;
    // The hostile text goes into station names, bucket labels, failure messages and firmware, each
    // shown in a different table.
    source.stations = {"line-1", kHostile};
    source.buckets = {{kHostile, At("2026-12-16T14:00"), 7, 1, 6}};
    source.failures = {{kHostile, 3, std::string("no reply\r\n") + kHostile, 4}};
    source.firmware = {{"fw\xff.rom", std::string(64, 'c'), kHostile, 2}};
    source.entries = {EntryOf(1, "line-1", "first"), EntryOf(2, kHostile, kHostile)};
    std::mutex asking;  // the server answers on several threads; the stand-in takes one
    // A fixed clock keeps the shift and day windows the same on every run.
    DashboardApi api(source, dash::Shifts{}, [] { return At("2026-12-16T15:30"); });
    std::string problem;
    // Port 0 lets the system choose a free port, which is read back with Port().
    DashboardServer server({*ParseListenAddress("127.0.0.1:0", problem), ""},
                           [&](std::string_view name, const QueryParams& params) {
                               std::lock_guard lock(asking);
                               return api.Answer(name, params);
                           });
    ASSERT_EQ(server.Start(), std::nullopt);

    ASSERT_TRUE(page.Open("http://127.0.0.1:" + std::to_string(server.Port()) + "/")) << page.Problem();
    // Relies on the page counting its finished refreshes and live-list updates in these data
    // attributes.
    ASSERT_TRUE(page.WaitFor("Number(document.body.dataset.refreshed || 0) >= 1 && "
                             "Number(document.body.dataset.live || 0) >= 1",
                             seconds(60)))
        << page.Problem();
    const auto shown = page.Evaluate(kReadTables);
    ASSERT_TRUE(shown) << page.Problem();
    EXPECT_EQ((*shown)["options"], (std::vector<std::string>{"Whole line", "line-1", kHostile}));
    // 75.0 % matches 6 of 8, that is, the bucket's last count over the sum 7 + 1 of the two counts
    // before it.
    EXPECT_EQ((*shown)["cards"], (std::vector<std::string>{"7", "1", "75.0 %", "75.0 %"}));
    EXPECT_EQ((*shown)["stations"].get<Rows>(), (Rows{{kHostile, "7", "1", "75.0 %"}}));
    EXPECT_EQ((*shown)["yield"].get<Rows>(), (Rows{{"2026-12-16 14:00", "7", "1", "75.0 %"}}));
    EXPECT_EQ((*shown)["failures"].get<Rows>(), (Rows{{kHostile, "3", std::string("no reply\r\n") + kHostile, "4"}}));
    // A byte that is not UTF-8 arrives as U+FFFD; the answer is whole.
    EXPECT_EQ((*shown)["firmware"].get<Rows>(), (Rows{{"fw\xef\xbf\xbd.rom", std::string(64, 'c'), kHostile, "2"}}));
    // Newest first: seq 2 sits above seq 1.
    EXPECT_EQ((*shown)["newest"].get<Rows>(),
              (Rows{{"2026-12-16 15:00:02", kHostile, "flash", "A2", "failed", kHostile},
                    {"2026-12-16 15:00:01", "line-1", "flash", "A1", "failed", "first"}}));

    // A new entry arrives without a reload, on top.
    {
        std::lock_guard lock(asking);
        // Taken under the lock, because server threads read entries at the same time.
        source.entries.push_back(EntryOf(3, "line-2", "third"));
    }
    ASSERT_TRUE(page.WaitFor("document.querySelector('#newest tbody tr').cells[5].textContent === 'third'", seconds(30)))
        << page.Problem();
    EXPECT_EQ(page.Evaluate("document.querySelectorAll('#newest tbody tr').length"), 3);

    // A unit's history, its texts as text too.
    source.history = {kHostile, {EntryOf(2, kHostile, kHostile)}, std::nullopt};
    // requestSubmit runs the form's submit handling, and the trailing true gives the expression a
    // plain value to assert on.
    ASSERT_TRUE(page.Evaluate("document.getElementById('unit-instance').value = 'A2';"
                              "document.getElementById('unit-form').requestSubmit(); true"));
    ASSERT_TRUE(page.WaitFor("document.querySelectorAll('#unit-history tbody tr').length === 1", seconds(30)))
        << page.Problem();
    // The history row has seven cells, with the instance and last columns empty.
    EXPECT_EQ((*page.Evaluate(kReadTables))["unit"].get<Rows>(),
              (Rows{{"2026-12-16 15:00:02", kHostile, "flash", "", "failed", kHostile, ""}}));
    // No flag, no img and only two script elements show that neither payload was inserted as
    // markup.
    EXPECT_EQ(page.Evaluate("document.body.dataset.pwned === undefined && document.querySelectorAll('img').length === 0 "
                            "&& document.scripts.length === 2"),
              true);
    // No exception, error log entry or console error was recorded during the whole run.
    EXPECT_EQ(page.PageErrors(), std::vector<std::string>{});

    // The journal stops answering: the page says so and keeps what it showed.
    {
        std::lock_guard lock(asking);
        source.failure = dash::Failure{dash::FailureKind::Unreachable, "the server is down"};
    }
    // Setting value from script fires no event, so change is dispatched by hand to send a new
    // request, which now fails.
    ASSERT_TRUE(page.Evaluate("document.getElementById('bucket').value = 'day';"
                              "document.getElementById('bucket').dispatchEvent(new Event('change')); true"));
    ASSERT_TRUE(page.WaitFor("document.getElementById('status').textContent.includes('unreachable: the server is down')",
                             seconds(30)))
        << page.Problem();
    // The three rows shown earlier stay after the failure.
    EXPECT_EQ(page.Evaluate("document.querySelectorAll('#newest tbody tr').length"), 3);
}

}  // namespace
}  // namespace orv::web
