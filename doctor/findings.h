// The doctor's findings: each check says ok, warning or failure, what it saw and how
// to fix it. Checks are pure functions over the facts the gatherer collects, so every
// finding can be shown on made-up facts.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orv::doctor {

enum class Level { Ok, Warning, Failure };

struct Finding {
    std::string check;  // "udev rule", "hidraw access", ...
    Level level = Level::Ok;
    std::string what;
    std::string fix;  // empty for ok
};

// "ok", "warning", "failure".
const char* LevelText(Level level);
Level Worst(const std::vector<Finding>& findings);

void WriteFindings(std::ostream& out, const std::vector<Finding>& findings);
// Each finding as an object {check, level, what, fix}, texts as the journal escapes them.
nlohmann::json FindingsJson(const std::vector<Finding>& findings);
// The warnings and failures with their fixes, for a window's message box.
std::string Summary(const std::vector<Finding>& findings);

}  // namespace orv::doctor
