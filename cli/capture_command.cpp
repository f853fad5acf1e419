#include "cli/capture_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "cli/capture_export.h"

namespace orv::cli {

namespace {

struct CaptureOptions {
    std::string recording;
    std::string out;  // empty: the recording's name with .pcapng
    bool pcapng = false;
};

// Writes a new file beside out first and renames it into place, so that a refused
// recording or a failed write never leaves a half-done file at out. The new file's name
// is made unique by mkstemp, which creates it exclusively: never through a link or over a
// file that was there.
ResultEvent Export(const CaptureOptions& options) {
    const std::filesystem::path out =
        options.out.empty() ? std::filesystem::path(options.recording).replace_extension(".pcapng")
                            : std::filesystem::path(options.out);
    std::ifstream in(options.recording, std::ios::binary);
    if (!in) return {"", ExitCode::FileRefused, "the recording " + options.recording + " cannot be opened"};
    if (out == std::filesystem::path(options.recording))
        return {"", ExitCode::Usage, "the export would replace the recording itself; name another file with -o"};
    std::string part = out.string() + ".XXXXXX";
    const int fd = ::mkstemp(part.data());
    if (fd < 0) return {"", ExitCode::Failed, "the export file " + out.string() + " cannot be created beside it"};
    // mkstemp makes it 0600; an export is an ordinary file of its owner's (umask applies).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::out | std::ios::binary);
    std::ostream file(&buffer);
    const CaptureExport exported = ExportPcapng(in, file);
    file.flush();
    const bool written = !file.fail() && buffer.close() != nullptr;
    std::error_code ignored;
    if (!exported.problem.empty()) {
        std::filesystem::remove(part, ignored);
        return {"", ExitCode::FileRefused, "the recording " + options.recording + " is refused: " + exported.problem};
    }
    std::error_code renamed;
    if (!written || (std::filesystem::rename(part, out, renamed), renamed)) {
        std::filesystem::remove(part, ignored);
        return {"", ExitCode::Failed, "the export file " + out.string() + " cannot be written"};
    }
    ResultEvent result{"", ExitCode::Success,
                       std::to_string(exported.packets) + " transfers written to " + out.string()};
    result.data = {{"file", out.string()}, {"transfers", exported.packets}};
    return result;
}

}  // namespace

void RegisterCaptureCommand(CLI::App& app, Session& session) {
    auto options = std::make_shared<CaptureOptions>();
    CLI::App* capture = app.add_subcommand("capture", "a recording (--record) for other tools");
    capture->require_subcommand(1);
    CLI::App* exportCommand = capture->add_subcommand(
        "export", "a recording's HID reports as USB interrupt transfers in a pcapng file (docs/recording.md)");
    exportCommand->add_option("FILE", options->recording, "the recording")->required();
    exportCommand->add_flag("--pcapng", options->pcapng, "write pcapng (the one format)")->required();
    exportCommand->add_option("-o,--output", options->out, "the pcapng file; FILE with .pcapng when not given")
        ->type_name("OUT");
    exportCommand->callback([options, &session] {
        const ResultEvent result = Export(*options);
        session.exit = result.code;
        session.Out().Result(result);
    });
}

}  // namespace orv::cli
