// orvane: the production line's command line over Flashwick's and Orvane Utility's
// dialog logic and device link. Logins read the system's credential table only.
#include "cli/program.h"

int main(int argc, char** argv) {
    return orv::cli::RunProgram(argc, argv, orv::utility::SystemCredentialSource());
}
