// orvane-credentials: adds, removes and lists the entries of Orvane Utility's
// credential table. Passwords are read without echo and stored only as Argon2id
// hash strings; neither is ever printed.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cmdline/parse_line.h"
#include "cmdline/password_prompt.h"
#include "cmdline/version.h"
#include "tools/table_file.h"
#include "ui/dialog/wipe_text.h"
#include "access/credential_source.h"
#include "access/credential_table.h"
#include "access/roles.h"

namespace {

using orv::utility::CredentialEntry;

// These limits are in UTF-8 characters as Characters counts them; Add refuses a STAFF, CUSTOMER or
// password beyond them.
constexpr std::size_t kStaffLimit = 64;      // characters the Staff edit takes
constexpr std::size_t kCustomerLimit = 128;  // characters the Customer edit takes
constexpr std::size_t kPasswordLimit = 64;   // characters the PW edit takes

constexpr const char* kProgram = "orvane-credentials";

int Usage(const std::string& problem) {
    return orv::cmdline::Usage(kProgram, problem);
}

// UTF-8 characters, as the edits count them.
std::size_t Characters(const std::string& text) {
    std::size_t count = 0;
    // Every byte except a continuation byte (10xxxxxx) adds one, so each UTF-8 sequence counts
    // once: "é" (C3 A9) counts 1 and "ab" counts 2.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// One line from standard input; on a terminal with the echo turned off.
std::optional<std::string> ReadSecretLine(const char* prompt) {
    using orv::cmdline::SecretRead;
    std::string line;
    std::string problem;
    // On a terminal the reader is given the prompt and standard error; from a pipe or file one
    // line is read with no prompt.
    const SecretRead read = isatty(STDIN_FILENO)
                                ? orv::cmdline::ReadSecretAtTerminal(STDIN_FILENO, STDERR_FILENO, prompt, line, problem)
                                : orv::cmdline::ReadSecretLine(STDIN_FILENO, line, problem);
    // Any outcome but Read gives nullopt, and whatever was read so far is wiped. Only Failed
    // prints its problem.
    if (read != SecretRead::Read) {
        if (read == SecretRead::Failed) std::cerr << "orvane-credentials: " << problem << "\n";
        orv::ui::WipeText(line);
        return std::nullopt;
    }
    return line;
}

// The password for a new entry; a terminal is asked twice.
std::optional<std::string> ReadPassword() {
    auto password = ReadSecretLine("Password: ");
    if (!password) return std::nullopt;
    // Only a terminal is asked twice. The second copy is wiped whether or not it matches, and the
    // first one too when they differ.
    if (isatty(STDIN_FILENO)) {
        auto again = ReadSecretLine("Password again: ");
        const bool same = again && *again == *password;
        if (again) orv::ui::WipeText(*again);
        if (!same) {
            orv::ui::WipeText(*password);
            std::cerr << "orvane-credentials: the passwords differ\n";
            return std::nullopt;
        }
    }
    return password;
}

// What the command line named: an entry's role and identifiers.
struct Identifiers {
    std::string role;
    std::string staff;
    std::optional<std::string> customer;
};

int Add(const std::filesystem::path& path, const Identifiers& given) {
    int role = 0;
    // ROLE must be a whole number to its end. For "2x", stoi stops at used=1, not the size 2.
    // Non-numbers and out-of-range values throw. Each of these cases leaves role at 0 for the
    // IsOperatorRole check.
    try {
        std::size_t used = 0;
        role = std::stoi(given.role, &used);
        if (used != given.role.size()) role = 0;
    } catch (const std::exception&) {
        role = 0;
    }
    if (!orv::access::IsOperatorRole(role)) return Usage("ROLE must be " + orv::access::OperatorRoleNumbers());
    CredentialEntry entry;
    entry.role = static_cast<orv::access::OperatorRole>(role);
    entry.staff = given.staff;
    entry.customer = given.customer;
    // The argument limits are checked before the lock is taken, so a bad argument is refused
    // without touching the table.
    if (Characters(entry.staff) > kStaffLimit) return Usage("STAFF is longer than 64 characters");
    if (entry.customer && Characters(*entry.customer) > kCustomerLimit)
        return Usage("CUSTOMER is longer than 128 characters");

    // The lock lives until return, so the read, the append and the replace happen while it is
    // held. The password is asked for only after the table has read, so a table that cannot be
    // edited fails before anything is typed.
    const orv::tools::TableLock lock(path, true);
    if (!lock.Held()) return 1;
    auto file = orv::tools::ReadTable(path, orv::tools::TableUse::Edit);
    if (!file) return 1;
    auto password = ReadPassword();
    if (!password) {
        std::cerr << "orvane-credentials: no password given\n";
        return 1;
    }
    const std::size_t length = Characters(*password);
    // An empty line counts 0 and is refused, as is one over 64 characters.
    if (length == 0 || length > kPasswordLimit) {
        orv::ui::WipeText(*password);
        std::cerr << "orvane-credentials: the password must have 1 to 64 characters\n";
        return 1;
    }
    entry.hash = orv::utility::HashPassword(*password);
    // The password is wiped right after hashing, before the result is checked. An empty hash
    // string means hashing failed.
    orv::ui::WipeText(*password);
    if (entry.hash.empty()) {
        std::cerr << "orvane-credentials: hashing the password failed\n";
        return 1;
    }
    // No existing entry is compared: an entry with the same identifiers is added beside any
    // already there.
    file->table.push_back(std::move(entry));
    return orv::tools::ReplaceTable(*file) ? 0 : 1;
}

int Remove(const std::filesystem::path& path, const Identifiers& given) {
    const orv::tools::TableLock lock(path, false);
    if (!lock.Held()) return 1;
    auto file = orv::tools::ReadTable(path, orv::tools::TableUse::Edit);
    if (!file) return 1;
    // Staff must match exactly and customer as an optional. An entry without a customer goes only
    // when none was given; one with a customer goes only for the same text. Every match is
    // removed, duplicates included.
    const auto removed = std::erase_if(
        file->table, [&](const CredentialEntry& e) { return e.staff == given.staff && e.customer == given.customer; });
    // When nothing matched, the table is not rewritten.
    if (removed == 0) {
        std::cerr << "orvane-credentials: no entry with these identifiers\n";
        return 1;
    }
    if (!orv::tools::ReplaceTable(*file)) return 1;
    std::cout << "removed " << removed << (removed == 1 ? " entry\n" : " entries\n");
    return 0;
}

int List(const std::filesystem::path& path) {
    // Listing takes no lock and reads with TableUse::Read.
    const auto file = orv::tools::ReadTable(path, orv::tools::TableUse::Read);
    if (!file) return 1;
    // Identifiers as the file writes them, so blanks and other bytes stay visible.
    std::cout << "ROLE\tCUSTOMER\tSTAFF\n";
    for (const CredentialEntry& e : file->table)
        std::cout << int{e.role} << "\t" << (e.customer ? orv::utility::PercentEncode(*e.customer) : "*") << "\t"
                  << orv::utility::PercentEncode(e.staff) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string table;
    Identifiers given;
    CLI::App app("Adds, removes and lists the entries of Orvane Utility's credential table.", kProgram);
    app.set_help_flag("-h,--help", "Show this text and exit");
    app.set_version_flag("--version", orv::cmdline::VersionText(kProgram));
    app.add_option("--table", table, "The credential table to edit")->option_text("PATH");
    // One command; its absence is reported after the parse, so a wrong argument is named first.
    app.require_subcommand(0, 1);
    // --table may also follow the command.
    app.fallthrough();
    // The callback sets the optional only when CUSTOMER appears, so an absent one stays nullopt
    // rather than an empty string. Remove's match and Add's "any Customer text" entry both depend
    // on that difference.
    const auto optionalText = [](std::optional<std::string>& field) {
        return [&field](const std::string& text) { field = text; };
    };
    CLI::App* add = app.add_subcommand("add", "Add an entry; the password is asked for");
    add->add_option("ROLE", given.role, orv::access::OperatorRoleNumbers())->required();
    add->add_option("STAFF", given.staff, "Staff identifier")->required();
    add->add_option_function<std::string>("CUSTOMER", optionalText(given.customer),
                                          "Customer identifier; without it the entry matches any Customer text");
    CLI::App* remove = app.add_subcommand("remove", "Remove the entries with exactly these identifiers");
    remove->add_option("STAFF", given.staff, "Staff identifier")->required();
    remove->add_option_function<std::string>("CUSTOMER", optionalText(given.customer), "Customer identifier");
    app.add_subcommand("list", "Show role, customer and staff of every entry");
    app.footer("add ROLE STAFF [CUSTOMER], remove STAFF [CUSTOMER], list; ROLE: " + orv::access::OperatorRoleNumbers() +
               ".\n"
               "Without CUSTOMER an entry matches any Customer text. COMMAND --help shows a\n"
               "command's arguments.\n"
               "Default table: " +
               orv::utility::LocateCredentialTable(orv::utility::SystemCredentialSource()).string() +
               "\n(the table Orvane Utility reads)");
    // ParseLine gives a status when the line is already answered: help, version or a refused
    // argument.
    if (const auto status = orv::cmdline::ParseLine(app, argc, argv, orv::cmdline::WrongLine::Refused)) return *status;
    if (app.get_subcommands().empty()) return Usage("a command is required: add, remove or list");
    std::filesystem::path path = table;
    // Without --table the system default is used; an empty result is reported as a usage error.
    if (path.empty()) path = orv::utility::LocateCredentialTable(orv::utility::SystemCredentialSource());
    if (path.empty()) return Usage("no table: give --table PATH, or set HOME");
    // The parse allows at most one command, so when neither add nor remove was parsed, list is the
    // one left.
    if (add->parsed()) return Add(path, given);
    if (remove->parsed()) return Remove(path, given);
    return List(path);  // the one command left
}
