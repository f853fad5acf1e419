/*
 * Judges from gathered facts alone whether this user can reach the devices, and says how to fix
 * what it finds. The udev part parses each rule line into key, operator and quoted value terms,
 * tests them against a made-up hidraw device of a given identity, and takes the first granting
 * line across the files in order. The other checks each turn one kind of fact into findings, most
 * adding one finding when there is nothing to look at. RunChecks calls them all in a fixed order
 * and concatenates the results.
 */
#include "doctor/checks.h"

#include <fnmatch.h>

#include <sstream>

namespace orv::doctor {

namespace {

// Used only when no rule file covers the family example.
constexpr const char* kRuleFix =
    "Install the rule: the package puts it in /usr/lib/udev/rules.d/70-orvane.rules; from the source tree, "
    "sudo cp packaging/70-orvane.rules /etc/udev/rules.d/. Then: sudo udevadm control --reload-rules && "
    "sudo udevadm trigger --subsystem-match=hidraw";

// One "KEY op VALUE" of a rule line.
struct Term {
    // The operator keeps its symbols, e.g. "==", "+=" or ":="; the value is the text between the
    // quotes.
    std::string key, op, value;
};

// For TAG+="uaccess" the key runs up to the first '=', '!', '+' or ':' (TAG), the operator up to
// the opening quote (+=), and the value up to the next quote (uaccess). Terms are separated by
// spaces, tabs and commas. A term lacking an operator character or either quote ends the parse,
// keeping only the terms before it.
std::vector<Term> Terms(const std::string& line) {
    std::vector<Term> terms;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == ',')) ++at;
        const std::size_t keyStart = at;
        while (at < line.size() && line[at] != '=' && line[at] != '!' && line[at] != '+' && line[at] != ':') ++at;
        if (at >= line.size()) break;
        Term term;
        term.key = line.substr(keyStart, at - keyStart);
        while (!term.key.empty() && term.key.back() == ' ') term.key.pop_back();
        const std::size_t opStart = at;
        while (at < line.size() && line[at] != '"') ++at;
        term.op = line.substr(opStart, at - opStart);
        while (!term.op.empty() && term.op.back() == ' ') term.op.pop_back();
        if (at >= line.size()) break;
        const std::size_t valueEnd = line.find('"', at + 1);
        if (valueEnd == std::string::npos) break;
        term.value = line.substr(at + 1, valueEnd - at - 1);
        at = valueEnd + 1;
        terms.push_back(std::move(term));
    }
    return terms;
}

// udev's patterns: shell globs, with '|' between alternatives.
bool Matches(const std::string& pattern, const std::string& value) {
    // Each alternative goes to fnmatch with no flags, so * also matches '/' and a leading dot;
    // "hidraw*|usb" matches "hidraw0" by its first alternative. An empty pattern yields no
    // alternative and matches nothing.
    std::istringstream alternatives(pattern);
    for (std::string one; std::getline(alternatives, one, '|');)
        if (fnmatch(one.c_str(), value.c_str(), 0) == 0) return true;
    return false;
}

// NoMatch: a condition fails or cannot be judged. Otherwise Skips if the line has a GOTO, Grants
// if it gives access, Other if neither.
enum class LineVerdict { NoMatch, Grants, Skips, Other };

// The made-up node has subsystem hidraw, kernel name hidraw0, action add and the given vendor and
// product. The first failing condition returns at once; access terms are only noted, so their
// place in the line does not matter, and a GOTO outranks any grant on the same line.
LineVerdict Evaluate(const std::vector<Term>& terms, const std::string& vendor, const std::string& product) {
    bool grants = false, skips = false;
    for (const Term& t : terms) {
        if (t.op == "==" || t.op == "!=") {
            std::optional<std::string> value;
            if (t.key == "SUBSYSTEM" || t.key == "SUBSYSTEMS") value = t.key == "SUBSYSTEM" ? "hidraw" : "";
            else if (t.key == "KERNEL") value = "hidraw0";
            else if (t.key == "ATTRS{idVendor}") value = vendor;
            else if (t.key == "ATTRS{idProduct}") value = product;
            else if (t.key == "ACTION") value = "add";
            if (t.key == "SUBSYSTEMS") continue;  // any parent's subsystem: usb and hid both fit
            // Any other key tested with == or !=, such as DRIVERS, makes the line NoMatch, so a
            // rule that needs it never counts as covering.
            if (!value) return LineVerdict::NoMatch;  // a condition this check cannot judge
            // For ATTRS{idVendor}!="abcd" with vendor abcd, Matches is true but the operator is
            // not ==, so the line fails.
            if (Matches(t.value, *value) != (t.op == "==")) return LineVerdict::NoMatch;
        } else if (t.key == "TAG" && t.value == "uaccess") {
            grants = true;
        } else if (t.key == "MODE" && t.value.size() >= 3 && (t.value.back() == '6' || t.value.back() == '7')) {
            grants = true;
        } else if (t.key == "GROUP") {
            grants = true;
        } else if (t.key == "GOTO") {
            skips = true;
        }
    }
    return skips ? LineVerdict::Skips : grants ? LineVerdict::Grants : LineVerdict::Other;
}

// Returns the first file, in the vector's order, with a granting line for "vvvv:pppp", or nullopt
// if none has one or the text has no colon. Identities are compared as text, so case matters.
// Blank lines and lines starting with '#' after blanks are passed over.
std::optional<std::filesystem::path> CoveringFile(const std::vector<RuleFile>& rules, const std::string& vendorProduct) {
    const auto colon = vendorProduct.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string vendor = vendorProduct.substr(0, colon), product = vendorProduct.substr(colon + 1);
    for (const RuleFile& file : rules) {
        std::istringstream lines(file.text);
        for (std::string line; std::getline(lines, line);) {
            const auto start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            const LineVerdict verdict = Evaluate(Terms(line), vendor, product);
            if (verdict == LineVerdict::Grants) return file.path;
            // A matching GOTO ends the search in this file only; the next file is still read from
            // its top.
            if (verdict == LineVerdict::Skips) break;
        }
    }
    return std::nullopt;
}

// A touch controller's identity stands for the family when no device is attached.
constexpr const char* kFamilyExample = "2965:5023";

}  // namespace

bool RuleCovers(const std::vector<RuleFile>& rules, const std::string& vendorProduct) {
    return CoveringFile(rules, vendorProduct).has_value();
}

// Fails when no file covers the family example; otherwise warns, in one text such as "vvvv:pppp
// (/dev/hidraw3), ...", about attached family nodes the rules miss; otherwise ok. Nodes outside
// the family are not looked at.
Finding CheckUdevRule(const Facts& facts) {
    Finding finding{"udev rule", Level::Ok, "", ""};
    const auto file = CoveringFile(facts.rules, kFamilyExample);
    if (!file) {
        finding.level = Level::Failure;
        finding.what = "no udev rule gives this user access to the Orvane devices' hidraw nodes";
        finding.fix = kRuleFix;
        return finding;
    }
    std::string uncovered;
    for (const HidrawNode& node : facts.hidraw)
        if (node.family && !RuleCovers(facts.rules, node.vendorProduct))
            uncovered += (uncovered.empty() ? "" : ", ") + node.vendorProduct + " (" + node.node + ")";
    if (!uncovered.empty()) {
        finding.level = Level::Warning;
        finding.what = file->string() + " is installed but does not match " + uncovered;
        finding.fix = "Add a line for each such device to the rule, e.g. ATTRS{idVendor}==\"vvvv\", "
                      "ATTRS{idProduct}==\"pppp\", TAG+=\"uaccess\", then reload and trigger the rules";
        return finding;
    }
    finding.what = file->string() + " is installed and matches every attached Orvane device";
    return finding;
}

// One finding per family node, ok if openable and failure if not; one warning when no family node
// is present.
std::vector<Finding> CheckHidrawAccess(const Facts& facts) {
    std::vector<Finding> findings;
    for (const HidrawNode& node : facts.hidraw) {
        if (!node.family) continue;
        if (node.openable)
            findings.push_back({"hidraw access", Level::Ok, node.node + " (" + node.vendorProduct + ") can be opened", ""});
        else
            findings.push_back({"hidraw access", Level::Failure,
                                node.node + " (" + node.vendorProduct + ") cannot be opened by " + facts.user,
                                "The udev rule gives access to the user at the seat (a local desktop session); "
                                "install it, then unplug and replug the device or run sudo udevadm trigger "
                                "--subsystem-match=hidraw"});
    }
    if (findings.empty())
        findings.push_back({"hidraw access", Level::Warning, "no Orvane device is attached (no hidraw node of the family)",
                            "Plug the device in; lsusb should list it"});
    return findings;
}

std::vector<Finding> CheckSerialPorts(const Facts& facts) {
    std::vector<Finding> findings;
    for (const SerialPort& port : facts.serial) {
        // An empty group name (stat failed or the group has no name) reads "its group", and the
        // fix then names dialout.
        const std::string group = port.group.empty() ? "its group" : "group " + port.group;
        if (port.openable) {
            findings.push_back({"serial port", Level::Ok, port.node + " (" + group + ") can be opened", ""});
        } else if (!port.userInGroup) {
            findings.push_back({"serial port", Level::Failure,
                                port.node + " belongs to " + group + ", and " + facts.user + " is not in it",
                                "sudo usermod -aG " + (port.group.empty() ? "dialout" : port.group) + " " +
                                    facts.user + ", then log out and in again"});
        } else {
            findings.push_back({"serial port", Level::Failure,
                                port.node + " cannot be opened although " + facts.user + " is in " + group,
                                "Log out and in again so the membership takes effect; check that no other "
                                "program holds the port"});
        }
    }
    if (findings.empty())
        findings.push_back({"serial port", Level::Ok, "no serial port is present (only COM-mode downloads need one)", ""});
    return findings;
}

// Every name other than ModemManager gets the brltty text; the gatherer reports only these two.
std::vector<Finding> CheckSerialGrabbers(const Facts& facts) {
    std::vector<Finding> findings;
    for (const std::string& name : facts.grabbers) {
        if (name == "ModemManager")
            findings.push_back({"serial grabbers", Level::Warning,
                                "ModemManager is running: it probes new ttyACM ports and may send them AT "
                                "commands or hold them while a download starts",
                                "sudo systemctl disable --now ModemManager, or tag the adapter in a udev rule with "
                                "ENV{ID_MM_DEVICE_IGNORE}=\"1\""});
        else
            findings.push_back({"serial grabbers", Level::Warning,
                                name + " is running: it claims some USB-serial adapters (CH340, CP210x) as "
                                       "braille displays and takes their port away",
                                "sudo apt remove brltty, or sudo systemctl mask brltty-udev.service"});
    }
    if (findings.empty())
        findings.push_back({"serial grabbers", Level::Ok, "neither ModemManager nor brltty is running", ""});
    return findings;
}

// Only ports whose adapter shows a timer are looked at, and at most 1 ms is ok; with no such port
// the check adds no finding at all.
std::vector<Finding> CheckLatencyTimers(const Facts& facts) {
    std::vector<Finding> findings;
    for (const SerialPort& port : facts.serial) {
        if (!port.latencyTimerMs) continue;
        const int ms = *port.latencyTimerMs;
        if (ms <= 1) {
            findings.push_back({"latency timer", Level::Ok, port.node + ": " + std::to_string(ms) + " ms", ""});
            continue;
        }
        // A port whose driver link could not be read gets ftdi_sio in the suggested rule.
        const std::string driver = port.driver.empty() ? "ftdi_sio" : port.driver;
        // The immediate fix names the tty by the node's last part: /dev/ttyUSB0 gives
        // /sys/bus/usb-serial/devices/ttyUSB0/latency_timer.
        findings.push_back(
            {"latency timer", Level::Warning,
             port.node + ": the adapter's latency timer is " + std::to_string(ms) +
                 " ms, which holds back every short reply and cuts serial download speed",
             "Set 1 ms with a udev rule, e.g. /etc/udev/rules.d/71-orvane-serial.rules: ACTION==\"add\", "
             "SUBSYSTEM==\"usb-serial\", DRIVER==\"" + driver +
                 "\", ATTR{latency_timer}=\"1\" (then replug); at once: echo 1 | sudo tee "
                 "/sys/bus/usb-serial/devices/" + std::filesystem::path(port.node).filename().string() +
                 "/latency_timer"});
    }
    return findings;
}

// Unreadable, and any value outside the enum, fall through to the failure after the switch. The ok
// text gets the plural right: 1 entry, 2 entries.
Finding CheckCredentialTable(const Facts& facts) {
    const CredentialFacts& c = facts.credentials;
    using State = CredentialFacts::State;
    switch (c.state) {
    case State::Trusted:
        return {"credential table", Level::Ok, c.path + " is present and trusted, " + std::to_string(c.entries) +
                                                   (c.entries == 1 ? " entry" : " entries"), ""};
    case State::Missing:
        return {"credential table", Level::Warning, "no credential table at " + c.path + "; nobody can log in",
                "Create it with orvane-credentials add (as root for /etc/orvane/credentials)"};
    case State::Untrusted:
        return {"credential table", Level::Failure, c.path + " is present but not trusted: " + c.problem,
                "The table and every folder above it must be owned by root (a per-user table: the user) and "
                "writable by nobody else; see docs/credentials.md"};
    case State::Unreadable:
        break;
    }
    return {"credential table", Level::Failure, c.path + " cannot be used: " + c.problem,
            "Check the file's permissions and content with orvane-credentials list"};
}

// Ok when the journal can be written, or, if absent, created; a failure's fix depends on whether
// the journal is system-wide.
Finding CheckJournal(const Facts& facts) {
    const JournalFacts& j = facts.journal;
    const std::string where = j.path + (j.systemWide ? " (system-wide)" : " (per-user)");
    if (j.writable)
        return {"journal", Level::Ok, where + (j.exists ? " is writable" : " does not exist yet; this user may create it"),
                ""};
    return {"journal", Level::Failure, where + " cannot be written: " + j.problem,
            j.systemWide ? "Give the operators' group write access: sudo chgrp <group> /var/lib/orvane && sudo "
                           "chmod 2775 /var/lib/orvane (and the same group, 0660, for journal.sqlite*)"
                         : "Make the folder writable by this user, or set ORVANE_JOURNAL to a writable file"};
}

// The udev rule first, then the four per-device lists appended whole in header order, then
// credentials and journal.
std::vector<Finding> RunChecks(const Facts& facts) {
    std::vector<Finding> findings{CheckUdevRule(facts)};
    for (auto part : {CheckHidrawAccess(facts), CheckSerialPorts(facts), CheckSerialGrabbers(facts),
                      CheckLatencyTimers(facts)})
        findings.insert(findings.end(), part.begin(), part.end());
    findings.push_back(CheckCredentialTable(facts));
    findings.push_back(CheckJournal(facts));
    return findings;
}

}  // namespace orv::doctor
