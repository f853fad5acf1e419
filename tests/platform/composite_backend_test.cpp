// Composite hidraw nodes under umockdev: each top-level collection is a candidate with
// its own capabilities, reads only its own reports while a touch screen streams beside
// it, writes only its own ids, and the searches take the vendor collection wherever
// it sits.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "link/hid_finder.h"
#include "platform/linux/hidraw_backend.h"
#include "sim/models/command_controller.h"
#include "tests/platform/composite_testbed.h"
#include "tests/platform/node_filter.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using platform::HidAccess;
using platform::HidStatus;

// The touch controller's request for its parameter block, answered with one frame.
Bytes Command() { return sim::MakeCommandFrame(kVendorId, 0x6C, {}); }

// Each test gets a new backend over the shared composite testbed that Composite() returns.
class CompositeBackendTest : public testing::Test {
protected:
    // Reads into a 64-byte buffer. On Ok, got keeps only the length bytes the read reported; on
    // any other status it is emptied, so a previous call's bytes never look like a reply.
    HidStatus Read(platform::HidHandle& handle, Bytes& got, std::chrono::milliseconds timeout = 1s) {
        Bytes buffer(64);
        std::size_t length = 0;
        const HidStatus status = handle.read(buffer, timeout, length);
        got.assign(buffer.begin(), buffer.begin() + (status == HidStatus::Ok ? length : 0));
        return status;
    }

    CompositeTestbed& bed = Composite();
    platform::HidrawBackend backend;
};

// A node with one collection is listed by its plain path. A composite node is listed once per
// collection, as path#n numbered from 1.
TEST_F(CompositeBackendTest, ListsEachCollectionOfACompositeNode) {
    EXPECT_EQ(backend.listInterfaces(), (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1#1", "/dev/hidraw1#2",
                                                                  "/dev/hidraw2#1", "/dev/hidraw2#2", "/dev/hidraw2#3"}));
}

struct CandidateCase {
    std::string path;
    std::uint16_t usagePage, usage, inputLength, outputLength;
};

void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.path; }

class CandidateCapsTest : public CompositeBackendTest, public testing::WithParamInterface<CandidateCase> {};

// Query access is enough for identity and capabilities. Every candidate reports vendor 0x2965 and
// product 0x5023; only the capabilities differ per collection. HidCaps takes usage before usage
// page.
TEST_P(CandidateCapsTest, QueryHandleGivesTheCollectionsOwn) {
    const CandidateCase& c = GetParam();
    auto handle = backend.open(c.path, HidAccess::Query);
    ASSERT_NE(handle, nullptr);
    const auto identity = handle->attributes();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->vendorId, 0x2965);
    EXPECT_EQ(identity->productId, 0x5023);
    EXPECT_EQ(handle->capabilities(),
              (platform::HidCaps{c.usage, c.usagePage, c.inputLength, c.outputLength}));
}

// The touch collection hidraw1#1 has no output report, so its output length is 0.
INSTANTIATE_TEST_SUITE_P(Candidates, CandidateCapsTest,
                         testing::Values(CandidateCase{"/dev/hidraw0", 0xFF00, 1, 64, 64},
                                         CandidateCase{"/dev/hidraw1#1", 0x000D, 4, kTouchReportLength, 0},
                                         CandidateCase{"/dev/hidraw1#2", 0xFF00, 1, 64, 64},
                                         CandidateCase{"/dev/hidraw2#1", 0xFF00, 1, 64, 64},
                                         CandidateCase{"/dev/hidraw2#2", 0x0001, 2, 4, 0},
                                         CandidateCase{"/dev/hidraw2#3", 0x0001, 6, 8, 2}));

// Open fails with NotFound for a collection number beyond what hidraw1 lists and for any suffix on
// the single-collection node hidraw0.
TEST_F(CompositeBackendTest, MissingCollectionIsNotFound) {
    for (const char* path : {"/dev/hidraw1#3", "/dev/hidraw0#2"}) {
        platform::OpenFailure why = platform::OpenFailure::None;
        EXPECT_EQ(backend.open(path, HidAccess::Query, &why), nullptr) << path;
        EXPECT_EQ(why, platform::OpenFailure::NotFound) << path;
    }
}

// The vendor reply still arrives whole, 64 bytes starting with kVendorId, after the touch stream
// has overflowed a queue. This reader is on hidraw1#2, so the touch reports never reach it.
TEST_F(CompositeBackendTest, ReplyArrivesAfterTheTouchScreenFilledTheKernelsQueue) {
    auto writer = backend.open("/dev/hidraw1#2", HidAccess::Write);
    auto reader = backend.open("/dev/hidraw1#2", HidAccess::Read);
    ASSERT_TRUE(writer && reader);
    Bytes got;
    ASSERT_EQ(Read(*reader, got, 0ms), HidStatus::Timeout);  // the reader is reading from here on

    TouchStream stream(bed.touch);
    stream.OverflowAQueue();
    ASSERT_EQ(writer->write(Command(), 200ms), HidStatus::Ok);
    ASSERT_EQ(Read(*reader, got), HidStatus::Ok);
    EXPECT_EQ(got[0], kVendorId);
    EXPECT_EQ(got.size(), 64u);
    EXPECT_EQ(Read(*reader, got, 50ms), HidStatus::Timeout);  // touch reports never come up
}

// Nothing answers on the vendor collection while the touch screen streams. The wait must last at
// least the 300 ms, so touch reports do not end it early, and stay under 1.3 s, so they do not
// restart it.
TEST_F(CompositeBackendTest, OtherCollectionsReportsNeitherEndNorExtendTheWait) {
    bed.touch.SetResponder([](const Bytes&) { return std::vector<Bytes>{}; });
    auto reader = backend.open("/dev/hidraw1#2", HidAccess::Read);
    ASSERT_NE(reader, nullptr);
    TouchStream stream(bed.touch);
    const auto timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    Bytes got;
    EXPECT_EQ(Read(*reader, got, timeout), HidStatus::Timeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, timeout);
    EXPECT_LT(waited, timeout + 1s);
}

// Three stale vendor reports, interleaved with touch reports, are queued before discardInput. The
// fresh report queued after it is the only one read, and the following time-out shows nothing else
// was left.
TEST_F(CompositeBackendTest, DiscardDropsExactlyWhatCameBefore) {
    auto reader = backend.open("/dev/hidraw1#2", HidAccess::Read);
    ASSERT_NE(reader, nullptr);
    Bytes got;
    ASSERT_EQ(Read(*reader, got, 0ms), HidStatus::Timeout);
    for (std::uint8_t seed : {1, 2, 3}) {
        Bytes stale(64, seed);
        stale[0] = kVendorId;
        bed.touch.QueueInput(stale);
        bed.touch.QueueInput(TouchReport(seed));
    }
    EXPECT_TRUE(reader->discardInput());
    Bytes fresh(64, 9);
    fresh[0] = kVendorId;
    bed.touch.QueueInput(fresh);
    ASSERT_EQ(Read(*reader, got), HidStatus::Ok);
    EXPECT_EQ(got, fresh);
    EXPECT_EQ(Read(*reader, got, 50ms), HidStatus::Timeout);
}

// written says whether both write and sendOutputReport should succeed and reach the fake.
struct WriteCase {
    std::string path;
    std::uint8_t firstByte;
    bool written;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.path << " id " << int{c.firstByte}; }

class CandidateWriteTest : public CompositeBackendTest, public testing::WithParamInterface<WriteCase> {};

// The responder is silenced so that Received holds only the two sends made here: both should reach
// the fake or neither should.
TEST_P(CandidateWriteTest, WritesOnlyTheCollectionsOutputIds) {
    const WriteCase& c = GetParam();
    FakeHidraw& fake = c.path.starts_with("/dev/hidraw1") ? bed.touch : bed.desk;
    fake.SetResponder([](const Bytes&) { return std::vector<Bytes>{}; });
    auto writer = backend.open(c.path, HidAccess::Write);
    ASSERT_NE(writer, nullptr);
    Bytes report(64, 0x55);
    report[0] = c.firstByte;
    EXPECT_EQ(writer->write(report, 200ms), c.written ? HidStatus::Ok : HidStatus::Failed);
    EXPECT_EQ(writer->sendOutputReport(report), c.written ? HidStatus::Ok : HidStatus::Failed);
    EXPECT_EQ(fake.Received().size(), c.written ? 2u : 0u);
}

// The vendor collection takes only the vendor id. The input-only touch collection refuses even its
// own id. The keyboard on hidraw2#3 takes id 4 but not the vendor id. A first byte of 0 is refused
// on hidraw2#1.
INSTANTIATE_TEST_SUITE_P(Ids, CandidateWriteTest,
                         testing::Values(WriteCase{"/dev/hidraw1#2", kVendorId, true},
                                         WriteCase{"/dev/hidraw1#2", kTouchId, false},
                                         WriteCase{"/dev/hidraw1#1", kTouchId, false},  // input only
                                         WriteCase{"/dev/hidraw2#3", 4, true},
                                         WriteCase{"/dev/hidraw2#3", kVendorId, false},
                                         WriteCase{"/dev/hidraw2#1", 0, false}));

// The searches take the vendor collection whether it comes first or second.
struct SearchCase {
    // node is the only node the filter exposes; taken is the only path that may be opened with
    // more than Query access.
    std::string node;
    std::string taken;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.node; }

class CompositeSearchTest : public CompositeBackendTest, public testing::WithParamInterface<SearchCase> {};

// Each flavor gets its own link and finder over the filter. Utility searches with FindController
// and Updater with FindByVendor, and both must take the vendor collection and complete a request
// and reply through it.
TEST_P(CompositeSearchTest, SearchesTakeTheVendorCollection) {
    NodeFilter filter(backend, GetParam().node);
    for (LinkFlavor flavor : {LinkFlavor::Utility, LinkFlavor::Updater}) {
        HidLink link(filter, flavor);
        HidFinder finder(filter, link);
        // The list is cleared so the check below sees only this flavor's search.
        filter.opened.clear();
        const int taken = flavor == LinkFlavor::Utility ? finder.FindController(0x2965, 0x5023)
                                                        : finder.FindByVendor(0x2965, 0x5023);
        ASSERT_EQ(taken, 1);
        // Both flavors end up holding the vendor collection's capabilities: usage 1, page 0xFF00,
        // 64 bytes each way.
        EXPECT_EQ(link.Caps(), (platform::HidCaps{1, 0xFF00, 64, 64}));
        for (const auto& [path, access] : filter.opened) {
            if (access != HidAccess::Query) {
                EXPECT_EQ(path, GetParam().taken);
            }
        }
        // A request goes out and its reply comes back through the link.
        Frame frame{};
        const Bytes command = Command();
        // The command is copied to the front of a zeroed frame, so any bytes past its end stay
        // zero.
        std::copy(command.begin(), command.end(), frame.begin());
        Frame reply{};
        ASSERT_TRUE(link.WriteReport(200ms, frame));
        ASSERT_TRUE(link.ReadReport(1000ms, reply));
        EXPECT_EQ(reply[0], kVendorId);
    }
}

// The vendor collection is second on hidraw1 and first on hidraw2.
INSTANTIATE_TEST_SUITE_P(Nodes, CompositeSearchTest,
                         testing::Values(SearchCase{"/dev/hidraw1", "/dev/hidraw1#2"},
                                         SearchCase{"/dev/hidraw2", "/dev/hidraw2#1"}));

}  // namespace
}  // namespace orv::test
