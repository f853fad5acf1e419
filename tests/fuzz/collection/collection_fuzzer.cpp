// Runs a composite node's collection handles on a descriptor and a report stream from
// the input, with a packet socket pair standing in for the node (it keeps report
// boundaries) and the real reader thread of each handle. Besides sanitizer findings it
// aborts when a handle
// - has other capabilities than its collection, or a candidate path does not name it;
// - passes on a write whose report id is not one of its collection's output ids, refuses
//   one that is, or changes its bytes;
// - reads a report that is not its collection's, misses or reorders one of its own, or
//   gives a length other than the report's cut to the caller's buffer.
// A report is a collection's when its first byte is one of the collection's input ids;
// a collection of unnumbered input (id 0) also takes every report whose first byte is
// no other collection's input id.
//
// Input: byte 0, the read buffer's length less one; bytes 1-2, the descriptor's length
// (little-endian); the descriptor; then reports, each one length byte (1 to 64 bytes, the
// low six bits plus one) and its bytes, zero-filled where the input ends.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/report_descriptor.h"
#include "platform/linux/hidraw_collection.h"

namespace {

using namespace orv;
using namespace orv::platform;
using namespace std::chrono_literals;
using Report = std::vector<std::uint8_t>;

void Require(bool condition) {
    if (!condition) std::abort();
}

// Handles beyond these collections add nothing but threads.
constexpr std::size_t kHandledCollections = 4;
// Fewer than a handle keeps, so that every report of the stream is still there to read.
constexpr std::size_t kReports = 48;
// Only a handle that lost a report waits this long.
constexpr auto kReadLimit = 5s;

class RecordingNode : public HidHandle {
public:
    explicit RecordingNode(std::vector<Report>& written) : written(written) {}
    std::optional<HidIdentity> attributes() override { return HidIdentity{0x2965, 0x5023}; }
    std::optional<HidCaps> capabilities() override { return HidCaps{}; }
    HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds) override {
        written.emplace_back(report.begin(), report.end());
        return HidStatus::Ok;
    }
    HidStatus read(std::span<std::uint8_t>, std::chrono::milliseconds, std::size_t&) override {
        std::abort();  // the collection handle reads the descriptor itself
    }
    HidStatus sendOutputReport(std::span<const std::uint8_t> report) override { return write(report, 0ms); }

private:
    std::vector<Report>& written;
};

bool Declares(const std::vector<std::uint8_t>& ids, std::uint8_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool Owns(const std::vector<HidCollection>& collections, std::size_t own, std::uint8_t first) {
    if (Declares(collections[own].inputIds, first)) return true;
    if (!Declares(collections[own].inputIds, 0)) return false;
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (i != own && Declares(collections[i].inputIds, first)) return false;
    return true;
}

// A first byte that the collection owns, if any: the end of its stream.
std::optional<std::uint8_t> OwnedByte(const std::vector<HidCollection>& collections, std::size_t own) {
    for (unsigned first = 0; first < 256; ++first)
        if (Owns(collections, own, static_cast<std::uint8_t>(first))) return static_cast<std::uint8_t>(first);
    return std::nullopt;
}

std::vector<Report> SplitReports(std::span<const std::uint8_t> rest) {
    std::vector<Report> reports;
    while (!rest.empty() && reports.size() < kReports) {
        Report report((rest[0] & 0x3F) + 1u, 0);
        rest = rest.subspan(1);
        const std::size_t taken = std::min(report.size(), rest.size());
        std::copy_n(rest.begin(), taken, report.begin());
        rest = rest.subspan(taken);
        reports.push_back(std::move(report));
    }
    return reports;
}

void CheckPaths(std::size_t count) {
    for (std::size_t number = 1; number <= count; ++number) {
        const CandidatePath path = SplitCandidatePath(CollectionPath("/dev/hidraw3", number));
        Require(path.node == "/dev/hidraw3" && path.collection == number);
    }
}

void CheckWrites(HidHandle& handle, const HidCollection& collection, const std::vector<Report>& reports,
                 const std::vector<Report>& written) {
    std::vector<Report> expected;
    for (const Report& report : reports) {
        const bool ours = Declares(collection.outputIds, report[0]);
        Require((handle.write(report, 100ms) == HidStatus::Ok) == ours);
        Require((handle.sendOutputReport(report) == HidStatus::Ok) == ours);
        if (ours) expected.insert(expected.end(), 2, report);
    }
    Require(handle.write({}, 100ms) != HidStatus::Ok);
    Require(written == expected);
}

void CheckReads(const std::vector<HidCollection>& collections, std::size_t own, const std::vector<Report>& reports,
                std::size_t bufferLength) {
    int ends[2];
    Require(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0);
    {
        std::vector<Report> written;
        auto handle = MakeCollectionHandle(std::make_unique<RecordingNode>(written), ends[0], collections, own + 1);
        Require(handle->capabilities() == collections[own].caps);
        CheckWrites(*handle, collections[own], reports, written);

        // Starts the reader, which keeps the socket's small queue moving; nothing came yet.
        std::vector<std::uint8_t> buffer(bufferLength);
        std::size_t length = 0;
        Require(handle->read(buffer, 0ms, length) == HidStatus::Timeout);

        const auto last = OwnedByte(collections, own);
        std::vector<Report> expected;
        for (const Report& report : reports) {
            Require(::send(ends[1], report.data(), report.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(report.size()));
            if (Owns(collections, own, report[0])) expected.push_back(report);
        }
        if (!last) {
            // Nothing is the collection's: the whole stream passes it by.
            Require(handle->read(buffer, 0ms, length) == HidStatus::Timeout);
        } else {
            const Report end(3, *last);
            Require(::send(ends[1], end.data(), end.size(), MSG_NOSIGNAL) == 3);
            expected.push_back(end);
            for (const Report& report : expected) {
                Require(handle->read(buffer, kReadLimit, length) == HidStatus::Ok);
                Require(length == std::min(report.size(), buffer.size()));
                Require(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length),
                                   report.begin()));
            }
        }
        Require(handle->discardInput());
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t bufferLength = data[0] + 1u;
    const std::size_t declared = data[1] | (data[2] << 8);
    const std::span<const std::uint8_t> rest(data + 3, size - 3);
    const auto descriptor = rest.first(std::min(declared, rest.size()));
    const auto collections = ParseTopLevelCollections(descriptor);
    CheckPaths(collections.size());
    const std::vector<Report> reports = SplitReports(rest.subspan(descriptor.size()));
    for (std::size_t own = 0; own < std::min(collections.size(), kHandledCollections); ++own)
        CheckReads(collections, own, reports, bufferLength);
    return 0;
}
