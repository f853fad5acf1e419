// orvane's whole run, shared by the installed program and the build the end-to-end
// tests run, which differ only in where a login finds its credential table.
#pragma once

#include "access/credential_source.h"

namespace orv::cli {

// Parses the command line, runs its command and gives the exit code.
int RunProgram(int argc, char** argv, const utility::CredentialSource& credentials);

}  // namespace orv::cli
