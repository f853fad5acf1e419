#include "platform/record/json_line.h"

#include <array>
#include <charconv>
#include <type_traits>

namespace orv::platform::record {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Each byte's two hex digits.
constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (int byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = kDigits[byte >> 4];
        pairs[2 * byte + 1] = kDigits[byte & 0x0F];
    }
    return pairs;
}();

template <typename Number>
void AppendNumber(std::string& out, Number number) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    out.append(text, end);
}

// Bytes that go into a JSON string as they are: ASCII from the space up, but the quote
// and the backslash. Everything else takes a closer look.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

// The UTF-8 sequence at the start of text, whose first byte is not ASCII: well-formed
// (the Unicode standard's table 3-7, as nlohmann::json's decoder reads it) or not, and
// how many bytes it takes. An ill-formed one ends before the first byte that cannot
// continue it, which is read again on its own.
struct Sequence {
    std::size_t length;
    bool wellFormed;
};

Sequence Utf8Sequence(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    if (length == 0) return {1, false};
    for (std::size_t i = 1; i < length; ++i) {
        if (i == text.size()) return {i, false};
        const auto next = static_cast<std::uint8_t>(text[i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {i, false};
    }
    return {length, true};
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && kPlain[static_cast<std::uint8_t>(text[run])]) ++run;
        out.append(text, i, run - i);
        if (run == text.size()) break;
        i = run;
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte >= 0x80) {
            const Sequence sequence = Utf8Sequence(text.substr(i));
            if (sequence.wellFormed) out.append(text, i, sequence.length);
            else out += "\xEF\xBF\xBD";
            i += sequence.length;
            continue;
        }
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        }
        ++i;
    }
    out += '"';
}

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t at = out.size();
    out.resize(at + 2 * bytes.size());
    char* digits = out.data() + at;
    for (const std::uint8_t byte : bytes) {
        *digits++ = kHexPairs[2 * byte];
        *digits++ = kHexPairs[2 * byte + 1];
    }
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    AppendHex(text, bytes);
    return text;
}

void Value::AppendTo(std::string& out) const {
    std::visit(
        [&out]<typename T>(const T& value) {
            if constexpr (std::is_same_v<T, std::nullptr_t>) out += "null";
            else if constexpr (std::is_same_v<T, std::string_view>) AppendJsonString(out, value);
            else if constexpr (std::is_same_v<T, bool>) out += value ? "true" : "false";
            else if constexpr (std::is_integral_v<T>) AppendNumber(out, value);
            else if constexpr (std::is_same_v<T, std::span<const std::uint8_t>>) {
                out += '"';
                AppendHex(out, value);
                out += '"';
            }
        },
        held);
}

void AppendFields(std::string& out, Fields fields) {
    for (const Field& field : fields) {
        if (field.value.IsLeftOut()) continue;
        if (out.empty() || out.back() != '{') out += ',';
        AppendJsonString(out, field.key);
        out += ':';
        field.value.AppendTo(out);
    }
}

}  // namespace orv::platform::record
