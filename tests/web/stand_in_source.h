// A journal of the test's own for the dashboard's API and page: it answers from its
// fields (every answer is failure, when set) and notes each question it was asked.
// One thread at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "journal/dashboard/dashboard_source.h"

namespace orv::web::test {

namespace dash = journal::dashboard;

// Dereferences the parse, so it is only for text known to be valid UTC.
inline dash::TimePoint At(const char* text) { return *dash::ParseUtc(text); }

// Every override appends a line to asked in call order before answering through Give, so a test
// can check both the questions and their order.
class StandInSource : public dash::DashboardSource {
public:
    std::vector<std::string> asked;
    // Only Yield, TopFailures and UnitsFirmware take a Filter, so this holds one line per call to
    // those three and lines up with asked only when no other call was made.
    std::vector<std::string> filters;  // "station|from|to" of each filtered question
    // While set, every method returns this failure instead of its field.
    std::optional<dash::Failure> failure;
    std::vector<dash::YieldBucket> buckets;
    std::vector<dash::FailureCount> failures;
    dash::UnitHistory history;
    std::vector<dash::DashboardEntry> entries;  // by seq
    // Holds one entry unless a test replaces it.
    std::vector<dash::FirmwareInField> firmware{{"a.rom", std::string(64, 'a'), "board=7", 3}};
    std::vector<std::string> stations{"line-1", "line-2"};

    dash::Answer<std::vector<dash::YieldBucket>> Yield(const dash::Filter& f, dash::Bucket b, dash::Grouping g) override {
        Note(f, "yield " + std::to_string(static_cast<int>(b)) + " " + std::to_string(static_cast<int>(g)));
        return Give(buckets);
    }
    dash::Answer<std::vector<dash::FailureCount>> TopFailures(const dash::Filter& f, int limit) override {
        Note(f, "failures " + std::to_string(limit));
        return Give(failures);
    }
    dash::Answer<std::vector<dash::FirmwareInField>> FirmwareInTheField(const std::optional<std::string>& s) override {
        asked.push_back("firmware " + s.value_or("(line)"));
        return Give(firmware);
    }
    dash::Answer<std::vector<dash::UnitFirmware>> UnitsFirmware(const dash::Filter& f, int) override {
        Note(f, "units firmware");
        return Give(std::vector<dash::UnitFirmware>{});
    }
    dash::Answer<dash::UnitHistory> History(const std::string& instance) override {
        asked.push_back("history " + instance);
        return Give(history);
    }
    dash::Answer<dash::NewestEntries> Newest(std::int64_t after, int limit) override {
        asked.push_back("newest " + std::to_string(after) + " " + std::to_string(limit));
        // next starts at after, so a question with nothing newer hands the same cursor back.
        dash::NewestEntries newest{{}, after};
        for (const auto& e : entries)
            if (e.seq > after) newest.entries.push_back(e);
        // Keeps only the last limit entries. With seqs 1 to 5, after 2 and limit 2, the entries 3,
        // 4 and 5 become 4 and 5, and next is 5.
        if (newest.entries.size() > static_cast<std::size_t>(limit))
            newest.entries.erase(newest.entries.begin(), newest.entries.end() - limit);
        if (!newest.entries.empty()) newest.next = newest.entries.back().seq;
        return Give(newest);
    }
    dash::Answer<std::vector<std::string>> Stations() override {
        asked.push_back("stations");
        return Give(stations);
    }

private:
    void Note(const dash::Filter& f, std::string question) {
        asked.push_back(std::move(question));
        // A filter without a station is written as "(line)", e.g. "(line)|<from>|<to>".
        filters.push_back(f.Station().value_or("(line)") + "|" + dash::FormatUtc(f.From()) + "|" + dash::FormatUtc(f.To()));
    }
    // The failure, when set, wins over the value, whether the call was filtered or not.
    template <class T>
    dash::Answer<T> Give(T value) {
        if (failure) return *failure;
        return value;
    }
};

}  // namespace orv::web::test
