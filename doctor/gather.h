// Gathers the doctor's facts. Every root is injectable so tests run on fixtures.
#pragma once

#include <filesystem>
#include <vector>

#include "doctor/facts.h"
#include "doctor/findings.h"
#include "journal/journal_location.h"
#include "access/credential_source.h"

namespace orv::doctor {

struct Roots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
    std::filesystem::path proc = "/proc";
    // udev's rule folders, highest priority first: a file name found in an earlier
    // folder hides the same name in later ones.
    std::vector<std::filesystem::path> ruleFolders = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                                      "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
};

std::vector<RuleFile> GatherRules(const Roots& roots);
std::vector<HidrawNode> GatherHidraw(const Roots& roots);
std::vector<SerialPort> GatherSerial(const Roots& roots);
std::vector<std::string> GatherGrabbers(const Roots& roots);
CredentialFacts GatherCredentials(const utility::CredentialSource& source);
// Whether the programs could write (or create) the journal at location; only looks,
// creating and opening nothing.
JournalFacts GatherJournal(const journal::JournalLocation& location);

Facts GatherFacts(const Roots& roots, const utility::CredentialSource& source,
                  const journal::JournalLocation& location);

// Facts of this station (the real roots, the login's credential table, the journal's
// place) and every check over them.
std::vector<Finding> ExamineStation();
// What the windows add to the permission notice: the doctor's warnings and failures.
std::string StationSummary();

}  // namespace orv::doctor
