// A HID device made in the running kernel through /dev/uhid: the kernel's own hidraw
// driver then serves it as /dev/hidrawN. Output reports go to the answer function
// on a thread of the device; its input reports come back as the device's replies.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace orv::kerneltest {

using Bytes = std::vector<std::uint8_t>;

struct UhidSpec {
    std::string uniq;  // tells this device's hidraw node apart in sysfs
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    Bytes descriptor;
};

class UhidDevice {
public:
    // The input reports sent back for one output report (numbered: byte 0 is the id).
    using Answer = std::function<std::vector<Bytes>(std::span<const std::uint8_t> output)>;

    // Plugs the device in; ok() tells whether the kernel took it.
    UhidDevice(UhidSpec spec, Answer answer);
    ~UhidDevice();
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    bool ok() const { return fd >= 0; }

    // The device's /dev/hidrawN once the kernel has made it (the driver binds on a
    // work queue after the create), empty when it does not appear.
    std::string WaitForNode() const;

    // One input report as the device would send it unasked.
    bool Send(std::span<const std::uint8_t> report);

    // Unplugs now; later Sends fail.
    void Unplug();
    // Unplugs on the next output report instead of answering it.
    void UnplugOnNextOutput() { unplugOnOutput = true; }

    // Output reports seen so far.
    int OutputCount() const { return outputs; }

private:
    void Serve();
    bool Write(const void* event, std::size_t size);

    UhidSpec spec;
    Answer answer;
    int fd = -1;
    int stopFd = -1;
    std::atomic<bool> unplugOnOutput{false};
    std::atomic<bool> plugged{false};
    std::atomic<int> outputs{0};
    std::thread server;
};

// The kernel thread id of the caller, for watching it block.
pid_t ThreadId();

// Waits (bounded) until thread tid sleeps inside one of the system calls: the proof
// that a read or write is really pending when the test acts.
bool WaitUntilBlockedIn(pid_t tid, std::initializer_list<long> syscalls);

}  // namespace orv::kerneltest
