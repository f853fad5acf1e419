#include "ui/dialog/data_exchange.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "ui/dialog/wipe_text.h"

namespace orv::ui {

namespace {

// A whole decimal number, with a sign and blanks around it allowed; nullopt when the text
// is no number at all. Long numbers are capped far beyond every range, so that they
// still count as numbers out of range.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    constexpr std::int64_t kCap = 1'000'000'000'000;
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(value * 10 + (c - '0'), kCap);
    }
    return negative ? -value : value;
}

std::size_t CharacterCount(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string RangePrompt(std::uint32_t lowest, std::uint32_t highest) {
    return "Enter an integer between " + std::to_string(lowest) + " and " + std::to_string(highest) + ".";
}

}  // namespace

DataExchange::DataExchange(DialogView& view_, bool save_, std::string caption_)
    : view(view_), save(save_), caption(std::move(caption_)) {}

bool DataExchange::Refuse(int id, const std::string& prompt) {
    view.ShowMessage(prompt, caption);
    view.FocusControl(id);
    return false;
}

bool DataExchange::Unsigned(int id, std::uint32_t& member, std::uint32_t lowest, std::uint32_t highest) {
    if (!save) {
        view.SetControlText(id, std::to_string(member));
        return true;
    }
    const auto value = ParseInteger(view.ControlText(id));
    if (!value) return Refuse(id, "Enter a positive integer.");
    if (*value < lowest || *value > highest) return Refuse(id, RangePrompt(lowest, highest));
    member = static_cast<std::uint32_t>(*value);
    return true;
}

bool DataExchange::Byte(int id, std::uint8_t& member) {
    std::uint32_t wide = member;
    if (!Unsigned(id, wide, 0, 255)) return false;
    member = static_cast<std::uint8_t>(wide);
    return true;
}

bool DataExchange::Text(int id, std::string& member, std::size_t maxChars) {
    if (!save) {
        view.SetControlText(id, member);
        return true;
    }
    // Any text may be a password: the old value is wiped before it is replaced (or its
    // buffer given back) and the transient copy after it is taken over.
    std::string text = view.ControlText(id);
    const bool fits = CharacterCount(text) <= maxChars;
    if (fits) {
        WipeText(member);
        member.assign(text);
    }
    WipeText(text);
    return fits || Refuse(id, "Enter no more than " + std::to_string(maxChars) + " characters.");
}

bool DataExchange::Check(int id, bool& member) {
    if (save)
        member = view.IsChecked(id);
    else
        view.SetChecked(id, member);
    return true;
}

}  // namespace orv::ui
