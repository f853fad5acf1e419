/*
 * Maps each verdict to its one spelling and back through a single table of all eight verdicts, so
 * VerdictText and ParseVerdict agree. OperatorText reduces a Result to one line.
 */
#include "engine/result.h"

#include <array>
#include <utility>

namespace orv::engine {

namespace {

constexpr std::array<std::pair<Verdict, std::string_view>, 8> kVerdictTexts{{
    {Verdict::Success, "success"},
    {Verdict::Refused, "refused"},
    {Verdict::NotAnswered, "not answered"},
    {Verdict::Failed, "failed"},
    {Verdict::Cancelled, "cancelled"},
    {Verdict::NoDevice, "no device"},
    {Verdict::FileRefused, "file refused"},
    {Verdict::Permission, "permission"},
}};

}  // namespace

std::string_view VerdictText(Verdict verdict) {
    for (const auto& [value, text] : kVerdictTexts)
        if (value == verdict) return text;
    // Reached only for a value outside the enum's eight, which then reads as failed.
    return "failed";
}

std::optional<Verdict> ParseVerdict(std::string_view text) {
    for (const auto& [value, name] : kVerdictTexts)
        if (name == text) return value;
    return std::nullopt;
}

std::string OperatorText(const Result& result) {
    // The last notice in told is the latest one told.
    return result.told.empty() ? std::string(VerdictText(result.verdict)) : result.told.back().text;
}

}  // namespace orv::engine
