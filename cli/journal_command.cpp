/*
 * Registers the journal subcommand, which prints the station's journal filtered as text, JSON
 * lines or CSV, and its push subcommand, which copies entries into the PostgreSQL database named
 * in a settings file. Both callbacks share one JournalOptions object that CLI11 fills while
 * parsing. The journal callback returns when push was given, so only one of Read and Push does its
 * work. Each reports through Session: an event on the session's output, and the code in
 * session.exit, which main returns.
 */
#include "cli/journal_command.h"

#include <iostream>
#include <memory>

#include "journal/entry_format.h"
#include "journal/journal_location.h"
#include "journal/postgres_push.h"

namespace orv::cli {

namespace {

// Parsed option values. since is normalised only when not empty, and settings starts as the
// journal's default settings file.
struct JournalOptions {
    std::string since;
    std::string device;
    std::string operation;
    std::string job;
    bool csv = false;
    std::string settings = journal::kJournalSettingsFile;
};

// Checks the options, writes the filtered entries to standard output and, unless the form is CSV,
// ends with a result that counts them.
void Read(const JournalOptions& options, Session& session) {
    // --csv and the program-wide --json both choose the entry format, so giving both is a usage
    // error.
    if (options.csv && session.json) {
        session.Out().Result({"", ExitCode::Usage, "--csv and --json exclude each other"});
        session.exit = ExitCode::Usage;
        return;
    }
    // The filter's first field is the since bound; it starts empty and is set only after the value
    // normalises.
    journal::EntryFilter filter{"", options.device, options.operation, options.job};
    if (!options.since.empty()) {
        // NormaliseSince gives nothing for a value that is not a UTC date or time of the form
        // shown in the usage text.
        const auto since = journal::NormaliseSince(options.since);
        if (!since) {
            session.Out().Result({"", ExitCode::Usage, "--since takes a UTC date or time: YYYY-MM-DD[THH:MM[:SS]]"});
            session.exit = ExitCode::Usage;
            return;
        }
        filter.since = *since;
    }
    const journal::JournalLocation location = journal::LocateJournal();
    std::error_code error;
    // CSV gets no result line after its rows. This is set before the early return below, so it
    // also holds when there is no journal file yet.
    session.resultLine = !options.csv;
    // A missing journal is not an error: nothing is written and session.exit is left as it was.
    // The error_code overload returns false instead of throwing, so a failed check also ends here.
    if (!std::filesystem::exists(location.file, error)) return;  // nothing journalled yet
    journal::JournalStore store(location.file, location.fileMode);
    const auto entries = store.Read(filter);
    // A failed read is reported even in CSV form, so the result line is turned back on first.
    if (!entries) {
        session.resultLine = true;
        session.Out().Result({"", ExitCode::Failed, store.Problem()});
        session.exit = ExitCode::Failed;
        return;
    }
    if (options.csv)
        journal::WriteCsv(std::cout, *entries);
    else if (session.json)
        journal::WriteJsonLines(std::cout, *entries);
    else
        journal::WriteText(std::cout, *entries);
    // Flushed so the entries, written through std::cout, come out before the result event on the
    // session's output.
    std::cout.flush();
    if (!options.csv) session.Out().Result({"", ExitCode::Success, std::to_string(entries->size()) + " entries"});
}

// Reads the push setting, copies the journal's new entries to the database, and reports the
// copied, already-there and refused counts as text and data.
void Push(const JournalOptions& options, Session& session) {
    std::string problem;
    // When ReadJournalSettings fails it leaves its reason in problem. A file that reads but names
    // no connection gets its own text here.
    const auto settings = journal::ReadJournalSettings(options.settings, problem);
    if (settings && settings->connection.empty())
        problem = options.settings + " has no push setting (push = <libpq connection string>)";
    // Both cases stop the push before the journal store is opened.
    if (!settings || settings->connection.empty()) {
        session.Out().Result({"", ExitCode::Failed, problem});
        session.exit = ExitCode::Failed;
        return;
    }
    const journal::JournalLocation location = journal::LocateJournal();
    journal::JournalStore store(location.file, location.fileMode);
    const journal::PushReport report = journal::PushJournal(store, settings->connection);
    // The counts go into the data whether the push finished or stopped, so a caller sees how far
    // it got.
    nlohmann::json data{{"copied", report.copied}, {"already_there", report.alreadyThere}};
    if (!report.ok) {
        // Without a connection there is no server name to give; the problem names it.
        const std::string where = report.target.empty() ? "push" : "push to " + report.target;
        session.Out().Result({"", ExitCode::Failed, where + " stopped: " + report.problem, data});
        session.exit = ExitCode::Failed;
        return;
    }
    data["target"] = report.target;
    // For 12 copied and 3 already there the text reads "12 entries copied to T (3 were there from
    // an interrupted push)". With 0 already there, the parenthesis is left out.
    std::string text = std::to_string(report.copied) + " entries copied to " + report.target +
                       (report.alreadyThere ? " (" + std::to_string(report.alreadyThere) +
                                                  " were there from an interrupted push)"
                                            : "");
    if (!report.refused.empty()) {
        // The others landed; these stay on the station and are tried at every push.
        nlohmann::json refused = nlohmann::json::array();
        // Each refusal becomes a warning message and one element of data's refused array.
        for (const journal::Refusal& r : report.refused) {
            session.Out().Message("", MessageIcon::Warning, "entry " + r.id + " refused by the server: " + r.problem, "");
            refused.push_back({{"id", r.id}, {"problem", r.problem}});
        }
        data["refused"] = refused;
        text += "; " + std::to_string(report.refused.size()) +
                " refused by the server (kept, and tried again at the next push)";
    }
    // Any refused entry makes the run Failed even though the others were copied.
    session.exit = report.refused.empty() ? ExitCode::Success : ExitCode::Failed;
    session.Out().Result({"", session.exit, text, data});
}

}  // namespace

// Options live in a shared_ptr that both callbacks capture, so they outlive this function until
// the callbacks run.
void RegisterJournalCommand(CLI::App& app, Session& session) {
    auto options = std::make_shared<JournalOptions>();
    CLI::App* command = app.add_subcommand("journal", "the station's journal of device operations");
    command->add_option("--since", options->since, "entries from this UTC date or time on (YYYY-MM-DD[THH:MM[:SS]])");
    command->add_option("--device", options->device, "entries of devices whose instance or vvvv:pppp has this");
    command->add_option("--operation", options->operation, "entries of this operation (e.g. \"flash\")");
    command->add_option("--job", options->job, "entries of this station job (its name)");
    // --json is the program's: one JSON object per entry and line, then the result.
    command->add_flag("--csv", options->csv, "comma-separated values with a header row");
    CLI::App* push = command->add_subcommand("push", "copy new entries, exactly once, into the shared PostgreSQL database");
    push->add_option("--settings", options->settings, "the file with the push setting")->capture_default_str();
    push->callback([options, &session] { Push(*options, session); });
    // This callback also runs when push was given; returning then keeps a read from running beside
    // the push.
    command->callback([options, command, &session] {
        if (command->got_subcommand("push")) return;
        Read(*options, session);
    });
}

}  // namespace orv::cli
