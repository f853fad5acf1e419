// What the dialog logic's journal adds to each entry, and how it tells that the journal
// cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/operation_journal.h"
#include "tests/journal/memory_journal.h"

namespace orv::journal {
namespace {

using test::MemoryJournal;

// Program, version and station come from the constructor, operator and role from SetOperator, and
// the duration from the clock: a Record at 1250 ms with a start of 1000 ms gives 250.
TEST(OperationJournal, FillsStationOperatorAndDuration) {
    MemoryJournal memory;
    std::chrono::milliseconds now{1000};
    // The clock captures now by reference, so advancing now moves the journal's time.
    OperationJournal journal(&memory, {"Orvane Utility", "V220618", "line-2"}, [&] { return now; });
    journal.SetOperator("ST01", "Operator");
    Entry entry;
    entry.operation = operation::RecordRead;
    now += std::chrono::milliseconds(250);
    ASSERT_TRUE(journal.Record(entry, std::chrono::milliseconds(1000)));
    ASSERT_EQ(memory.entries.size(), 1u);
    const Entry& got = memory.entries[0];
    EXPECT_EQ(got.program, "Orvane Utility");
    EXPECT_EQ(got.version, "V220618");
    EXPECT_EQ(got.station, "line-2");
    EXPECT_EQ(got.operatorId, "ST01");
    EXPECT_EQ(got.role, "Operator");
    EXPECT_EQ(got.durationMs, 250);
}

TEST(OperationJournal, UnwritableJournalIsToldOnceAndNeverStopsAnything) {
    MemoryJournal memory;
    memory.broken = true;
    std::vector<std::string> told;
    OperationJournal journal(&memory, {"Flashwick", "1", "h"}, [] { return std::chrono::milliseconds(0); });
    // Two failed records give one notice, holding the notice text and the journal's Problem.
    // AnyFailed turns true only after a failure.
    journal.SetNotice([&](const std::string& text) { told.push_back(text); });
    EXPECT_FALSE(journal.AnyFailed());
    // An empty entry with a zero start still reaches the broken journal and returns false.
    EXPECT_FALSE(journal.Record({}, {}));
    EXPECT_FALSE(journal.Record({}, {}));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(kJournalNoticeText), std::string::npos);
    EXPECT_NE(told[0].find("disk full"), std::string::npos);
    EXPECT_TRUE(journal.AnyFailed());
}

}  // namespace
}  // namespace orv::journal
