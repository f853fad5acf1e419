/*
 * Decides which credential table a login reads and loads it only after the trust checks of
 * table_trust.h. Check opens a path through OpenTableFile and turns the outcome into a
 * CredentialTableLoad, keeping the file open only when Loaded. PerUserAllowed runs Check on
 * utility.conf, then ParseUtilitySettings on that same open file. LoadTrustedCredentialTable tries
 * the system table first and consults the setting only when that table is Missing, then reads the
 * chosen table from its open descriptor; LocateCredentialTable makes the same choice by path and
 * reads nothing.
 */
#include "access/credential_source.h"

#include <unistd.h>

#include "access/table_trust.h"

namespace orv::utility {

namespace {

using Status = CredentialTableLoad::Status;

constexpr std::string_view kPerUserKey = "per-user-credentials";
// 64 << 10 is 65536 bytes, the "64 KiB" of the TooLarge message.
constexpr std::size_t kMaxSettingBytes = 64 << 10;

// Strips spaces and tabs at both ends and a trailing '\r', so CRLF lines and indented keys parse
// like plain ones.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Opens path and checks what was opened; Loaded, with file open, when it is present
// and trusted; Missing when absent.
CredentialTableLoad Check(const std::filesystem::path& path, const TableOwners& owners, OpenFd& file) {
    CredentialTableLoad check;
    check.path = path;
    TableFacts facts;
    switch (OpenTableFile(path, facts, file, check.problem)) {
    case Presence::Missing:
        // Missing keeps the default status, which callers treat as no table rather than as an
        // error.
        return check;
    case Presence::Refused:
        check.status = Status::Untrusted;
        return check;
    case Presence::Failed:
        check.status = Status::Unreadable;
        return check;
    case Presence::Present:
        check.problem = TrustProblem(facts, owners);
        // A symbolic link at the end comes back Present without an open file; TrustProblem names
        // it, so it lands here as Untrusted.
        check.status = check.problem.empty() ? Status::Loaded : Status::Untrusted;
        break;
    }
    // Closing here means a caller can only read from a file that passed every check.
    if (check.status != Status::Loaded) file = OpenFd();
    return check;
}

// Whether utility.conf allows a per-user table; a setting file that is refused says why.
CredentialTableLoad PerUserAllowed(const CredentialSource& source, bool& allowed) {
    allowed = false;
    OpenFd file;
    // No user is named, so neither the setting file nor its folders may belong to the running
    // user.
    CredentialTableLoad setting = Check(source.configFolder / "utility.conf", {source.systemOwner, {}}, file);
    // Missing comes back as is with allowed still false: an absent utility.conf means no per-user
    // table.
    if (setting.status != Status::Loaded) return setting;
    std::string text;
    switch (ReadOpenFile(file.Get(), kMaxSettingBytes, text, setting.problem)) {
    case ReadOutcome::Read:
        if (!ParseUtilitySettings(text, allowed, setting.problem)) setting.status = Status::Malformed;
        break;
    case ReadOutcome::TooLarge:
        setting.status = Status::Malformed;
        setting.problem = "larger than 64 KiB";
        break;
    case ReadOutcome::Failed:
        setting.status = Status::Unreadable;
        break;
    }
    return setting;
}

}  // namespace

// The real uid names the user whose per-user table may be trusted; an empty userTable, which
// UserCredentialTablePath gives without an absolute XDG_CONFIG_HOME or HOME, is never chosen.
CredentialSource SystemCredentialSource() { return {"/etc/orvane", UserCredentialTablePath(), 0, getuid()}; }

bool ParseUtilitySettings(std::string_view text, bool& perUserCredentials, std::string& problem) {
    perUserCredentials = false;
    // number counts blank and comment lines too, so "line N" is the file's own line.
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.starts_with('#')) continue;
        const std::size_t equals = line.find('=');
        const std::string_view key = Trim(line.substr(0, equals));
        // A line without '=' has an empty value, so a bare per-user-credentials fails the
        // yes-or-no check.
        const std::string_view value = equals == std::string_view::npos ? "" : Trim(line.substr(equals + 1));
        if (key != kPerUserKey) {
            problem = "line " + std::to_string(number) + ": unknown setting";
            return false;
        }
        if (value != "yes" && value != "no") {
            problem = "line " + std::to_string(number) + ": " + std::string(kPerUserKey) + " takes yes or no";
            return false;
        }
        // A repeated key is accepted; the last one wins.
        perUserCredentials = value == "yes";
    }
    return true;
}

std::filesystem::path LocateCredentialTable(const CredentialSource& source) {
    const std::filesystem::path system = source.configFolder / "credentials";
    std::error_code error;
    // Any type but not_found, a dangling link or a lookup error included, keeps the system table,
    // which LoadTrustedCredentialTable then checks.
    if (std::filesystem::symlink_status(system, error).type() != std::filesystem::file_type::not_found) return system;
    bool allowed = false;
    // The setting's status is not looked at here; only allowed counts.
    PerUserAllowed(source, allowed);
    return allowed && !source.userTable.empty() ? source.userTable : system;
}

CredentialTableLoad LoadTrustedCredentialTable(const CredentialSource& source) {
    // Only an absent system table hands over; one that is there but refused is reported.
    OpenFd file;
    CredentialTableLoad check = Check(source.configFolder / "credentials", {source.systemOwner, {}}, file);
    if (check.status == Status::Missing) {
        bool allowed = false;
        // An absent setting file, or one loaded and parsed, lets the choice go on; any other
        // status ends the load with the setting's reason.
        if (CredentialTableLoad setting = PerUserAllowed(source, allowed);
            setting.status != Status::Loaded && setting.status != Status::Missing) {
            // Reported against the table the setting would have chosen between.
            setting.problem = "setting file " + setting.path.string() + ": " + setting.problem;
            setting.path = check.path;
            return setting;
        }
        // Without a per-user table the system table's Missing result stands.
        if (!allowed || source.userTable.empty()) return check;
        // The per-user table must be the user's own; its folders may be root's, the system owner's
        // or the user's.
        check = Check(source.userTable, {source.systemOwner, source.user}, file);
    }
    // The content comes from the file the checks were made on.
    return check.status == Status::Loaded ? ReadCredentialTable(file.Get(), check.path) : check;
}

}  // namespace orv::utility
