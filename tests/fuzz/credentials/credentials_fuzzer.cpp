// Feeds arbitrary text to the credential table reader. Besides sanitizer findings it
// aborts when a table it takes does not read back the same from the text it writes
// (a table edited by orvane-credentials would then change who may log in), or when a
// refused table still has entries.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "access/credential_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv::utility;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CredentialTable table;
    std::string problem;
    if (!ParseCredentialTable(text, table, problem)) {
        if (!table.empty() || problem.empty()) std::abort();
        return 0;
    }
    CredentialTable again;
    if (!ParseCredentialTable(FormatCredentialTable(table), again, problem)) std::abort();
    if (again.size() != table.size()) std::abort();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (again[i].role != table[i].role || again[i].customer != table[i].customer ||
            again[i].staff != table[i].staff || again[i].hash != table[i].hash)
            std::abort();
    }
    return 0;
}
