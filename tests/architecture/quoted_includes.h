// The `#include "..."` directives of a C++ source text, as the preprocessor sees them: not
// those inside comments, string or character literals, or in the middle of a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::architecture {

struct QuotedInclude {
    int line = 0;        // 1-based
    std::string header;  // the name between the quotes
};

std::vector<QuotedInclude> quotedIncludes(std::string_view source);

}  // namespace orv::architecture
