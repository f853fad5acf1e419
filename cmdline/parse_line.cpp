#include "cmdline/parse_line.h"

#include <cstdio>
#include <string>

namespace orv::cmdline {

int Usage(std::string_view program, std::string_view problem) {
    std::fputs((std::string(program) + ": " + std::string(problem) + " (see --help)\n").c_str(), stderr);
    return kUsageStatus;
}

std::optional<int> ParseLine(CLI::App& app, int argc, const char* const* argv, WrongLine wrong) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Ignored: e.g. "--version=x", no option of a windowed program, goes on as any other.
        if (wrong == WrongLine::Refused) return Usage(app.get_name(), e.what());
    }
    return std::nullopt;
}

}  // namespace orv::cmdline
