/*
 * Maps each Result to its stored text and back through one table, so both directions agree; a text
 * must match exactly, case included.
 */
#include "journal/entry.h"

#include <array>
#include <utility>

namespace orv::journal {

namespace {

constexpr std::array<std::pair<Result, std::string_view>, 5> kResultTexts{{
    {Result::Success, "success"},
    {Result::Refused, "refused"},
    {Result::NotAnswered, "not answered"},
    {Result::Failed, "failed"},
    {Result::Cancelled, "cancelled"},
}};

}  // namespace

// A value missing from the table prints as "failed", while ParseResult gives nullopt for a text
// missing from it.
std::string_view ResultText(Result result) {
    for (const auto& [value, text] : kResultTexts)
        if (value == result) return text;
    return "failed";
}

std::optional<Result> ParseResult(std::string_view text) {
    for (const auto& [value, name] : kResultTexts)
        if (name == text) return value;
    return std::nullopt;
}

}  // namespace orv::journal
