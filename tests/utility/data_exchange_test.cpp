// Pulling controls into members: the framework's prompts, the focus, and what is kept.
#include <gtest/gtest.h>

#include <string>

#include "sim/inproc_platform.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

// One row of the table: the control to fill, the text typed into it, and the one prompt
// UpdateData(true) must raise for it, or an empty prompt when the text is taken.
struct PromptCase {
    const char* name;
    int control;
    std::string text;
    std::string prompt;  // empty: accepted
};

// Each instantiation below builds its own platform, view and dialog, so no case sees the state or
// boxes of another.
class DataExchangeTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(DataExchangeTest, RefusesWithTheStandardPrompt) {
    const PromptCase& c = GetParam();
    sim::InProcessPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog(view, platform);
    // OnInitDialog runs first so the controls hold their start values; the messages are then
    // cleared so only boxes raised by the UpdateData call below are counted.
    dialog.OnInitDialog();
    view.messages.clear();

    view.SetControlText(c.control, c.text);
    // UpdateData(true) pulls the control texts into the dialog's members and returns false when a
    // text is refused.
    const bool accepted = dialog.UpdateData(true);
    if (c.prompt.empty()) {
        EXPECT_TRUE(accepted);
        EXPECT_TRUE(view.messages.empty());
        return;
    }
    // A refusal gives exactly one box with the case's prompt, and moves the focus to the control
    // at fault so the user lands on it.
    EXPECT_FALSE(accepted);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, c.prompt);
    // Every refusal uses the same caption, whichever control is at fault.
    EXPECT_EQ(view.messages[0].caption, "Orvane Utility");
    EXPECT_EQ(view.FocusedControl(), c.control);
}

// Ranges exercised: Delay 1 to 60000, the colour and zone controls 0 to 255, Customer at most 128
// characters, Staff at most 64. Text that is not an integer at all ("5x", "", a lone "-", "12a")
// gets the positive-integer prompt, while blanks around the digits, as in " 12 ", are taken.
INSTANTIATE_TEST_SUITE_P(
    Members, DataExchangeTest,
    ::testing::Values(PromptCase{"DelayZero", id::Delay, "0", "Enter an integer between 1 and 60000."},
                      PromptCase{"DelayTooLong", id::Delay, "60001", "Enter an integer between 1 and 60000."},
                      PromptCase{"DelayMax", id::Delay, "60000", ""},
                      PromptCase{"DelayNotANumber", id::Delay, "5x", "Enter a positive integer."},
                      PromptCase{"DelayBlank", id::Delay, "", "Enter a positive integer."},
                      // Integers out of range, however far, get the range prompt.
                      PromptCase{"DelayNegative", id::Delay, "-5", "Enter an integer between 1 and 60000."},
                      PromptCase{"DelayHuge", id::Delay, "99999999999", "Enter an integer between 1 and 60000."},
                      PromptCase{"RedTooBig", id::Red, "256", "Enter an integer between 0 and 255."},
                      PromptCase{"RedNegative", id::Red, "-1", "Enter an integer between 0 and 255."},
                      PromptCase{"RedNotANumber", id::Red, "x", "Enter a positive integer."},
                      PromptCase{"RedMax", id::Red, "255", ""},
                      PromptCase{"BlueBlank", id::Blue, "", "Enter a positive integer."},
                      PromptCase{"BlueSignOnly", id::Blue, "-", "Enter a positive integer."},
                      PromptCase{"GreenWithBlanks", id::Green, " 12 ", ""},
                      PromptCase{"GreenDigitsAndLetters", id::Green, "12a", "Enter a positive integer."},
                      PromptCase{"ZoneTooBig", id::MiddleBottom, "300", "Enter an integer between 0 and 255."},
                      PromptCase{"CustomerTooLong", id::Customer, std::string(129, 'c'),
                                 "Enter no more than 128 characters."},
                      PromptCase{"CustomerAtLimit", id::Customer, std::string(128, 'c'), ""},
                      PromptCase{"StaffTooLong", id::Staff, std::string(65, 's'), "Enter no more than 64 characters."},
                      PromptCase{"PasswordWideCharsCountOnce", id::Password,
                                 [] {
                                     // Builds the Password text from 64 passes, each appending the
                                     // same two-byte sequence, so the text is 128 bytes long; the
                                     // case expects it to be taken.
                                     std::string s;
                                     for (int i = 0; i < 64; ++i) s += "\xC3\xA9";
                                     return s;
                                 }(),
                                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused text must not overwrite the member: 120 is taken first, then "0" is refused, and
// Members().delay still reads 120.
TEST(DataExchangeKeepTest, ARefusedFieldKeepsItsPreviousValue) {
    sim::InProcessPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog(view, platform);
    dialog.OnInitDialog();
    view.SetControlText(id::Delay, "120");
    ASSERT_TRUE(dialog.UpdateData(true));
    view.SetControlText(id::Delay, "0");
    EXPECT_FALSE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.Members().delay, 120u);
}

}  // namespace
}  // namespace orv::utility
