// Slot names for USB sockets: a name names one socket, a socket has one name.
#include "engine/station/slot_map.h"

#include <gtest/gtest.h>

namespace orv::engine::station {
namespace {

// One sequence of Add calls and the map's expected answers and final contents. kept is compared
// with Slots(), so it lists the accepted slots in the order they were added.
struct SlotCase {
    const char* name;
    std::vector<Slot> added;            // in order
    std::vector<SlotProblem> problems;  // what each Add answered
    std::string lastText;               // the last refusal's words ("" when none)
    std::vector<Slot> kept;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class SlotMapAdd : public ::testing::TestWithParam<SlotCase> {};

// Each answer is checked for agreement between Refused() and the problem field. Only refusals
// update lastText, so an accepted Add after a refusal leaves the earlier words in place.
TEST_P(SlotMapAdd, KeepsOneNamePerSocketAndOneSocketPerName) {
    const SlotCase& c = GetParam();
    SlotMap map;
    std::vector<SlotProblem> problems;
    std::string lastText;
    for (const Slot& slot : c.added) {
        const SlotRefusal refusal = map.Add(slot);
        EXPECT_EQ(refusal.Refused(), refusal.problem != SlotProblem::None);
        problems.push_back(refusal.problem);
        if (refusal.Refused()) lastText = refusal.text;
    }
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(lastText, c.lastText);
    EXPECT_EQ(map.Slots(), c.kept);
}

using enum SlotProblem;

// "TheSameSlotTwice" answers NameTaken rather than PortTaken, which shows that the name is checked
// before the port. "RefusedSlotLeavesNoTrace" shows that A2 can still be added once it is paired
// with a free port.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotMapAdd,
    ::testing::Values(
        SlotCase{"DistinctSlotsInOrder",
                 {{"A1", "1-2.1"}, {"A2", "1-2.2"}, {"B1", "1-3"}},
                 {None, None, None},
                 "",
                 {{"A1", "1-2.1"}, {"A2", "1-2.2"}, {"B1", "1-3"}}},
        SlotCase{"OneNameForTwoSockets",
                 {{"A1", "1-2.1"}, {"A1", "1-2.2"}},
                 {None, NameTaken},
                 "slot A1 is given twice (port 1-2.1 and port 1-2.2)",
                 {{"A1", "1-2.1"}}},
        SlotCase{"TheSameSlotTwice",
                 {{"A1", "1-2.1"}, {"A1", "1-2.1"}},
                 {None, NameTaken},
                 "slot A1 is given twice (port 1-2.1 and port 1-2.1)",
                 {{"A1", "1-2.1"}}},
        SlotCase{"TwoNamesForOneSocket",
                 {{"A1", "1-2.1"}, {"A2", "1-2.1"}},
                 {None, PortTaken},
                 "port 1-2.1 is given two slots (A1 and A2)",
                 {{"A1", "1-2.1"}}},
        // A socket and its hub are different sockets.
        SlotCase{"AHubPortIsNotItsHub",
                 {{"A1", "1-2"}, {"A2", "1-2.1"}},
                 {None, None},
                 "",
                 {{"A1", "1-2"}, {"A2", "1-2.1"}}},
        SlotCase{"NoName", {{"", "1-2.1"}}, {EmptyName}, "a slot for port 1-2.1 has no name", {}},
        SlotCase{"NoSocket", {{"A1", ""}}, {EmptyPort}, "slot A1 has no USB port", {}},
        // A refused slot leaves the map as it was: the next one still fits.
        SlotCase{"RefusedSlotLeavesNoTrace",
                 {{"A1", "1-2.1"}, {"A2", "1-2.1"}, {"A2", "1-2.2"}},
                 {None, PortTaken, None},
                 "port 1-2.1 is given two slots (A1 and A2)",
                 {{"A1", "1-2.1"}, {"A2", "1-2.2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lookups match exactly in both directions. "a1" does not find A1, the hub port "1-2" does not
// find the slot on "1-2.1", and the empty port finds nothing.
TEST(SlotMapLookup, BothWaysAndNothingForTheUnknown) {
    SlotMap map;
    ASSERT_FALSE(map.Add({"A1", "1-2.1"}).Refused());
    ASSERT_FALSE(map.Add({"D4", "3-1.4.2"}).Refused());
    EXPECT_EQ(map.NameOf("3-1.4.2"), "D4");
    EXPECT_EQ(map.PortOf("A1"), "1-2.1");
    EXPECT_EQ(map.NameOf("1-2"), std::nullopt);
    EXPECT_EQ(map.NameOf(""), std::nullopt);  // a device whose socket is unknown sits in no slot
    EXPECT_EQ(map.PortOf("a1"), std::nullopt);
    EXPECT_EQ(map.PortOf("B1"), std::nullopt);
}

}  // namespace
}  // namespace orv::engine::station
