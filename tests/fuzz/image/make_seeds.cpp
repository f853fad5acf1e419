// Writes the image tests' fixture files into a folder, as the fuzzer's seed corpus.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/updater/rom_fixtures.h"

// Exits with 2 on a wrong argument count, 1 when a seed cannot be written, and 0 once every seed
// is in the folder.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using orv::test::Bytes;
    using orv::test::HeaderFile;
    using orv::test::RawFile;

    // Zeros except the 16-bit value Put16 writes at offset 68, the pair of bytes that the swapped
    // seed below exchanges.
    Bytes shortMarked(700, 0);
    orv::test::Put16(shortMarked, 68, 0x0200);
    Bytes swappedMarker = HeaderFile(3000);
    // Exchanging bytes 68 and 69 of a header file gives the seed that is named among the raw
    // files.
    std::swap(swappedMarker[68], swappedMarker[69]);
    Bytes broken = HeaderFile(5000);
    // Raising the byte at offset 2000 by one changes the file after HeaderFile has built it.
    ++broken[2000];

    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"raw_1", RawFile(1)},
        {"raw_69", RawFile(69)},
        {"raw_largest", RawFile(102399)},
        {"raw_swapped_marker", swappedMarker},
        {"header_only", HeaderFile(1024)},
        {"header_2000", HeaderFile(2000)},
        {"header_length_100", HeaderFile(2000, 100)},
        {"header_length_1500", HeaderFile(3000, 1500)},
        {"header_length_0", HeaderFile(1100, 0)},
        {"header_beyond_file", HeaderFile(1100, 5000)},
        {"header_70000", HeaderFile(70000)},
        {"header_broken", broken},
        {"short_marked", shortMarked},
    };
    for (const auto& [name, bytes] : seeds) {
        // The folder must already exist; a failed open and a failed write both leave the stream
        // failed, so the check below catches either.
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
