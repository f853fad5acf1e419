// orv-station-screenshot: the station window in the middle of a run on orvane-devsim's
// units, as a PNG: three passed, one failed (it stops answering), one still flashing
// (it answers late), and a slot with no unit. Usage: orv-station-screenshot OUT.png
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <fstream>

#include "protocol/sha256.h"
#include "tests/ui/station_bench.h"
#include "tests/updater/rom_fixtures.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an output path it prints usage and exits with 2; other failures exit with 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    orv::testing::StationBench bench;
    // Five download units on ports 1-1 to 1-5; the job below also names slot B3 on 1-6, which has
    // no unit.
    if (!bench.Start({"download:port=1-1", "download:port=1-2", "download:port=1-3", "download:port=1-4",
                      "download:port=1-5"})) {
        std::fprintf(stderr, "orvane-devsim did not start\n");
        return 1;
    }
    // A 96 KiB firmware file that the job's flash step names, with its SHA-256 given alongside.
    const orv::test::Bytes firmware = orv::test::RawFile(96 * 1024);
    std::ofstream(bench.devsim.dir + "/panel-55.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));
    // Control commands to the simulator, sent before the run starts, make one unit stop answering
    // and another answer late.
    bench.devsim.Control("silent 3");
    bench.devsim.Control("late 4 40");
    bench.LogIn("boss", "boss-secret");
    bench.OpenJob("name = \"Panel 55 line B\"\n\n[slots]\nA1 = \"1-1\"\nA2 = \"1-2\"\nA3 = \"1-3\"\n"
                  "B1 = \"1-4\"\nB2 = \"1-5\"\nB3 = \"1-6\"\n\n[[step]]\ndo = \"enter-download\"\n\n"
                  "[[step]]\ndo = \"flash\"\nfile = \"panel-55.bin\"\nsha256 = \"" +
                  orv::Sha256Hex(firmware) + "\"\n");
    bench.window->show();
    bench.Press("Arm");
    // Waits for B1 to fail, three passes, and B2 in its flash step at 40 or more. The number is
    // the fourth space-separated word with its last character dropped; for example "RUNNING 2/2
    // flash 47%" gives 47.
    const bool caught = bench.RunUntil([&] {
        const QString flashing = bench.Description(QStringLiteral("Slot B2"));
        return bench.Description(QStringLiteral("Slot B1")).startsWith(QLatin1String("FAIL")) &&
               flashing.startsWith(QLatin1String("RUNNING 2/2 flash ")) &&
               flashing.section(QLatin1Char(' '), 3).chopped(1).toInt() >= 40 &&
               bench.Description(QStringLiteral("Passed")) == QLatin1String("3");
    });
    if (!caught) {
        std::fprintf(stderr, "the run did not reach the picture's moment\n");
        return 1;
    }
    // The grabbed window is saved as PNG to the path given on the command line.
    if (!bench.window->grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    // The picture's size in pixels is printed as WIDTHxHEIGHT.
    std::printf("%dx%d\n", bench.window->width(), bench.window->height());
    return 0;
}
