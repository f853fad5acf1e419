// The doctor's checks, each over the facts alone.
#pragma once

#include <vector>

#include "doctor/facts.h"
#include "doctor/findings.h"

namespace orv::doctor {

// Whether the rule files give this user access to a hidraw device of this identity
// ("vvvv:pppp"): the first rule line that matches it either grants (TAG+="uaccess",
// MODE or GROUP) or jumps past the grants (GOTO).
bool RuleCovers(const std::vector<RuleFile>& rules, const std::string& vendorProduct);

Finding CheckUdevRule(const Facts& facts);
std::vector<Finding> CheckHidrawAccess(const Facts& facts);
std::vector<Finding> CheckSerialPorts(const Facts& facts);
std::vector<Finding> CheckSerialGrabbers(const Facts& facts);
std::vector<Finding> CheckLatencyTimers(const Facts& facts);
Finding CheckCredentialTable(const Facts& facts);
Finding CheckJournal(const Facts& facts);

// Every check, in the order above.
std::vector<Finding> RunChecks(const Facts& facts);

}  // namespace orv::doctor
