// The layer table of the product's folders and the check that every quoted include of the
// product's sources points downward (docs/architecture.md, "Layer check").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orv::architecture {

// Where a file sits: a layer of the table (1 at the bottom, 7 the front ends), the simulator
// beside them with rules of its own, or no place at all.
struct Place {
    enum class Kind { Layer, Simulator, Unplaced };
    Kind kind = Kind::Unplaced;
    int layer = 0;       // 1 to 7 for a layer
    std::string folder;  // the table's entry ("ui/qt/"); for an unplaced file its own folder
};

// Which rule an include breaks.
enum class Rule {
    Upward,             // a lower layer includes a higher one
    SimulatorIncludes,  // the simulator includes beyond sim/, protocol/ and platform/*.h
    SimulatorIncluded,  // a folder other than apps/ includes the simulator
    LinuxBackend,       // a front end includes platform/linux/
    UnplacedInclude,    // the included file's folder is in no layer
    UnplacedFile,       // the file's own folder is in no layer (line 0, no header)
};

struct Violation {
    std::filesystem::path file;  // relative to the scanned root
    int line = 0;                // 1-based line of the include
    Rule rule = Rule::Upward;
    std::string header;          // the include's name as written
    Place from;                  // the including file's place
    Place to;                    // the included file's place
};

// Every violation in the `.h` and `.cpp` files under `root` (build/, tests/, bench/ and .git/
// left out), by file and line. Throws std::runtime_error naming a file it cannot read.
std::vector<Violation> checkTree(const std::filesystem::path& root);

// One line: `path:line: <folder> (layer N) includes "<header>" (layer M)`, with the rule
// named after it when the include is not simply upward.
std::string describe(const Violation& violation);

}  // namespace orv::architecture
