// The dashboard's answers from PostgreSQL, each beside its bare SQL (the same SELECT
// with the same parameters through plain libpq on a connection of its own), over a
// made-up line of 50 stations (tests/support/journal_generator.h) of 100,000 and of
// 1,000,000 entries: the same stations at the same pace, the longer journal holding
// more days, each in a database of one server. The questions are the page's: the
// last day and shift, the firmware in the field, one unit's history, the live list's
// newest. Every round asks each question of both journals through the source and
// bare, in a turning order; medians. On standard error, each figure and the fills' times.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/support/table_row.h"
#include "journal/dashboard/dashboard_queries.h"
#include "journal/dashboard/dashboard_source.h"
#include "journal/dashboard/journal_dashboard.h"
#include "journal/pg_handles.h"
#include "tests/support/journal_generator.h"
#include "tests/support/postgres_server.h"

namespace {

namespace dash = orv::journal::dashboard;
using Clock = std::chrono::steady_clock;
using Params = std::vector<std::optional<std::string>>;

constexpr int kRounds = 15;
constexpr int kStations = 50;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One question: the source's call and its bare SQL with the same parameters.
struct Question {
    std::string name;
    std::function<bool(dash::DashboardSource&)> answer;
    std::string sql;
    Params params;
};

std::string JsonTimes(const std::vector<dash::TimePoint>& times) {
    std::string json = "[";
    for (const auto& time : times) json += (json.size() > 1 ? ",\"" : "\"") + dash::FormatUtc(time) + "\"";
    return json + "]";
}

// The bucket bounds the source sends for [from, to).
std::string Bounds(dash::TimePoint from, dash::TimePoint to, dash::Bucket bucket) {
    const dash::Shifts shifts;
    std::vector<dash::TimePoint> bounds{from};
    for (auto next = dash::NextBucketStart(dash::BucketStart(from, bucket, shifts), bucket, shifts); next < to;
         next = dash::NextBucketStart(next, bucket, shifts))
        bounds.push_back(next);
    bounds.push_back(to);
    return JsonTimes(bounds);
}

template <class T>
bool Answered(const dash::Answer<T>& answer) {
    if (const auto* failure = std::get_if<dash::Failure>(&answer)) {
        std::fprintf(stderr, "failed: %s\n", failure->message.c_str());
        return false;
    }
    return true;
}

std::vector<Question> Questions(dash::TimePoint end, std::int64_t lastSeq) {
    using namespace std::chrono;
    const auto& q = dash::PostgresQueries();
    const dash::TimePoint dayFrom = end - hours{24};
    const dash::TimePoint shiftFrom = dash::BucketStart(end - minutes{1}, dash::Bucket::Shift, {});
    const auto day = std::get<dash::Filter>(dash::MakeFilter(std::nullopt, dayFrom, end));
    const auto dayAtOne = std::get<dash::Filter>(dash::MakeFilter("station-7", dayFrom, end));
    const auto shiftAtOne = std::get<dash::Filter>(dash::MakeFilter("station-7", shiftFrom, end));
    const std::string from = dash::FormatUtc(dayFrom), to = dash::FormatUtc(end);
    const std::string unit = "USB\\VID_1AAD&PID_0001\\station-7-unit-10";
    const std::optional<std::string> none;
    return {
        {"yield per hour, the line, last day",
         [=](auto& s) { return Answered(s.Yield(day, dash::Bucket::Hour, dash::Grouping::Line)); }, q.yield,
         {none, Bounds(dayFrom, end, dash::Bucket::Hour), "0", from, to}},
        {"yield per shift and station, last day",
         [=](auto& s) { return Answered(s.Yield(day, dash::Bucket::Shift, dash::Grouping::PerStation)); }, q.yield,
         {none, Bounds(dayFrom, end, dash::Bucket::Shift), "1", from, to}},
        {"yield of one station this shift",
         [=](auto& s) { return Answered(s.Yield(shiftAtOne, dash::Bucket::Shift, dash::Grouping::Line)); },
         q.yield, {"station-7", Bounds(shiftFrom, end, dash::Bucket::Shift), "0", dash::FormatUtc(shiftFrom), to}},
        {"top 10 failures, last day", [=](auto& s) { return Answered(s.TopFailures(day, 10)); }, q.failures,
         {none, from, to, "10"}},
        {"top 10 failures of one station, last day", [=](auto& s) { return Answered(s.TopFailures(dayAtOne, 10)); },
         q.failures, {"station-7", from, to, "10"}},
        {"firmware in the field", [](auto& s) { return Answered(s.FirmwareInTheField(std::nullopt)); },
         q.firmwareInField, {none}},
        {"units' firmware, last day, 100", [=](auto& s) { return Answered(s.UnitsFirmware(day, 100)); },
         q.unitsFirmware, {none, from, to, "100"}},
        {"one unit's history", [=](auto& s) { return Answered(s.History(unit)); }, q.history,
         {unit, std::to_string(dash::kMaxHistoryEntries + 1)}},
        {"newest 100 after a seq", [=](auto& s) { return Answered(s.Newest(lastSeq - 50, 100)); }, q.newest,
         {std::to_string(lastSeq - 50), "100"}},
        {"stations", [](auto& s) { return Answered(s.Stations()); }, q.stations, {}},
    };
}

bool Bare(PGconn* connection, const Question& question) {
    std::vector<const char*> values;
    for (const auto& p : question.params) values.push_back(p ? p->c_str() : nullptr);
    orv::journal::PgResult result(PQexecParams(connection, question.sql.c_str(), static_cast<int>(values.size()),
                                               nullptr, values.data(), nullptr, nullptr, 0));
    return PQresultStatus(result.get()) == PGRES_TUPLES_OK;
}

// One journal's database: its source, a bare connection and its questions.
struct Journal {
    std::string name;
    std::unique_ptr<dash::DashboardSource> source;
    orv::journal::PgConnection bare;
    std::vector<Question> questions;
    std::map<std::string, std::vector<double>> sourceMs, bareMs;
};

bool Open(const orv::test::PostgresServer& server, std::int64_t entries, Journal& journal) {
    const std::string database = "journal_" + std::to_string(entries);
    orv::journal::PgConnection admin(PQconnectdb(server.Connection().c_str()));
    orv::journal::PgResult(PQexec(admin.get(), ("CREATE DATABASE " + database).c_str()));
    const std::string connection = server.Connection() + " dbname=" + database;
    orv::test::JournalShape shape;
    shape.stations = kStations;
    shape.entries = entries;
    std::string problem;
    const auto filling = Clock::now();
    if (!orv::test::FillPostgresJournal(connection, shape, problem)) {
        std::fprintf(stderr, "fill: %s\n", problem.c_str());
        return false;
    }
    std::fprintf(stderr, "%lld entries filled in %.1f s\n", static_cast<long long>(entries),
                 std::chrono::duration<double>(Clock::now() - filling).count());
    journal.name = entries == 1000000 ? "1M" : std::to_string(entries / 1000) + "k";
    journal.bare.reset(PQconnectdb(connection.c_str()));
    orv::journal::PgResult last(PQexec(journal.bare.get(), "SELECT max(seq), to_char(max(time_utc) AT TIME ZONE "
                                                           "'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS') FROM orvane_journal"));
    if (PQresultStatus(last.get()) != PGRES_TUPLES_OK) return false;
    const std::int64_t lastSeq = std::stoll(PQgetvalue(last.get(), 0, 0));
    const dash::TimePoint end = *dash::ParseUtc(PQgetvalue(last.get(), 0, 1)) + std::chrono::seconds(1);
    dash::DashboardSettings settings;
    settings.source = dash::PostgresSource{connection};
    auto opened = dash::OpenDashboardSource(settings);
    if (!std::holds_alternative<std::unique_ptr<dash::DashboardSource>>(opened)) return false;
    journal.source = std::move(std::get<0>(opened));
    journal.questions = Questions(end, lastSeq);
    return true;
}

// Times one run into the list; false when it gave no answer.
bool Time(const std::function<bool()>& run, std::vector<double>& into) {
    const auto start = Clock::now();
    if (!run()) return false;
    into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return true;
}

}  // namespace

int main() {
    orv::test::PostgresServer server;
    if (!server.Unavailable().empty()) {
        std::fprintf(stderr, "no server: %s\n", server.Unavailable().c_str());
        return 1;
    }
    Journal small, large;
    if (!Open(server, 100000, small) || !Open(server, 1000000, large)) return 1;
    // Each round runs every question on both journals, source and bare, in an order
    // that turns from round to round: a load that comes and goes on the machine meets
    // them all alike. The first round warms the caches and is not counted.
    const std::size_t count = small.questions.size();
    for (int round = 0; round <= kRounds; ++round) {
        for (std::size_t q = 0; q < count; ++q) {
            std::vector<std::function<bool()>> runs;
            for (Journal* journal : {&small, &large}) {
                const Question& question = journal->questions[q];
                auto& sourceMs = journal->sourceMs[question.name];
                auto& bareMs = journal->bareMs[question.name];
                runs.push_back([&, journal] { return Time([&] { return question.answer(*journal->source); }, sourceMs); });
                runs.push_back([&, journal] { return Time([&] { return Bare(journal->bare.get(), question); }, bareMs); });
            }
            std::rotate(runs.begin(), runs.begin() + (round % runs.size()), runs.end());
            for (const auto& run : runs)
                if (!run()) {
                    std::fprintf(stderr, "%s: no answer\n", small.questions[q].name.c_str());
                    return 1;
                }
        }
        if (round == 0)
            for (Journal* journal : {&small, &large}) {
                journal->sourceMs.clear();
                journal->bareMs.clear();
            }
    }
    for (const Question& question : small.questions) {
        const std::string& name = question.name;
        for (Journal* journal : {&small, &large})
            std::fprintf(stderr, "%s entries, %s: source %.3f ms, bare %.3f ms\n", journal->name.c_str(), name.c_str(),
                         Median(journal->sourceMs[name]), Median(journal->bareMs[name]));
        orv::bench::PrintRow("dashboard " + name + " (1M entries), source vs bare SQL", Median(large.sourceMs[name]),
                             Median(large.bareMs[name]), "ms", "<= 1.5x");
    }
    for (const Question& question : small.questions)
        orv::bench::PrintRow("dashboard " + question.name + ", 1M vs 100k entries",
                             Median(large.sourceMs[question.name]), Median(small.sourceMs[question.name]), "ms",
                             "<= 2x");
    return 0;
}
