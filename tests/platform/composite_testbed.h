// The umockdev testbed of the composite-interface tests: touch controllers (2965:5023)
// whose vendor collection answers as the virtual touch controller does, one with a
// single collection and two composite ones.
//
//   port  serial   node          top-level collections (report ids)
//   1-1   single   /dev/hidraw0  vendor (0x76)
//   1-2   touch    /dev/hidraw1  touch screen (2), vendor (0x76)
//   1-3   desk     /dev/hidraw2  vendor (0x76), mouse (3), keyboard (4)
#pragma once

#include <umockdev.h>

#include <atomic>
#include <thread>

#include "tests/support/fake_hidraw.h"

namespace orv::test {

inline constexpr std::uint8_t kVendorId = 0x76;  // the touch controller's frame address
inline constexpr std::uint8_t kTouchId = 2;
inline constexpr std::size_t kTouchReportLength = 83;  // id and 82 data bytes

struct CompositeTestbed {
    FakeHidraw& single;
    FakeHidraw& touch;
    FakeHidraw& desk;
};

// Built before the first test, torn down after the last; before each test the fakes
// are reset and their vendor collections answer as a new virtual touch controller.
CompositeTestbed& Composite();

// Touch reports on the touch screen collection of /dev/hidraw1 every 8 ms while it lives.
class TouchStream {
public:
    explicit TouchStream(FakeHidraw& device);
    ~TouchStream();
    TouchStream(const TouchStream&) = delete;
    TouchStream& operator=(const TouchStream&) = delete;

    std::size_t Sent() const { return sent; }
    // Returns once the stream has sent enough to fill the kernel's queue of 64
    // reports twice over from now.
    void OverflowAQueue() const;

private:
    FakeHidraw& device;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> sent{0};
    std::thread thread;
};

Bytes TouchReport(std::uint8_t seed);

}  // namespace orv::test
