// The parameter blocks' fields by name, in block order, with the values each takes:
// the one table of names that the command line reads and writes the blocks by.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/parameter_block.h"

namespace orv::utility {

enum class FieldForm {
    Byte,   // 0 to 255
    Flag,   // 0 or 1
    Index,  // an item of a list: 0 to items - 1
    Baud,   // a value of the baud list
};

template <class Block>
struct ParameterField {
    const char* name;
    FieldForm form;
    int items;  // Index: the list's length
    std::uint32_t (*get)(const Block&);
    void (*set)(Block&, std::uint32_t);
};

std::span<const ParameterField<TouchParameterBlock>> FieldsOf(const TouchParameterBlock&);
std::span<const ParameterField<ZoneBrightnessBlock>> FieldsOf(const ZoneBrightnessBlock&);

// The value text stands for, when the field takes it.
std::optional<std::uint32_t> FieldValue(FieldForm form, int items, std::string_view text);
// What a field of the form takes, for a refusal ("0 or 1").
std::string FieldValues(FieldForm form, int items);

}  // namespace orv::utility
