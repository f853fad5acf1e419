// How long the report writer keeps its caller when the write is stuck in the kernel:
// its time-out, not twice it and not until the kernel gives up. The bounds leave room
// for a busy machine but not for a second time-out.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/report_writer.h"
#include "tests/platform/stuck_write_bounds.h"

namespace orv::platform {
namespace {

using namespace std::chrono_literals;

TEST(ReportWriterTiming, StuckWriteReturnsAfterItsTimeOut) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const int readEnd = ends[0];
    // A full pipe takes nothing more, as a device that takes no report.
    const std::vector<std::uint8_t> filler(4096, 0x55);
    for (const std::size_t size : {filler.size(), std::size_t{1}})
        while (::write(ends[1], filler.data(), size) > 0) {
        }
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);
    std::promise<void> returned;
    // Should the writer wait for the kernel, the pipe is emptied later, so the test
    // ends with a failure instead of hanging.
    std::thread kernel([&readEnd, done = returned.get_future()] {
        if (done.wait_for(test::kKernelGivesUp) == std::future_status::ready) return;
        std::vector<std::uint8_t> sink(65536);
        while (::read(readEnd, sink.data(), sink.size()) == static_cast<ssize_t>(sink.size())) {
        }
    });
    {
        ReportWriter writer(ends[1]);
        const std::vector<std::uint8_t> report(64, 0x01);
        const auto timeout = 500ms;
        const auto start = std::chrono::steady_clock::now();
        const ReportWriter::Result result = writer.Write(report, timeout);
        const auto waited = std::chrono::steady_clock::now() - start;
        returned.set_value();
        kernel.join();
        EXPECT_TRUE(result.timedOut);
        EXPECT_TRUE(test::WaitedItsTimeOut(waited, timeout));
    }
    // Emptying the pipe lets an abandoned write finish; its thread then closes the
    // write end, which ends the reading.
    ASSERT_EQ(::fcntl(readEnd, F_SETFL, 0), 0);
    std::vector<std::uint8_t> sink(65536);
    while (::read(readEnd, sink.data(), sink.size()) > 0) {
    }
    ::close(readEnd);
}

}  // namespace
}  // namespace orv::platform
