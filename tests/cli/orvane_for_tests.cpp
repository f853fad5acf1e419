// orvane as the end-to-end tests run it: the installed program's run, except that
// logins read the credential table of the folder ORVANE_TEST_CREDENTIALS names, owned by
// the test's own account. Built for the tests only; never installed.
#include <unistd.h>

#include <cstdlib>

#include "cli/program.h"

int main(int argc, char** argv) {
    orv::utility::CredentialSource credentials = orv::utility::SystemCredentialSource();
    if (const char* folder = std::getenv("ORVANE_TEST_CREDENTIALS"); folder && *folder)
        credentials = {folder, {}, ::geteuid(), ::geteuid()};
    return orv::cli::RunProgram(argc, argv, credentials);
}
