// The JSON text of a recording's lines, written by hand into a buffer the recording
// reuses: the same bytes nlohmann::json's dump gives (no indent, no ensure_ascii, each
// byte that is not UTF-8 replaced), without building a JSON value for every event.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace orv::platform::record {

// One field's value: null (the default), text, an integer, true or false, bytes (hex
// text), or left out of the line. It refers to its text and bytes, so it lives only as
// long as the call it is passed to.
class Value {
public:
    Value() = default;
    Value(std::string_view text) : held(text) {}
    Value(const std::string& text) : held(std::string_view(text)) {}
    Value(const char* text) : held(std::string_view(text)) {}
    Value(bool flag) : held(flag) {}
    template <std::signed_integral T>
    Value(T number) : held(std::in_place_type<std::int64_t>, number) {}
    template <std::unsigned_integral T>
    Value(T number) : held(std::in_place_type<std::uint64_t>, number) {}
    Value(std::span<const std::uint8_t> bytes) : held(bytes) {}
    Value(std::span<std::uint8_t> bytes) : held(std::span<const std::uint8_t>(bytes)) {}

    // A field that is not written at all, as a read's bytes when none came.
    static Value LeftOut() {
        Value value;
        value.held = Absent{};
        return value;
    }
    bool IsLeftOut() const { return std::holds_alternative<Absent>(held); }

    // Appends the value as JSON; nothing when left out.
    void AppendTo(std::string& out) const;

private:
    struct Absent {};

    std::variant<std::nullptr_t, std::string_view, std::int64_t, std::uint64_t, bool, std::span<const std::uint8_t>,
                 Absent>
        held = nullptr;
};

struct Field {
    std::string_view key;
    Value value;
};

// A line's fields in their order.
using Fields = std::initializer_list<Field>;

// Appends "key":value for each field not left out, a comma before each unless out
// ends with the object's opening brace.
void AppendFields(std::string& out, Fields fields);

// Appends text as a JSON string. A device's path need not be UTF-8: each ill-formed
// sequence becomes U+FFFD, as nlohmann::json's replacing error handler writes it.
void AppendJsonString(std::string& out, std::string_view text);

// Bytes as lower-case hex digits, two a byte.
void AppendHex(std::string& out, std::span<const std::uint8_t> bytes);
std::string Hex(std::span<const std::uint8_t> bytes);

}  // namespace orv::platform::record
