// The station journal's append, as each device operation pays it: one entry, synced,
// beside the floor of any log that survives a power loss entry by entry (the entry's
// bytes appended to a plain file with write and fdatasync), in the same folder.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/support/table_row.h"
#include "journal/journal_store.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEntries = 300;

orv::journal::Entry Typical(int n) {
    orv::journal::Entry e;
    e.program = "Flashwick";
    e.version = "0.1.0";
    e.station = "line-3-station-07";
    e.operatorId = "ST0042";
    e.role = "Operator";
    e.deviceKind = "download";
    e.vendorProduct = "df50:df50";
    e.instanceId = "USB\\VID_DF50&PID_DF50\\5&2A4C1B&0&" + std::to_string(n);
    e.operation = orv::journal::operation::Download;
    e.firmware = orv::journal::FirmwareFacts{"touch-v220618.orom", 59392, std::string(64, 'a'),
                                              "productModel=7; usbVid=0x2965; usbPid=0x5023"};
    e.result = orv::journal::Result::Success;
    e.message = ":): Download completed......";
    e.durationMs = 8123;
    e.bytesMoved = 77824;
    return e;
}

double MicrosecondsEach(Clock::time_point start, int count) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

}  // namespace

int main() {
    // Beside the build, not on a tmpfs: the figure is about syncs to a disk.
    const orv::test::TempFolder scratch("orv-journal-bench", std::filesystem::current_path());
    const std::filesystem::path& folder = scratch.path;

    orv::journal::JournalStore store(folder / "journal.sqlite");
    if (!store.Open()) return 1;
    store.Append(Typical(0));  // the schema and the WAL exist before timing
    auto start = Clock::now();
    for (int n = 1; n <= kEntries; ++n) store.Append(Typical(n));
    const double append = MicrosecondsEach(start, kEntries);

    const int fd = ::open((folder / "floor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string line = std::string(300, 'x') + "\n";  // about an entry's size
    start = Clock::now();
    for (int n = 0; n < kEntries; ++n) {
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
        ::fdatasync(fd);
    }
    const double floor = MicrosecondsEach(start, kEntries);
    ::close(fd);

    start = Clock::now();
    const auto entries = store.Read({"", "5&2A4C1B", orv::journal::operation::Download, ""});
    const double read = MicrosecondsEach(start, static_cast<int>(entries ? entries->size() : 1));

    orv::bench::PrintRow("journal append (synced entry)", append, floor, "us", "<= 4x a synced line");
    orv::bench::PrintRow("journal read with filters (per entry)", read, 0, "us", "-");
    return 0;
}
