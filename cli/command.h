// How a subcommand joins orvane: a registration function adds it to the CLI11 app and
// sets its callback, which runs the command and leaves its exit code in the session.
// Adding a subcommand is one more entry in kCommands (main.cpp).
#pragma once

#include <memory>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "cli/output.h"
#include "access/credential_source.h"

namespace orv::cli {

struct Session {
    bool json = false;            // --json, for every subcommand
    std::unique_ptr<Output> out;  // made once the command line is parsed
    ExitCode exit = ExitCode::Success;
    // Whether the run ends with a result line; not after a table that is a file format
    // of its own (journal --csv).
    bool resultLine = true;
    // Where a login finds its credential table.
    utility::CredentialSource credentials = utility::SystemCredentialSource();

    Output& Out() { return *out; }
};

using CommandRegistration = void (*)(CLI::App& app, Session& session);

}  // namespace orv::cli
