// How an operation's outcome is read from what the operator was told and what the
// link saw, and what the dialog logic's journal adds to each entry.
#include <gtest/gtest.h>

#include <vector>

#include "journal/operation_journal.h"
#include "tests/journal/memory_journal.h"

namespace orv::journal {
namespace {

using platform::HidStatus;

struct ClassifyCase {
    const char* name;
    std::vector<ShownMessage> messages;
    bool chooserCancelled;
    LinkTally after;  // against an empty tally before
    SuccessShown shown;
    Result expected;
};

TEST(Classify, ReadsTheOutcomeFromBoxesAndLink) {
    const LinkTally wrote{64, 0, 0, HidStatus::Ok};
    const LinkTally answered{128, 1, 0, HidStatus::Ok};
    const LinkTally timedOut{64, 0, 1, HidStatus::Timeout};
    const LinkTally unplugged{64, 0, 1, HidStatus::Disconnected};
    const LinkTally writeFailed{0, 0, 1, HidStatus::Failed};
    const ClassifyCase cases[] = {
        {"success box", {{"Save Successed  :)", "Save Successed  :)"}}, false, answered, SuccessShown::Message, Result::Success},
        {"unanswered Save is silent", {}, false, timedOut, SuccessShown::Message, Result::NotAnswered},
        {"status 0 reply is silent", {}, false, answered, SuccessShown::Message, Result::Refused},
        {"record failed on a timeout", {{"Read Failed  :(  \r\nPlease Retry~", "Read Failed  :("}}, false, timedOut,
         SuccessShown::Message, Result::NotAnswered},
        {"record failed on a wrong status", {{"Read Failed  :(  \r\nPlease Retry~", "Read Failed  :("}}, false, answered,
         SuccessShown::Message, Result::Refused},
        {"unplug in the middle", {{"Record Failed  :(", "Record Failed  :("}}, false, unplugged, SuccessShown::Message,
         Result::Failed},
        {"write refused by the node", {{"Switch Failed  :(", "Switch Failed  :("}}, false, writeFailed,
         SuccessShown::Message, Result::Failed},
        {"no device at all", {{"Please Connect Device First~", "Operate Failed  :("}}, false, {}, SuccessShown::Message,
         Result::Failed},
        {"header shown, then failure", {{"info", ":)"}, {"The device is failed to enter download mode!!!", ":("}},
         false, answered, SuccessShown::Message, Result::Refused},
        {"silent success", {}, false, wrote, SuccessShown::Silently, Result::Success},
        {"silent operation that moved nothing", {}, false, {}, SuccessShown::Silently, Result::Failed},
        {"silent operation whose write failed", {}, false, writeFailed, SuccessShown::Silently, Result::Failed},
        {"silent operation whose reply timed out", {}, false, timedOut, SuccessShown::Silently, Result::NotAnswered},
        {"silent operation that lost its device", {}, false, unplugged, SuccessShown::Silently, Result::Failed},
        {"chooser cancelled", {{"Save cancelled", "Warning"}}, true, answered, SuccessShown::Message, Result::Cancelled},
    };
    for (const ClassifyCase& c : cases) {
        OperationFacts facts;
        facts.told.messages = c.messages;
        facts.told.chooserCancelled = c.chooserCancelled;
        facts.linkAfter = c.after;
        EXPECT_EQ(Classify(facts, c.shown), c.expected) << c.name;
    }
    OperationFacts stopped;
    stopped.operatorCancelled = true;
    stopped.linkAfter = timedOut;
    EXPECT_EQ(Classify(stopped, SuccessShown::Message), Result::Cancelled);
}

using test::MemoryJournal;

TEST(OperationJournal, FillsStationOperatorAndDuration) {
    MemoryJournal memory;
    std::chrono::milliseconds now{1000};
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
    journal.SetNotice([&](const std::string& text) { told.push_back(text); });
    EXPECT_FALSE(journal.AnyFailed());
    EXPECT_FALSE(journal.Record({}, {}));
    EXPECT_FALSE(journal.Record({}, {}));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(kJournalNoticeText), std::string::npos);
    EXPECT_NE(told[0].find("disk full"), std::string::npos);
    EXPECT_TRUE(journal.AnyFailed());
}

}  // namespace
}  // namespace orv::journal
