// orvane's progress bar on a terminal: its filled part follows the fraction done,
// clamped to the bar, beside the figures; a station step as a plain line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/output.h"

namespace orv::cli {
namespace {

struct BarCase {
    const char* name;
    std::int64_t done;
    std::int64_t total;
    const char* line;  // the bar and the start of its figures
};

class TerminalBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(TerminalBar, FillsItsShareOfThirtyCells) {
    const BarCase& c = GetParam();
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    {
        Output output(OutputForm::Terminal, stream);
        output.Progress("sim:0", c.done, c.total);
    }
    std::fclose(stream);
    const std::string written(buffer, size);
    std::free(buffer);
    EXPECT_EQ(written.find(std::string("sim:0: ") + c.line), 0u) << written;
}

INSTANTIATE_TEST_SUITE_P(
    Output, TerminalBar,
    ::testing::Values(BarCase{"Empty", 0, 30, "[                              ]   0% 0/30 packages"},
                      BarCase{"Half", 15, 30, "[###############               ]  50% 15/30 packages"},
                      BarCase{"Full", 30, 30, "[##############################] 100% 30/30 packages"},
                      BarCase{"BeyondTheTotal", 45, 30, "[##############################] 100% 45/30 packages"},
                      BarCase{"NoTotal", 5, 0, "[                              ]   0% 5/0 packages"}),
    [](const auto& info) { return std::string(info.param.name); });

// A station step's plain line: the unit's name, the step counted from 1, its end on the
// same line as the operator's text.
struct StepCase {
    const char* name;
    std::optional<ExitCode> ended;
    const char* text;
    const char* line;
};

class StepLine : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepLine, SaysTheUnitTheStepAndHowItEnded) {
    const StepCase& c = GetParam();
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    {
        Output output(OutputForm::Lines, stream);
        output.Step({"A1", "1-2.3", "", 1, 3, "params", c.ended, c.text});
    }
    std::fclose(stream);
    const std::string written(buffer, size);
    std::free(buffer);
    EXPECT_EQ(written, std::string(c.line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Output, StepLine,
    ::testing::Values(StepCase{"Started", std::nullopt, "", "A1: step 2 of 3 (params) started"},
                      StepCase{"Succeeded", ExitCode::Success, "", "A1: step 2 of 3 (params) success"},
                      StepCase{"Failed", ExitCode::Failed, "Operate Failed\r\nRetry",
                               "A1: step 2 of 3 (params) failed: Operate Failed Retry"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::cli
