#include "tests/journal/dashboard_fixture.h"

namespace orv::journal::dashboard_fixture {

const char* const kFirmwareA = "a\xff" "b.rom";
const char* const kFirmwareB = "b.rom";
const char* const kHostileMessage = "x'); DROP TABLE orvane_journal; -- <script>\"</script>\x1b[2J";
std::string ShaA() { return std::string(64, 'a'); }
std::string ShaB() { return std::string(64, 'b'); }

namespace {

struct Maker {
    std::vector<Entry> entries;

    Entry& Add(const std::string& station, const std::string& unit, const std::string& time, const char* operation,
               Result result, std::string message = "") {
        Entry e;
        e.id = "fixture-" + std::to_string(entries.size() + 1);
        e.timeUtc = "2026-12-16T" + time + ".000Z";
        e.program = "orvane";
        e.version = "0.1.0";
        e.station = station;
        e.instanceId = unit;
        e.operation = operation;
        e.result = result;
        e.message = std::move(message);
        entries.push_back(e);
        return entries.back();
    }
    // A step of a station job on unit, step index step.
    Entry& Step(const std::string& station, const std::string& unit, const std::string& time, const char* operation,
                Result result, std::uint64_t step, std::string message = "") {
        Entry& e = Add(station, unit, time, operation, result, std::move(message));
        e.stationJob = StationFacts{"A1", "1-1", "Panel", std::string(64, 'd'), unit, step};
        return e;
    }
    Entry& Unit(const std::string& station, const std::string& unit, const std::string& time, Result result,
                std::optional<std::uint64_t> failedStep) {
        Entry& e = Add(station, unit, time, operation::StationUnit, result, result == Result::Success ? "ok" : "failed");
        e.stationJob = StationFacts{"A1", "1-1", "Panel", std::string(64, 'd'), unit, failedStep};
        return e;
    }
};

FirmwareFacts A() { return {kFirmwareA, 100, ShaA(), "version=1; <b>"}; }
FirmwareFacts B() { return {kFirmwareB, 200, ShaB(), "version=2"}; }

}  // namespace

std::vector<Entry> Entries() {
    using R = Result;
    Maker m;
    // U1 at s1: passes at once with firmware A.
    m.Step("s1", "U1", "06:10:00", operation::EnterDownload, R::Success, 0);
    m.Step("s1", "U1", "06:10:01", operation::Download, R::Success, 1).firmware = A();
    m.Unit("s1", "U1", "06:10:02", R::Success, std::nullopt);
    // U2 at s1: its flash of B fails, the second attempt passes.
    m.Step("s1", "U2", "06:20:00", operation::EnterDownload, R::Success, 0);
    m.Step("s1", "U2", "06:20:01", operation::Download, R::NotAnswered, 1, "no reply").firmware = B();
    m.Unit("s1", "U2", "06:20:02", R::NotAnswered, 1);
    m.Step("s1", "U2", "06:30:00", operation::EnterDownload, R::Success, 0);
    m.Step("s1", "U2", "06:30:01", operation::Download, R::Success, 1).firmware = B();
    m.Unit("s1", "U2", "06:30:02", R::Success, std::nullopt);
    // U3 at s2, outside any job: two refused record reads, then one that succeeds.
    m.Add("s2", "U3", "07:05:00", operation::RecordRead, R::Refused, "record refused");
    m.Add("s2", "U3", "07:05:30", operation::RecordRead, R::Refused, "record refused");
    m.Add("s2", "U3", "07:06:00", operation::RecordRead, R::Success);
    // U6 at s2: a failure with a hostile message.
    m.Add("s2", "U6", "08:00:00", operation::RecordRead, R::Failed, kHostileMessage);
    // U4 at s2: passes with A just before 14:00, then a flash of B outside the job.
    m.Step("s2", "U4", "13:59:00", operation::Download, R::Success, 0).firmware = A();
    m.Unit("s2", "U4", "13:59:01", R::Success, std::nullopt);
    m.Add("s2", "U4", "14:01:00", operation::Download, R::Success).firmware = B();
    // U5 at s1: fails its first step in the night shift.
    m.Step("s1", "U5", "22:30:00", operation::EnterDownload, R::NotAnswered, 0, "no reply");
    m.Unit("s1", "U5", "22:30:01", R::NotAnswered, 0);
    return m.entries;
}

}  // namespace orv::journal::dashboard_fixture
