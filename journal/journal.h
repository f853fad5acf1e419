// What the dialog logic and the command line journal through: append one entry.
// Appending never throws and never stops the operation; a false return says the
// entry could not be written.
#pragma once

#include <string>

#include "journal/entry.h"

namespace orv::journal {

class Journal {
public:
    virtual ~Journal() = default;
    virtual bool Append(const Entry& entry) = 0;
    // Why the last append failed (no secret in it); empty after a success.
    virtual std::string Problem() const = 0;
};

}  // namespace orv::journal
