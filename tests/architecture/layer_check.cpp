/*
 * Checks that the product's quoted includes respect a fixed folder-to-layer table. checkTree walks
 * the tree under a root, skips a few top-level folders, and gives each .h or .cpp file a Place
 * from the longest table prefix of its relative path. It reads each file, takes its quoted
 * includes from quotedIncludes, resolves every header the way the compiler would, places the
 * target the same way and asks ruleBroken whether the pair breaks a rule. The violations come back
 * sorted by file and line, and describe turns each one into a line of text naming both places and
 * the rule.
 */
#include "tests/architecture/layer_check.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <tuple>

#include "tests/architecture/quoted_includes.h"

namespace orv::architecture {

namespace fs = std::filesystem;

namespace {

// ruleBroken compares a header's folder to this exactly, so only "platform/hid.h" counts as an
// interface, while "platform/sim/socket.h" does not.
constexpr std::string_view kPlatform = "platform/";  // its interfaces are the headers directly in it
constexpr std::string_view kLinuxBackend = "platform/linux/";
constexpr std::string_view kProtocol = "protocol/";
constexpr std::string_view kApps = "apps/";  // the only product folder that includes the simulator
constexpr std::string_view kSimulator = "sim/";
constexpr std::string_view kRecording = "platform/record/";  // the simulator replays its recordings

// The LinuxBackend rule is keyed on this number, so any folder listed at this layer is treated as
// a front end.
constexpr int kFrontEnds = 7;

struct Entry {
    std::string_view folder;
    int layer;  // 0 for the simulator
};

// Bottom to top. A folder's subfolders share its layer unless listed; the longest matching
// entry wins.
constexpr std::array kTable{
    Entry{kPlatform, 1},
    Entry{kLinuxBackend, 1},
    Entry{"platform/sim/", 1},
    Entry{kRecording, 1},
    Entry{kProtocol, 2},
    Entry{"link/", 3},
    Entry{"engine/", 4},  // with engine/station/
    Entry{"access/", 5},
    Entry{"journal/", 5},
    Entry{"doctor/", 5},
    Entry{"utility/", 6},  // presenters
    Entry{"updater/", 6},
    Entry{"station/", 6},
    Entry{"ui/dialog/", 6},
    Entry{"ui/qt/", kFrontEnds},
    Entry{"cli/", kFrontEnds},
    Entry{kApps, kFrontEnds},
    Entry{"tools/", kFrontEnds},
    Entry{"touchprobe/", kFrontEnds},
    Entry{"cmdline/", kFrontEnds},
    Entry{"resources/", kFrontEnds},
    Entry{"web/", kFrontEnds},
    Entry{kSimulator, 0},
};

// Top-level folders that are not the product's sources; tests and benchmarks include anything.
constexpr std::array<std::string_view, 4> kLeftOut{"build", "tests", "bench", ".git"};

// Other extensions such as .txt or .py are skipped before they are read.
bool isSource(const fs::path& path) { return path.extension() == ".h" || path.extension() == ".cpp"; }

// The error_code overload turns a failed status query into "absent" instead of throwing.
bool isPresent(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The included file relative to the root, found as the compiler finds it: beside the includer
// first, then from the root. A name without a folder found in neither place is generated for
// its includer (uic's ui_*.h) and counts as the includer's own.
fs::path resolve(const fs::path& root, const fs::path& includer, const std::string& header) {
    // For example, "../hid.h" from platform/linux/node.cpp gives platform/hid.h beside it, while
    // "ui_window.h" from ui/qt/window.cpp, found nowhere and without a slash, gives
    // ui/qt/ui_window.h and so lands in ui/qt/.
    const fs::path beside = (includer.parent_path() / header).lexically_normal();
    const fs::path fromRoot = fs::path(header).lexically_normal();
    if (isPresent(root / beside)) return beside;
    if (isPresent(root / fromRoot)) return fromRoot;
    return header.find('/') == std::string::npos ? beside : fromRoot;
}

// The order matters: the simulator's layer is 0, so without the two simulator checks ahead of the
// layer comparison, anything including it would pass as downward.
std::optional<Rule> ruleBroken(const Place& from, const Place& to, const fs::path& target) {
    if (to.kind == Place::Kind::Unplaced) return Rule::UnplacedInclude;
    if (from.kind == Place::Kind::Simulator) {
        const bool platformInterface = target.parent_path().generic_string() + "/" == kPlatform;
        const bool allowed = to.kind == Place::Kind::Simulator || to.folder == kProtocol || to.folder == kRecording ||
                             platformInterface;
        return allowed ? std::nullopt : std::optional(Rule::SimulatorIncludes);
    }
    if (to.kind == Place::Kind::Simulator)
        return from.folder == kApps ? std::nullopt : std::optional(Rule::SimulatorIncluded);
    // Only the longest entry counts, so a front end may include platform/ headers, and
    // platform/system.cpp, which is itself layer 1, may include platform/linux/.
    if (from.layer == kFrontEnds && to.folder == kLinuxBackend) return Rule::LinuxBackend;
    // The same layer passes, so journal/ and doctor/, both at layer 5, may include each other.
    if (to.layer > from.layer) return Rule::Upward;
    return std::nullopt;
}

// Opened in binary so the bytes are scanned as stored; a file that cannot be opened or read raises
// runtime_error naming its path.
std::string readSource(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) throw std::runtime_error("cannot read " + path.string());
    return text.str();
}

// The place of a file given relative to the root ("ui/qt/window.cpp").
Place placeOf(const fs::path& relative) {
    // generic_string gives '/' separators on every platform, so "platform/linux/x.h" matches both
    // platform/ and platform/linux/, and the longer entry wins at layer 1.
    const std::string path = relative.generic_string();
    const Entry* best = nullptr;
    for (const Entry& entry : kTable)
        if (path.starts_with(entry.folder) && (!best || entry.folder.size() > best->folder.size())) best = &entry;
    if (!best) {
        const std::string own = relative.parent_path().generic_string();
        // An unplaced file reports its own folder, and "./" when it sits at the root, as version.h
        // does.
        return {Place::Kind::Unplaced, 0, own.empty() ? "./" : own + "/"};
    }
    return {best->layer == 0 ? Place::Kind::Simulator : Place::Kind::Layer, best->layer, std::string(best->folder)};
}

std::string label(const Place& place) {
    switch (place.kind) {
    case Place::Kind::Layer: return "layer " + std::to_string(place.layer);
    case Place::Kind::Simulator: return "the simulator";
    case Place::Kind::Unplaced: break;
    }
    return "no layer";
}

}  // namespace

std::vector<Violation> checkTree(const fs::path& root) {
    std::vector<Violation> found;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        const fs::path relative = entry->path().lexically_relative(root);
        // Only depth 0 is compared, so a nested folder named tests is still scanned;
        // disable_recursion_pending keeps the iterator out of a left-out folder's contents.
        if (entry.depth() == 0 && std::ranges::find(kLeftOut, relative.string()) != kLeftOut.end()) {
            entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_regular_file() || !isSource(relative)) continue;
        const Place from = placeOf(relative);
        if (from.kind == Place::Kind::Unplaced) {
            found.push_back({relative, 0, Rule::UnplacedFile, "", from, {}});
            continue;
        }
        for (const QuotedInclude& include : quotedIncludes(readSource(entry->path()))) {
            const fs::path target = resolve(root, relative, include.header);
            const Place to = placeOf(target);
            if (const auto rule = ruleBroken(from, to, target))
                found.push_back({relative, include.line, *rule, include.header, from, to});
        }
    }
    // Directory iteration order is unspecified, so sorting by (file, line) gives a stable report
    // for the tests to compare.
    std::ranges::sort(found, {}, [](const Violation& v) { return std::tie(v.file, v.line); });
    return found;
}

std::string describe(const Violation& v) {
    const std::string file = v.file.generic_string();
    // This rule has no line and no header, so it gets its own shorter form.
    if (v.rule == Rule::UnplacedFile) return file + ": " + v.from.folder + " (no layer): place the folder in the layer table";
    std::string text = file + ":" + std::to_string(v.line) + ": " + v.from.folder + " (" + label(v.from) + ") includes \"" +
                       v.header + "\" (" + label(v.to) + ")";
    switch (v.rule) {
    case Rule::Upward: break;
    case Rule::SimulatorIncludes:
        text += ": the simulator includes only " + std::string(kSimulator) + ", " + std::string(kProtocol) + ", " +
                std::string(kRecording) + " and " + std::string(kPlatform) + "*.h";
        break;
    case Rule::SimulatorIncluded: text += ": only " + std::string(kApps) + ", tests/ and bench/ include the simulator"; break;
    case Rule::LinuxBackend: text += ": no front end includes " + std::string(kLinuxBackend); break;
    case Rule::UnplacedInclude: text += ": place its folder in the layer table"; break;
    case Rule::UnplacedFile: break;
    }
    return text;
}

}  // namespace orv::architecture
