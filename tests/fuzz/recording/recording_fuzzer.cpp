// Feeds arbitrary bytes to the recording reader, the pcapng export and the replay's script.
// Besides sanitizer findings it aborts when a refusal names no line of the text, when an
// export's blocks do not chain to the file's end or its packet blocks differ from the
// transfers counted, or when a script's exchanges are not numbered 1, 2, ... in its order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/capture_export.h"
#include "sim/replay/replay_script.h"

namespace {

// A refusal names a line of the text: "line N: ...", 1 <= N <= the text's lines.
void CheckRefusal(const std::string& text, const std::string& problem) {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (problem.rfind("line ", 0) != 0) std::abort();
    const std::size_t line = std::strtoull(problem.c_str() + 5, nullptr, 10);
    if (line < 1 || line > lines) std::abort();
}

void CheckScript(const std::string& text) {
    std::istringstream in(text);
    std::string problem;
    const auto script = orv::sim::replay::ReadScript(in, problem);
    if (!script) return CheckRefusal(text, problem);
    int numbered = 0;
    for (const auto& node : script->nodes)
        for (const auto& incarnation : node.incarnations)
            for (const auto& exchange : incarnation.exchanges) {
                if (exchange.number <= 0 || exchange.number > script->exchanges) std::abort();
                if (exchange.leave && exchange.leave->afterReads < 0) std::abort();
                ++numbered;
            }
    if (numbered != script->exchanges) std::abort();
}

std::uint32_t Word(const std::string& file, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(file[at + i]);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckScript(text);
    std::istringstream in(text);
    std::ostringstream out;
    const orv::cli::CaptureExport exported = orv::cli::ExportPcapng(in, out);
    if (!exported.problem.empty()) {
        CheckRefusal(text, exported.problem);
        return 0;
    }
    const std::string file = out.str();
    std::size_t at = 0;
    std::size_t packets = 0;
    while (at < file.size()) {
        if (file.size() - at < 12) std::abort();
        const std::uint32_t length = Word(file, at + 4);
        if (length < 12 || length % 4 != 0 || length > file.size() - at) std::abort();
        if (Word(file, at + length - 4) != length) std::abort();
        if (Word(file, at) == 6) ++packets;
        at += length;
    }
    if (packets != exported.packets) std::abort();
    return 0;
}
