#include "ui/dialog/data_exchange.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace orv::ui {

namespace {

// Whole unsigned decimal number, blanks around it allowed; nullopt when the text is
// not one or does not fit 32 bits.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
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
    const auto value = ParseUnsigned(view.ControlText(id));
    if (!value) return Refuse(id, "Enter a positive integer.");
    if (*value < lowest || *value > highest) return Refuse(id, RangePrompt(lowest, highest));
    member = *value;
    return true;
}

bool DataExchange::Byte(int id, std::uint8_t& member) {
    if (!save) {
        view.SetControlText(id, std::to_string(member));
        return true;
    }
    const auto value = ParseUnsigned(view.ControlText(id));
    if (!value || *value > 255) return Refuse(id, RangePrompt(0, 255));
    member = static_cast<std::uint8_t>(*value);
    return true;
}

bool DataExchange::Text(int id, std::string& member, std::size_t maxChars) {
    if (!save) {
        view.SetControlText(id, member);
        return true;
    }
    std::string text = view.ControlText(id);
    if (CharacterCount(text) > maxChars)
        return Refuse(id, "Enter no more than " + std::to_string(maxChars) + " characters.");
    member = std::move(text);
    return true;
}

bool DataExchange::Check(int id, bool& member) {
    if (save)
        member = view.IsChecked(id);
    else
        view.SetChecked(id, member);
    return true;
}

}  // namespace orv::ui
