// One database session the dashboard asks: a fixed SQL text with bound parameters in,
// rows of texts out (NULL as nothing), or a typed failure. Never SQL built from input.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "journal/columns.h"
#include "journal/dashboard/dashboard_source.h"

namespace orv::journal::dashboard {

using Param = ColumnValue;  // NULL, a text or a whole number
using Row = std::vector<std::optional<std::string>>;

class QueryConnection {
public:
    virtual ~QueryConnection() = default;
    // Parameter n of the SQL ($n in PostgreSQL, ?n in SQLite) is params[n - 1].
    virtual Answer<std::vector<Row>> Run(const std::string& sql, const std::vector<Param>& params) = 0;
};

}  // namespace orv::journal::dashboard
