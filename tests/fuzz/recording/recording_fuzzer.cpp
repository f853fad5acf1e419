// Feeds arbitrary bytes to the recording reader and the pcapng export. Besides sanitizer
// findings it aborts when a refusal names no line of the text, or when an export's blocks
// do not chain to the file's end or its packet blocks differ from the transfers counted.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/capture_export.h"

namespace {

std::uint32_t Word(const std::string& file, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(file[at + i]);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::ostringstream out;
    const orv::cli::CaptureExport exported = orv::cli::ExportPcapng(in, out);
    if (!exported.problem.empty()) {
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (exported.problem.rfind("line ", 0) != 0) std::abort();
        const std::size_t line = std::strtoull(exported.problem.c_str() + 5, nullptr, 10);
        if (line < 1 || line > lines) std::abort();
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
