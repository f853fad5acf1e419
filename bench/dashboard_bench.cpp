// The dashboard's answers from PostgreSQL, each beside its bare SQL (the same SELECT
// with the same parameters through plain libpq on a connection of its own), over a
// made-up line of 50 stations (tests/support/journal_generator.h) of 100,000 and of
// 1,000,000 entries: the same stations at the same pace, the longer journal holding
// more days. The questions are the page's: the last day and shift, the firmware in
// the field, one unit's history, the live list's newest. Rounds alternate the source
// and the bare query; medians. On standard error, each figure and the fill's time.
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

struct Figures {
    double source = 0;
    double bare = 0;
};

// Milliseconds of each question over a journal of entries.
std::map<std::string, Figures> Measure(std::int64_t entries, std::vector<std::string>& order) {
    orv::test::PostgresServer server;
    if (!server.Unavailable().empty()) {
        std::fprintf(stderr, "no server: %s\n", server.Unavailable().c_str());
        return {};
    }
    orv::test::JournalShape shape;
    shape.stations = kStations;
    shape.entries = entries;
    std::string problem;
    const auto filling = Clock::now();
    if (!orv::test::FillPostgresJournal(server.Connection(), shape, problem)) {
        std::fprintf(stderr, "fill: %s\n", problem.c_str());
        return {};
    }
    std::fprintf(stderr, "%lld entries filled in %.1f s\n", static_cast<long long>(entries),
                 std::chrono::duration<double>(Clock::now() - filling).count());
    orv::journal::PgConnection bare(PQconnectdb(server.Connection().c_str()));
    orv::journal::PgResult last(PQexec(bare.get(), "SELECT max(seq), to_char(max(time_utc) AT TIME ZONE 'UTC', "
                                                   "'YYYY-MM-DD\"T\"HH24:MI:SS') FROM orvane_journal"));
    const std::int64_t lastSeq = std::stoll(PQgetvalue(last.get(), 0, 0));
    const dash::TimePoint end = *dash::ParseUtc(PQgetvalue(last.get(), 0, 1)) + std::chrono::seconds(1);
    dash::DashboardSettings settings;
    settings.source = dash::PostgresSource{server.Connection()};
    auto opened = dash::OpenDashboardSource(settings);
    if (!std::holds_alternative<std::unique_ptr<dash::DashboardSource>>(opened)) return {};
    dash::DashboardSource& source = *std::get<0>(opened);

    std::map<std::string, Figures> figures;
    for (const Question& question : Questions(end, lastSeq)) {
        std::vector<double> sourceMs, bareMs;
        const auto time = [](const std::function<bool()>& run, std::vector<double>& into) {
            const auto start = Clock::now();
            if (!run()) return false;
            into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            return true;
        };
        bool ok = time([&] { return question.answer(source); }, sourceMs) && time([&] { return Bare(bare.get(), question); }, bareMs);
        sourceMs.clear();
        bareMs.clear();  // the first round warms the caches
        for (int round = 0; ok && round < kRounds; ++round) {
            const auto runSource = [&] { return time([&] { return question.answer(source); }, sourceMs); };
            const auto runBare = [&] { return time([&] { return Bare(bare.get(), question); }, bareMs); };
            ok = round % 2 ? runSource() && runBare() : runBare() && runSource();
        }
        if (!ok) {
            std::fprintf(stderr, "%s: no answer\n", question.name.c_str());
            continue;
        }
        figures[question.name] = {Median(sourceMs), Median(bareMs)};
        if (entries == 100000) order.push_back(question.name);
        std::fprintf(stderr, "%lld entries, %s: source %.3f ms, bare %.3f ms\n", static_cast<long long>(entries),
                     question.name.c_str(), figures[question.name].source, figures[question.name].bare);
    }
    return figures;
}

}  // namespace

int main() {
    std::vector<std::string> order;
    const auto small = Measure(100000, order);
    const auto large = Measure(1000000, order);
    for (const std::string& name : order) {
        if (!large.contains(name)) continue;
        orv::bench::PrintRow("dashboard " + name + " (1M entries), source vs bare SQL", large.at(name).source,
                             large.at(name).bare, "ms", "<= 1.5x");
    }
    for (const std::string& name : order) {
        if (!large.contains(name) || !small.contains(name)) continue;
        orv::bench::PrintRow("dashboard " + name + ", 1M vs 100k entries", large.at(name).source,
                             small.at(name).source, "ms", "<= 2x");
    }
    return 0;
}
