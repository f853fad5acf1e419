// The layer check over planted trees, and over the product's own sources.
#include "tests/architecture/layer_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace orv::architecture {
namespace {

struct Planted {
    std::string path;  // relative to the tree's root
    std::string text;
};

struct Expected {
    std::string file;
    int line;
    Rule rule;
    bool operator==(const Expected&) const = default;
};

void PrintTo(const Expected& e, std::ostream* out) { *out << e.file << ":" << e.line << " rule " << int(e.rule); }

struct Case {
    std::string name;
    std::vector<Planted> files;
    std::vector<Expected> expected;  // by file and line
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void plant(const std::filesystem::path& root, const std::vector<Planted>& files) {
    for (const Planted& file : files) {
        const std::filesystem::path path = root / file.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << file.text;
    }
}

std::vector<Expected> check(const std::vector<Planted>& files) {
    test::TempFolder tree("orv-layers");
    plant(tree.path, files);
    std::vector<Expected> found;
    for (const Violation& v : checkTree(tree.path)) found.push_back({v.file.generic_string(), v.line, v.rule});
    return found;
}

const std::vector<Case> kCases = {
    {"UpwardIsReportedAtItsLine",
     {{"engine/station/run.cpp", "// The run.\n\n#include \"utility/led.h\"\n"}},
     {{"engine/station/run.cpp", 3, Rule::Upward}}},
    {"DownwardAndSameLayerPass",
     {{"utility/led.cpp", "#include \"link/hid.h\"\n#include \"updater/image.h\"\n#include \"ui/dialog/view.h\"\n"},
      {"journal/entry.cpp", "#include \"doctor/facts.h\"\n#include \"access/table.h\"\n"},
      {"cli/main.cpp", "#include \"utility/led.h\"\n#include \"platform/hid.h\"\n#include \"engine/run.h\"\n"}},
     {}},
    {"DialogViewsSitBelowTheQtWindows",
     {{"ui/dialog/view.h", "#include \"ui/qt/window.h\"\n"}, {"ui/qt/window.cpp", "#include \"ui/dialog/view.h\"\n"}},
     {{"ui/dialog/view.h", 1, Rule::Upward}}},
    {"CommentsHoldNoInclude",
     {{"link/a.cpp", R"src(// #include "utility/led.h"
/* #include "utility/led.h"
#include "utility/led.h" */
int x; /*
 */ #include "utility/led.h"
// spliced \
#include "utility/led.h"
/* a block before the hash */ #include "cli/main.h"
)src"}},
     {{"link/a.cpp", 8, Rule::Upward}}},
    {"StringsHoldNoInclude",
     {{"link/a.cpp", R"src(const char* a = "#include \"utility/led.h\"";
const char* b = R"x(
)"
#include "utility/led.h"
)x";
const char* c = "a\
#include \"utility/led.h\"";
#include "cli/a.h"
const char* d = "a\"b /*";
#include "cli/b.h"
const char* e = "a"; /*
#include "cli/c.h" */
)src"}},
     {{"link/a.cpp", 8, Rule::Upward}, {"link/a.cpp", 10, Rule::Upward}}},
    {"LiteralsEndWhereTheCompilerEndsThem",
     {{"link/a.cpp", R"src(char q = '"'; /*
#include "cli/a.h" */
int n = 1'000 + 0xF'FF'FF; /*
#include "cli/b.h" */
#error don't
#include "cli/c.h"
#  include "cli/d.h"
#include <utility/led.h>
)src"}},
     {{"link/a.cpp", 6, Rule::Upward}, {"link/a.cpp", 7, Rule::Upward}}},
    {"SimulatorIncludesOnlyItselfProtocolPlatformInterfacesAndRecordings",
     {{"sim/bus.cpp",
       "#include \"sim/models/touch.h\"\n#include \"protocol/frame.h\"\n#include \"platform/hid.h\"\n"
       "#include \"platform/linux/hidraw.h\"\n#include \"platform/sim/socket.h\"\n#include \"link/hid_link.h\"\n"
       "#include \"platform/record/reader.h\"\n"}},
     {{"sim/bus.cpp", 4, Rule::SimulatorIncludes},
      {"sim/bus.cpp", 5, Rule::SimulatorIncludes},
      {"sim/bus.cpp", 6, Rule::SimulatorIncludes}}},
    {"OnlyAppsIncludeTheSimulator",
     {{"apps/devsim.cpp", "#include \"sim/bus.h\"\n"},
      {"cli/main.cpp", "#include \"sim/bus.h\"\n"},
      {"platform/sim/socket.cpp", "#include \"sim/bus.h\"\n"}},
     {{"cli/main.cpp", 1, Rule::SimulatorIncluded}, {"platform/sim/socket.cpp", 1, Rule::SimulatorIncluded}}},
    {"NoFrontEndIncludesTheLinuxBackend",
     {{"cli/main.cpp", "#include \"platform/hid.h\"\n#include \"platform/linux/hidraw.h\"\n"},
      {"ui/qt/window.cpp", "#include \"platform/linux/udev.h\"\n"},
      {"platform/system.cpp", "#include \"platform/linux/hidraw.h\"\n"}},
     {{"cli/main.cpp", 2, Rule::LinuxBackend}, {"ui/qt/window.cpp", 1, Rule::LinuxBackend}}},
    {"FoldersInNoLayer",
     {{"stray/a.cpp", "#include \"link/hid.h\"\n"},
      {"ui/other.h", ""},
      {"link/b.cpp", "#include \"stray/a.h\"\n#include \"tests/support/x.h\"\n#include \"version.h\"\n"},
      {"version.h", ""}},
     {{"link/b.cpp", 1, Rule::UnplacedInclude},
      {"link/b.cpp", 2, Rule::UnplacedInclude},
      {"link/b.cpp", 3, Rule::UnplacedInclude},
      {"stray/a.cpp", 0, Rule::UnplacedFile},
      {"ui/other.h", 0, Rule::UnplacedFile},
      {"version.h", 0, Rule::UnplacedFile}}},
    {"NamesBesideTheIncluderAreItsOwn",
     {{"link/hid.h", ""},
      {"link/hid.cpp", "#include \"hid.h\"\n"},
      {"ui/qt/window.cpp", "#include \"ui_window.h\"\n"},
      {"platform/linux/node.cpp", "#include \"../hid.h\"\n#include \"../../utility/led.h\"\n"},
      {"platform/hid.h", ""},
      {"utility/led.h", ""}},
     {{"platform/linux/node.cpp", 2, Rule::Upward}}},
    {"TestsBenchBuildAndOtherFilesAreLeftOut",
     {{"tests/a.cpp", "#include \"sim/bus.h\"\n"},
      {"bench/a.cpp", "#include \"platform/linux/hidraw.h\"\n"},
      {"build/default/a.h", "#include \"cli/main.h\"\n"},
      {"link/notes.txt", "#include \"cli/main.h\"\n"},
      {"link/script.py", ""}},
     {}},
};

class PlantedTree : public testing::TestWithParam<Case> {};

TEST_P(PlantedTree, ReportsExactlyTheBrokenIncludes) {
    EXPECT_EQ(check(GetParam().files), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedTree, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(LayerCheckText, NamesPathLineFoldersAndLayers) {
    test::TempFolder tree("orv-layers");
    plant(tree.path, {
        {"engine/run.cpp", "\n#include \"utility/led.h\"\n"},
        {"sim/bus.cpp", "#include \"link/hid.h\"\n"},
        {"cli/main.cpp", "#include \"sim/bus.h\"\n#include \"platform/linux/hidraw.h\"\n#include \"gen/x.h\"\n"},
        {"stray/a.h", ""},
    });
    std::vector<std::string> lines;
    for (const Violation& v : checkTree(tree.path)) lines.push_back(describe(v));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "cli/main.cpp:1: cli/ (layer 7) includes \"sim/bus.h\" (the simulator): only apps/, tests/ "
                         "and bench/ include the simulator",
                         "cli/main.cpp:2: cli/ (layer 7) includes \"platform/linux/hidraw.h\" (layer 1): no front end "
                         "includes platform/linux/",
                         "cli/main.cpp:3: cli/ (layer 7) includes \"gen/x.h\" (no layer): place its folder in the "
                         "layer table",
                         "engine/run.cpp:2: engine/ (layer 4) includes \"utility/led.h\" (layer 6)",
                         "sim/bus.cpp:1: sim/ (the simulator) includes \"link/hid.h\" (layer 3): the simulator "
                         "includes only sim/, protocol/, platform/record/ and platform/*.h",
                         "stray/a.h: stray/ (no layer): place the folder in the layer table",
                     }));
}

// The product's own sources: every include points down.
TEST(ProductSources, DependenciesPointDownward) {
    std::string report;
    for (const Violation& v : checkTree(ORV_PROJECT_SOURCE_DIR)) report += describe(v) + "\n";
    EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace orv::architecture
