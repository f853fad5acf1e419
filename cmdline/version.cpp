/*
 * Builds the --version text: program name, a space, ORV_VERSION.
 */
#include "cmdline/version.h"

namespace orv::cmdline {

std::string VersionText(std::string_view program) { return std::string(program) + " " + ORV_VERSION; }

}  // namespace orv::cmdline
