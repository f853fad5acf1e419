// Names an older version stored in the journal, read back as the one vocabulary of
// today: operations as the command line names them, device kinds as the catalog does.
#pragma once

#include <string>
#include <string_view>

namespace orv::journal {

// Today's name of a stored operation or device kind; any other text as it is.
std::string CurrentOperationName(std::string_view stored);
std::string CurrentKindName(std::string_view stored);

// The spelling an older version stored for today's operation name; the name itself
// when it never changed.
std::string_view FormerOperationName(std::string_view current);

}  // namespace orv::journal
