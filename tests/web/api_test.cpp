// The dashboard's JSON API over a stand-in journal: which question each call asks,
// the answers' JSON, and every malformed parameter refused before a question is asked.
#include <gtest/gtest.h>

#include "tests/web/stand_in_source.h"
#include "web/dashboard_api.h"
#include "web/json_text.h"

namespace orv::web {
namespace {

namespace dash = journal::dashboard;
using test::At;
using test::StandInSource;

class DashboardApiTest : public ::testing::Test {
protected:
    ApiAnswer Ask(std::string_view name, QueryParams params = {}) { return api.Answer(name, params); }

    StandInSource source;
    // The clock is fixed at 15:30 UTC, so the summary's shift and day windows are known ahead.
    DashboardApi api{source, dash::Shifts{}, [] { return At("2026-12-16T15:30:00Z"); }};
};

// "to" is given as a bare date. The expected filters show that it becomes midnight UTC of that
// date.
const QueryParams kPeriod{{"from", "2026-12-16T00:00:00.000Z"}, {"to", "2026-12-17"}};

// Returns a copy of params with more added, leaving the shared kPeriod unchanged.
QueryParams With(QueryParams params, std::initializer_list<std::pair<const std::string, std::string>> more) {
    params.insert(more);
    return params;
}

// Covers values that are missing or unknown, times that are not UTC, a reversed period, a period
// of nearly three years, control bytes, a 300-character station, repeated or unknown parameters,
// and limits that fall outside 1 to 1000 or are not whole numbers (one of them overflows 64 bits).
// Where says is "", only the 400 status is checked, since find("") always succeeds.
TEST_F(DashboardApiTest, MalformedParametersAreRefusedBeforeAnyQuestion) {
    struct Case {
        const char* name;
        QueryParams params;
        const char* says;
    };
    const Case cases[] = {
        {"yield", kPeriod, "\"bucket\" is missing"},
        {"yield", With(kPeriod, {{"bucket", "week"}}), "hour, shift, day"},
        {"yield", With(kPeriod, {{"bucket", "day"}, {"group", "shift"}}), "line or station"},
        {"yield", {{"bucket", "day"}, {"from", "yesterday"}, {"to", "2026-12-17"}}, "UTC time"},
        {"yield", {{"bucket", "day"}, {"from", "2026-12-16T10:00+02:00"}, {"to", "2026-12-17"}}, "UTC time"},
        {"yield", {{"bucket", "day"}, {"to", "2026-12-17"}}, "\"from\" is missing"},
        {"yield", {{"bucket", "day"}, {"from", "2026-12-17"}, {"to", "2026-12-16"}}, ""},
        {"yield", {{"bucket", "day"}, {"from", "2024-01-01"}, {"to", "2026-12-16"}}, ""},
        {"yield", With(kPeriod, {{"bucket", "day"}, {"station", "line\x01<b>"}}), ""},
        {"yield", With(kPeriod, {{"bucket", "day"}, {"station", std::string(300, 's')}}), ""},
        {"yield", With(kPeriod, {{"bucket", "day"}, {"station", "a"}, {"station", "b"}}), "more than once"},
        {"yield", With(kPeriod, {{"bucket", "day"}, {"token", "x"}}), "unknown parameter \"token\""},
        {"failures", With(kPeriod, {{"limit", "0"}}), "from 1 to 1000"},
        {"failures", With(kPeriod, {{"limit", "1001"}}), "from 1 to 1000"},
        {"failures", With(kPeriod, {{"limit", "5x"}}), "whole number"},
        {"failures", With(kPeriod, {{"limit", ""}}), "whole number"},
        {"failures", With(kPeriod, {{"limit", "99999999999999999999"}}), "whole number"},
        {"entries", {{"after", "-1"}}, "\"after\""},
        {"entries", {{"after", "1e3"}}, "\"after\""},
        {"entries", {{"limit", "0"}}, "\"limit\""},
        {"unit", {}, "\"instance\" is missing"},
        {"stations", {{"x", "1"}}, "unknown parameter \"x\""},
        {"summary", {{"station", "\x1b[2J"}}, ""},
    };
    for (const Case& c : cases) {
        // The trace names the call together with its parameters as JSON.
        SCOPED_TRACE(std::string(c.name) + " " + JsonText(nlohmann::ordered_json(c.params)));
        const ApiAnswer answer = Ask(c.name, c.params);
        EXPECT_EQ(answer.status, 400);
        ASSERT_TRUE(answer.body.contains("error"));
        EXPECT_NE(answer.body["error"].get<std::string>().find(c.says), std::string::npos) << answer.body["error"];
    }
    // Checked once after all the cases, so not one of them may have reached the source. front() is
    // only evaluated when the check fails, that is, when asked is not empty.
    EXPECT_TRUE(source.asked.empty()) << source.asked.front();
}

// The question strings encode the call's settings: in the cases shown, the bucket hour, shift and
// day give 0, 1 and 2, and grouping by station gives 1. A filter reads station|from|to, with
// "(line)" when the station is absent or empty.
TEST_F(DashboardApiTest, EachCallAsksItsQuestion) {
    struct Case {
        const char* name;
        QueryParams params;
        const char* question;
        const char* filter;  // "" for a question without a filter
    };
    const Case cases[] = {
        {"yield", With(kPeriod, {{"bucket", "hour"}}), "yield 0 0", "(line)|2026-12-16T00:00:00.000Z|2026-12-17T00:00:00.000Z"},
        {"yield", With(kPeriod, {{"bucket", "shift"}, {"station", "line-2"}, {"group", "station"}}), "yield 1 1",
         "line-2|2026-12-16T00:00:00.000Z|2026-12-17T00:00:00.000Z"},
        {"yield", With(kPeriod, {{"bucket", "day"}, {"station", ""}}), "yield 2 0",
         "(line)|2026-12-16T00:00:00.000Z|2026-12-17T00:00:00.000Z"},
        {"failures", kPeriod, "failures 10", "(line)|2026-12-16T00:00:00.000Z|2026-12-17T00:00:00.000Z"},
        {"failures", With(kPeriod, {{"limit", "1000"}}), "failures 1000", "(line)|2026-12-16T00:00:00.000Z|2026-12-17T00:00:00.000Z"},
        {"firmware", {}, "firmware (line)", ""},
        {"firmware", {{"station", "line-1"}}, "firmware line-1", ""},
        {"unit", {{"instance", "USB\\VID_1AAD&PID_0001\\A1' OR 1=1 --"}}, "history USB\\VID_1AAD&PID_0001\\A1' OR 1=1 --", ""},
        {"entries", {}, "newest 0 100", ""},
        {"entries", {{"after", "9223372036854775807"}, {"limit", "7"}}, "newest 9223372036854775807 7", ""},
        {"stations", {}, "stations", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        // Cleared so that each case sees only its own question and filter.
        source.asked.clear();
        source.filters.clear();
        const ApiAnswer answer = Ask(c.name, c.params);
        EXPECT_EQ(answer.status, 200) << JsonText(answer.body);
        ASSERT_EQ(source.asked.size(), 1u);
        EXPECT_EQ(source.asked[0], c.question);
        // Calls with no filter, such as firmware, unit, entries and stations, skip the filter
        // check.
        if (*c.filter) {
            ASSERT_EQ(source.filters.size(), 1u);
            EXPECT_EQ(source.filters[0], c.filter);
        }
    }
}

TEST_F(DashboardApiTest, TheSummaryIsThisShiftAndTodayUpToNow) {
    // One bucket with 7 passed, 2 failed and 6 first passed. The yield is 6 / (7 + 2) = 0.666…,
    // which the shift card must show.
    source.buckets = {{"", At("2026-12-16T14:00"), 7, 2, 6}};
    const ApiAnswer answer = Ask("summary", {{"station", "line-1"}});
    ASSERT_EQ(answer.status, 200) << JsonText(answer.body);
    // Shifts at 06:00, 14:00, 22:00; the clock says 15:30.
    EXPECT_EQ(source.asked, (std::vector<std::string>{"yield 1 0", "yield 2 0"}));
    // The shift window starts at 14:00 and the day window at midnight. Both end one millisecond
    // after the clock, so the window reaches past the clock's own millisecond.
    EXPECT_EQ(source.filters, (std::vector<std::string>{"line-1|2026-12-16T14:00:00.000Z|2026-12-16T15:30:00.001Z",
                                                        "line-1|2026-12-16T00:00:00.000Z|2026-12-16T15:30:00.001Z"}));
    EXPECT_EQ(JsonText(answer.body["shift"]),
              "{\"station\":\"\",\"start\":\"2026-12-16T14:00:00.000Z\",\"passed\":7,\"failed\":2,\"first_passed\":6,"
              "\"first_pass_yield\":0.6666666666666666}");
    // With no buckets, the day card shows zeros and a null yield rather than a number.
    source.buckets.clear();
    EXPECT_EQ(JsonText(Ask("summary").body["day"]),
              "{\"station\":\"\",\"start\":\"2026-12-16T00:00:00.000Z\",\"passed\":0,\"failed\":0,\"first_passed\":0,"
              "\"first_pass_yield\":null}");
}

TEST_F(DashboardApiTest, AnswersAreTypedJsonThatSurvivesAnyText) {
    // The failure rows give operation, step, message and count. A missing step becomes null, and
    // the CRLF and script tag stay in the message as escaped JSON text.
    source.failures = {{"flash", 2, "no reply\r\n<script>alert(1)</script>", 5}, {"connect", std::nullopt, "", 1}};
    EXPECT_EQ(JsonText(Ask("failures", kPeriod).body),
              "{\"failures\":[{\"operation\":\"flash\",\"step\":2,\"message\":\"no reply\\r\\n<script>alert(1)</script>\","
              "\"count\":5},{\"operation\":\"connect\",\"step\":null,\"message\":\"\",\"count\":1}]}");

    dash::DashboardEntry entry{41, {}};
    entry.entry.id = "e41";
    entry.entry.timeUtc = "2026-12-16T15:00:00.000Z";
    entry.entry.station = "line-1";
    entry.entry.operation = "flash";
    // An invalid byte in an entry's message or firmware name comes out as U+FFFD in the answer.
    entry.entry.message = "bad \xff byte";
    entry.entry.firmware = journal::FirmwareFacts{"fw\xfe.rom", 10, std::string(64, 'b'), "board=7"};
    // The history gives the instance, its entries and the firmware it carries, which the answer
    // reports as flashed_at and sha256.
    source.history = {"A1", {entry}, dash::UnitFirmware{"A1", "line-1", At("2026-12-16T15:00"), *entry.entry.firmware}};
    const std::string unit = JsonText(Ask("unit", {{"instance", "A1"}}).body);
    const auto parsed = nlohmann::json::parse(unit);
    EXPECT_EQ(parsed["instance"], "A1");
    ASSERT_EQ(parsed["entries"].size(), 1u);
    EXPECT_EQ(parsed["entries"][0]["seq"], 41);
    EXPECT_EQ(parsed["entries"][0]["id"], "e41");
    EXPECT_EQ(parsed["entries"][0]["message"], "bad \xef\xbf\xbd byte");
    EXPECT_EQ(parsed["entries"][0]["firmware_name"], "fw\xef\xbf\xbd.rom");
    EXPECT_EQ(parsed["firmware"]["flashed_at"], "2026-12-16T15:00:00.000Z");
    EXPECT_EQ(parsed["firmware"]["sha256"], std::string(64, 'b'));

    source.entries = {{40, {}}, entry};
    const auto entries = Ask("entries", {{"after", "40"}}).body;
    EXPECT_EQ(entries["next"], 41);
    EXPECT_EQ(entries["entries"][0]["seq"], 41);
}

TEST_F(DashboardApiTest, AJournalThatCannotAnswerSaysWhy) {
    struct Case {
        dash::FailureKind kind;
        int status;
        const char* says;
    };
    // A bad parameter gives 400, with the journal's own text. Unreachable, refused and old schema
    // give 503, and a failed query gives 500. The other kinds prefix their text with the kind.
    const Case cases[] = {
        {dash::FailureKind::BadParameter, 400, "bad parameter"},
        {dash::FailureKind::Unreachable, 503, "unreachable: it broke"},
        {dash::FailureKind::Refused, 503, "refused: it broke"},
        {dash::FailureKind::OldSchema, 503, "old schema: it broke"},
        {dash::FailureKind::QueryFailed, 500, "query failed: it broke"},
    };
    for (const Case& c : cases) {
        source.failure = dash::Failure{c.kind, "it broke"};
        for (const char* name : {"stations", "summary", "firmware"}) {
            SCOPED_TRACE(std::string(name) + " " + c.says);
            const ApiAnswer answer = Ask(name);
            EXPECT_EQ(answer.status, c.status);
            // A bad parameter only has to carry the journal's message, not a kind's prefix.
            EXPECT_NE(answer.body["error"].get<std::string>().find(c.kind == dash::FailureKind::BadParameter ? "it broke" : c.says),
                      std::string::npos)
                << answer.body["error"];
        }
    }
    // A name that no call answers to gives 404.
    const ApiAnswer unknown = Ask("delete_everything");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_NE(unknown.body["error"].get<std::string>().find("no API call"), std::string::npos);
}

}  // namespace
}  // namespace orv::web
