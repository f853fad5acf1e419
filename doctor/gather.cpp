/*
 * Collects the facts the checks judge from sysfs, /dev, /proc, the rule folders, the process's
 * groups, the credential table and the journal's location, all under the given roots, without
 * opening any device node. Each Gather function fills one part of Facts on its own; GatherFacts
 * runs them all, and ExamineStation and StationSummary do so for the live system and hand the
 * result to RunChecks and Summary. Most unreadable files and missing folders give empty values
 * rather than errors.
 */
#include "doctor/gather.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "doctor/checks.h"
#include "protocol/device_catalog.h"

namespace orv::doctor {

namespace fs = std::filesystem;

namespace {

// An empty string when the file cannot be opened.
std::string ReadSmall(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Drops only trailing white space, such as the newline ending a sysfs attribute.
std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The nearest folder at or above a sysfs device (its class entry resolved) that holds
// file; the walk stops at the USB device (idVendor), which it still looks at.
std::optional<fs::path> FindUp(const fs::path& sys, const fs::path& classEntry, const char* file) {
    // Class entries are symlinks into the device tree; canonical gives the real device folder, and
    // the walk climbs its parent folders up to the USB device, checking each for file.
    std::error_code error;
    fs::path device = fs::canonical(classEntry, error);
    if (error) return std::nullopt;
    const fs::path top = fs::canonical(sys, error);
    // The walk also ends at the sysfs root or the filesystem root, so a device with no USB parent
    // yields nullopt.
    for (; !device.empty() && device != top && device != device.root_path(); device = device.parent_path()) {
        if (fs::exists(device / file, error)) return device;
        if (fs::exists(device / "idVendor", error)) break;
    }
    return std::nullopt;
}

// Whether this user may open the node for reading and writing (mode bits and the ACLs
// uaccess sets). The doctor never opens a port: that alone may toggle DTR and reset the
// board behind an adapter.
bool Openable(const fs::path& node) { return ::access(node.c_str(), R_OK | W_OK) == 0; }

// Text order, not numeric: hidraw0, hidraw1, hidraw10, hidraw2. A missing folder gives no entries.
std::vector<fs::path> ClassEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Falls back to the numeric user id when the password database has no entry.
std::string UserName() {
    if (const passwd* user = getpwuid(geteuid())) return user->pw_name;
    return std::to_string(geteuid());
}

// The effective group, the process's supplementary groups, and the groups the database lists for
// the user in up to 64 slots; if getgrouplist fails, the database groups are left out.
std::set<gid_t> UserGroups() {
    std::set<gid_t> groups{getegid()};
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> list(static_cast<std::size_t>(count));
        if (getgroups(count, list.data()) == count) groups.insert(list.begin(), list.end());
    }
    // Memberships given since this login count too: they act at the next login.
    if (const passwd* user = getpwuid(geteuid())) {
        int listed = 64;
        std::vector<gid_t> list(static_cast<std::size_t>(listed));
        if (getgrouplist(user->pw_name, user->pw_gid, list.data(), &listed) >= 0)
            groups.insert(list.begin(), list.begin() + listed);
    }
    return groups;
}

}  // namespace

// When two folders hold a file of the same name, emplace keeps the one from the earlier folder in
// roots.ruleFolders; the map then yields all files in name order, whichever folder each is in.
std::vector<RuleFile> GatherRules(const Roots& roots) {
    std::map<std::string, fs::path> byName;  // udev reads the files in name order
    for (const fs::path& folder : roots.ruleFolders)
        for (const fs::path& file : ClassEntries(folder))
            if (file.extension() == ".rules") byName.emplace(file.filename().string(), file);
    std::vector<RuleFile> rules;
    for (const auto& [name, path] : byName) rules.push_back({path, ReadSmall(path)});
    return rules;
}

// A node with no USB device above it keeps an empty identity and stays outside the family; when
// either ID gives no value from ParseHex4, the raw text is kept lower-cased, also outside the
// family.
std::vector<HidrawNode> GatherHidraw(const Roots& roots) {
    std::vector<HidrawNode> nodes;
    for (const fs::path& entry : ClassEntries(roots.sys / "class" / "hidraw")) {
        HidrawNode node;
        node.node = (roots.dev / entry.filename()).string();
        if (const auto usb = FindUp(roots.sys, entry, "idVendor")) {
            const std::string vendor = Trimmed(ReadSmall(*usb / "idVendor"));
            const std::string product = Trimmed(ReadSmall(*usb / "idProduct"));
            const auto vendorId = ParseHex4(vendor), productId = ParseHex4(product);
            if (vendorId && productId) {
                node.vendorProduct = VendorProductText({*vendorId, *productId});
                node.family = InFamily({*vendorId, *productId});
            } else {
                node.vendorProduct = Lower(vendor + ":" + product);
            }
        }
        node.openable = Openable(node.node);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// When the node cannot be stat'ed, the group stays empty and userInGroup false.
std::vector<SerialPort> GatherSerial(const Roots& roots) {
    std::vector<SerialPort> ports;
    const std::set<gid_t> groups = UserGroups();
    for (const fs::path& entry : ClassEntries(roots.sys / "class" / "tty")) {
        const std::string name = entry.filename().string();
        if (!name.starts_with("ttyUSB") && !name.starts_with("ttyACM")) continue;
        SerialPort port;
        port.node = (roots.dev / name).string();
        struct stat facts {};
        if (::stat(port.node.c_str(), &facts) == 0) {
            if (const group* g = getgrgid(facts.st_gid)) port.group = g->gr_name;
            port.userInGroup = groups.count(facts.st_gid) != 0;
        }
        port.openable = Openable(port.node);
        // The USB-serial port device above the tty holds the timer and the driver.
        if (const auto device = FindUp(roots.sys, entry, "latency_timer")) {
            std::error_code error;
            // The driver is the last part of the driver symlink, e.g. ftdi_sio; an unreadable link
            // leaves it empty.
            const fs::path driver = fs::read_symlink(*device / "driver", error);
            if (!error) port.driver = driver.filename().string();
            const std::string text = Trimmed(ReadSmall(*device / "latency_timer"));
            // At most five digits keeps stoi within int range, and the digit test rejects signs
            // and other text, so stoi cannot throw here.
            if (!text.empty() && text.size() < 6 && std::all_of(text.begin(), text.end(), ::isdigit))
                port.latencyTimerMs = std::stoi(text);
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

// Process folders are the all-digit names, and each comm is compared in full. The set drops
// duplicates and sorts, so ModemManager comes before brltty.
std::vector<std::string> GatherGrabbers(const Roots& roots) {
    std::set<std::string> found;
    for (const fs::path& entry : ClassEntries(roots.proc)) {
        const std::string pid = entry.filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
        const std::string comm = Trimmed(ReadSmall(entry / "comm"));
        if (comm == "ModemManager" || comm == "brltty") found.insert(comm);
    }
    return {found.begin(), found.end()};
}

// Malformed reads as Unreadable, and entries is counted only for a loaded table.
CredentialFacts GatherCredentials(const utility::CredentialSource& source) {
    CredentialFacts facts;
    const auto load = utility::LoadTrustedCredentialTable(source);
    facts.path = load.path.string();
    facts.problem = load.problem;
    using Status = utility::CredentialTableLoad::Status;
    switch (load.status) {
    case Status::Loaded:
        facts.state = CredentialFacts::State::Trusted;
        facts.entries = load.table.size();
        break;
    case Status::Missing: facts.state = CredentialFacts::State::Missing; break;
    case Status::Untrusted: facts.state = CredentialFacts::State::Untrusted; break;
    case Status::Unreadable:
    case Status::Malformed: facts.state = CredentialFacts::State::Unreadable; break;
    }
    return facts;
}

JournalFacts GatherJournal(const journal::JournalLocation& location) {
    // The doctor only looks: a journal or folder it made (as root, say) would lock the
    // operators out of it.
    JournalFacts facts{location.file.string(), location.systemWide, false, false, ""};
    // AT_EACCESS tests with the effective user and group, the ids an open would use.
    const auto may = [](const fs::path& path, int mode) {
        return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
    };
    const fs::path folder = location.file.has_parent_path() ? location.file.parent_path() : fs::path(".");
    struct stat file {};
    if (::stat(location.file.c_str(), &file) == 0) {
        facts.exists = true;
        // The first failing test names the problem; writable holds only when none fails.
        if (!S_ISREG(file.st_mode))
            facts.problem = "not a regular file";
        else if (!may(location.file, R_OK | W_OK))
            facts.problem = "this user may not write it";
        else if (!may(folder, W_OK | X_OK))  // SQLite makes its -wal and -shm files beside it
            facts.problem = "this user may not write its folder " + folder.string();
        else if (!journal::LooksLikeJournal(location.file))
            facts.problem = "not an SQLite file";
        facts.writable = facts.problem.empty();
        return facts;
    }
    // Absent: the programs would create it, and any missing per-user folder, below the
    // nearest folder that exists; the system-wide folder they never create.
    fs::path existing = folder;
    std::error_code error;
    // For a per-user journal, climbs to the nearest existing ancestor: for a/b/j.sqlite with
    // neither a/b nor a present, existing goes a/b, a, then ".". A system-wide folder is tested as
    // it is.
    while (!location.systemWide && !fs::exists(existing, error)) {
        const fs::path up = existing.parent_path();
        existing = up.empty() ? fs::path(".") : up;
        if (up.empty()) break;
    }
    if (!fs::is_directory(existing, error))
        facts.problem = existing.string() + " is not a folder";
    else if (!may(existing, W_OK | X_OK))
        facts.problem = "this user may not write " + existing.string();
    facts.writable = facts.problem.empty();
    return facts;
}

Facts GatherFacts(const Roots& roots, const utility::CredentialSource& source,
                  const journal::JournalLocation& location) {
    Facts facts;
    facts.user = UserName();
    facts.rules = GatherRules(roots);
    facts.hidraw = GatherHidraw(roots);
    facts.serial = GatherSerial(roots);
    facts.grabbers = GatherGrabbers(roots);
    facts.credentials = GatherCredentials(source);
    facts.journal = GatherJournal(location);
    return facts;
}

// Default Roots, the system credential source and the located journal: the station as it is now.
std::vector<Finding> ExamineStation() {
    return RunChecks(GatherFacts(Roots{}, utility::SystemCredentialSource(), journal::LocateJournal()));
}

// Empty when every finding is ok, so a caller can show nothing.
std::string StationSummary() {
    const std::string summary = Summary(ExamineStation());
    return summary.empty() ? "" : "The station doctor (orvane doctor) found:\r\n\r\n" + summary;
}

}  // namespace orv::doctor
