/*
 * Parses, writes and loads the ROLE:CUSTOMER:STAFF:HASH credential table and matches logins
 * against it. ParseCredentialTable splits text into lines and hands each to ParseEntry, which
 * splits fields, checks the role against roles.h, percent-decodes customer and staff and checks
 * the hash's shape; FormatCredentialTable writes the reverse with PercentEncode.
 * ReadCredentialTable reads an open descriptor through ReadOpenFile and parses it, and
 * LoadCredentialTable opens a path first. HashPassword and VerifyPassword wrap libsodium's
 * Argon2id string functions, which MatchCredentials calls for each entry whose customer and staff
 * fit.
 */
#include "access/credential_table.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "access/table_trust.h"

namespace orv::utility {

namespace {

// Only this exact field means no customer; a customer that really is "*" is written %2A, which
// decodes to "*" without matching this literal.
constexpr std::string_view kAbsentCustomer = "*";
constexpr std::string_view kHashPrefix = "$argon2id$";
// 1 << 20 is 1048576 bytes, the "1 MiB" of the TooLarge message.
constexpr std::size_t kMaxTableBytes = 1 << 20;

// The RFC 3986 unreserved set: the only bytes PercentEncode writes as they are.
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Literal bytes a hand-edited field may hold besides escapes.
bool Literal(unsigned char c) { return c > 0x20 && c != 0x7F && c != ':' && c != '%'; }

// Accepts upper- or lower-case hex after '%'; any byte that is neither an escape nor Literal
// refuses the whole field. Example: "a%3Ab" gives "a:b".
std::optional<std::string> PercentDecode(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c == '%') {
            // An escape cut short fails: "%4" has size 2, and i + 2 equals it.
            if (i + 2 >= field.size()) return std::nullopt;
            const int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            text.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (Literal(c)) {
            text.push_back(static_cast<char>(c));
        } else {
            return std::nullopt;
        }
    }
    return text;
}

bool ValidHash(std::string_view hash) {
    // crypto_pwhash_STRBYTES counts the terminating NUL, hence >=, so a hash that passes fits the
    // buffer HashPassword fills.
    if (!hash.starts_with(kHashPrefix) || hash.size() >= crypto_pwhash_STRBYTES) return false;
    for (unsigned char c : hash)
        if (!Literal(c)) return false;
    return true;
}

std::optional<CredentialEntry> ParseEntry(std::string_view line, std::string& why) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t colon = line.find(':', start);
        // When colon is npos, colon - start still reaches the end, so the last field takes the
        // rest; a trailing ':' makes an empty fifth field and fails the count.
        fields.push_back(line.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (fields.size() != 4) {
        why = "expected ROLE:CUSTOMER:STAFF:HASH";
        return std::nullopt;
    }
    CredentialEntry entry;
    int role = 0;
    for (char c : fields[0]) {
        // Testing role > 255 before each step keeps it at most 2559, so a long digit run cannot
        // overflow; a non-digit or a too-large value sets -1, which IsOperatorRole refuses.
        // Leading zeros pass: "01" is role 1.
        if (c < '0' || c > '9' || role > 255) {
            role = -1;
            break;
        }
        role = role * 10 + (c - '0');
    }
    // An empty field leaves role 0, which is refused as well.
    if (fields[0].empty() || !access::IsOperatorRole(role)) {
        why = "unknown role";
        return std::nullopt;
    }
    entry.role = static_cast<access::OperatorRole>(role);
    // Anything but "*", empty text included, must decode; "" becomes an empty customer, which is
    // compared.
    if (fields[1] != kAbsentCustomer) {
        entry.customer = PercentDecode(fields[1]);
        if (!entry.customer) {
            why = "bad customer field";
            return std::nullopt;
        }
    }
    const auto staff = PercentDecode(fields[2]);
    if (!staff) {
        why = "bad staff field";
        return std::nullopt;
    }
    entry.staff = *staff;
    if (!ValidHash(fields[3])) {
        why = "not an Argon2id hash string";
        return std::nullopt;
    }
    entry.hash = fields[3];
    return entry;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string field;
    // Each byte outside the unreserved set becomes %XX in upper-case hex: "a:b" gives "a%3Ab".
    for (unsigned char c : text) {
        if (Unreserved(c)) {
            field.push_back(static_cast<char>(c));
        } else {
            field.push_back('%');
            field.push_back(kHex[c >> 4]);
            field.push_back(kHex[c & 0x0F]);
        }
    }
    return field;
}

std::filesystem::path UserCredentialTablePath() {
    // Only absolute values count: a relative or empty XDG_CONFIG_HOME falls back to HOME, and a
    // relative HOME gives the empty path meaning no per-user table.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::filesystem::path(config) / "orvane" / "credentials";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "orvane" / "credentials";
    return {};
}

bool ParseCredentialTable(std::string_view text, CredentialTable& table, std::string& problem) {
    table.clear();
    std::size_t number = 0;
    while (!text.empty()) {
        // Skipped lines are counted too, so a problem's line number is the file's.
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Drops the '\r' of a CRLF line.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;
        std::string why;
        auto entry = ParseEntry(line, why);
        if (!entry) {
            problem = "line " + std::to_string(number) + ": " + why;
            // Cleared so a refused table never hands out the entries before the bad line.
            table.clear();
            return false;
        }
        table.push_back(std::move(*entry));
    }
    return true;
}

CredentialTableLoad LoadCredentialTable(const std::filesystem::path& path) {
    CredentialTableLoad load;
    load.path = path;
    // An empty path, as from UserCredentialTablePath, is a Missing load.
    if (path.empty()) return load;
    // O_NONBLOCK keeps a FIFO from holding the open; links are followed, since no trust checks are
    // made here.
    const OpenFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0 && errno == ENOENT) return load;
    struct stat st;
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0) {
        load.status = CredentialTableLoad::Status::Unreadable;
        // || short-circuits, so errno is that of whichever call failed, open or fstat.
        load.problem = std::strerror(errno);
        return load;
    }
    if (!S_ISREG(st.st_mode)) {
        load.status = CredentialTableLoad::Status::Unreadable;
        load.problem = "not a regular file";
        return load;
    }
    return ReadCredentialTable(file.Get(), path);
}

CredentialTableLoad ReadCredentialTable(int fd, const std::filesystem::path& path) {
    using Status = CredentialTableLoad::Status;
    CredentialTableLoad load;
    load.path = path;
    std::string text;
    switch (ReadOpenFile(fd, kMaxTableBytes, text, load.problem)) {
    case ReadOutcome::Read:
        break;
    case ReadOutcome::TooLarge:
        load.status = Status::Malformed;
        load.problem = "larger than 1 MiB";
        return load;
    case ReadOutcome::Failed:
        load.status = Status::Unreadable;
        return load;
    }
    if (!ParseCredentialTable(text, load.table, load.problem)) {
        load.status = Status::Malformed;
        return load;
    }
    load.status = Status::Loaded;
    return load;
}

std::string FormatCredentialTable(const CredentialTable& table) {
    // The header is a '#' line, so ParseCredentialTable skips it when the text is read back.
    std::string text = "# Orvane Utility credential table: ROLE:CUSTOMER:STAFF:HASH, edited with orvane-credentials.\n";
    // std::to_string widens the uint8_t role to int, so it is written in decimal rather than as a
    // byte.
    for (const CredentialEntry& e : table)
        text += std::to_string(e.role) + ":" + (e.customer ? PercentEncode(*e.customer) : std::string("*")) + ":" +
                PercentEncode(e.staff) + ":" + e.hash + "\n";
    return text;
}

std::string HashPassword(std::string_view password, HashCost cost) {
    // sodium_init returns 1 when already initialised, which still counts as success, so calling it
    // on every hash is fine.
    if (sodium_init() < 0) return {};
    const bool minimal = cost == HashCost::Minimal;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(),
                              minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    // crypto_pwhash_str_alg NUL-terminates the buffer, so the string ends where the hash does.
    return hash;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    // The parameters come from the stored string, so hashes made with either HashCost verify the
    // same way.
    return sodium_init() >= 0 && crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

access::OperatorRole MatchCredentials(const CredentialTable& table, std::string_view customer, std::string_view staff,
                                      std::string_view password) {
    access::OperatorRole role = access::kNoOperator;
    // Every entry whose staff matches, and whose customer matches when it has one, is verified
    // with no early exit; the last that verifies wins. An empty table gives kNoOperator.
    for (const CredentialEntry& entry : table) {
        if (entry.staff != staff || (entry.customer && *entry.customer != customer)) continue;
        if (VerifyPassword(entry.hash, password)) role = entry.role;
    }
    return role;
}

}  // namespace orv::utility
