// A hidraw device node faked under umockdev: answers the identity and descriptor
// ioctls, takes writes, hands out one queued input report per read and can be
// unplugged. By default it answers every report it receives with the same bytes,
// as the kernel would deliver them back: with the id byte for numbered reports,
// without it otherwise. Like the kernel's queue of an open file, it keeps at most 64
// unread input reports and drops new ones while full.
#pragma once

#include <umockdev.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orv::test {

using Bytes = std::vector<std::uint8_t>;

struct FakeHidrawConfig {
    std::string devnode;  // "/dev/hidrawN"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    Bytes reportDescriptor;
    bool numberedReports = true;
};

class FakeHidraw {
public:
    // The node must already be in the testbed, as a pty (an "N:" line without contents).
    FakeHidraw(UMockdevTestbed* testbed, FakeHidrawConfig config);
    ~FakeHidraw();

    FakeHidraw(const FakeHidraw&) = delete;
    FakeHidraw& operator=(const FakeHidraw&) = delete;

    // Back to the state after plugging in: echo on, nothing queued or received.
    void Reset();
    void SetEcho(bool on);
    // Answers each report written with the reports `answer` gives (as read() returns
    // them) instead of the echo, until Reset().
    using Responder = std::function<std::vector<Bytes>(const Bytes& written)>;
    void SetResponder(Responder answer);
    // An input report as the program's read() receives it.
    void QueueInput(const Bytes& report);
    // Every report written or sent as output report, as the program passed it.
    std::vector<Bytes> Received();
    // Writes stall: each write() and output request stays in the kernel, as with a
    // device that takes no output report, until Reset() (ETIMEDOUT) or Unplug() (ENODEV).
    void StallWrites();
    // The device goes away: open descriptors hang up, further calls fail.
    void Unplug();

private:
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);

    void AnswerIoctl(UMockdevIoctlClient* client);
    // Records a report from the program and answers it; false once unplugged.
    bool TakeReport(const Bytes& report);
    // With the lock held: completes a read with the oldest queued report.
    void ServeLocked(UMockdevIoctlClient* client);
    void TakeReadinessByteLocked();
    void ReleaseHeldWritesLocked(int error);

    FakeHidrawConfig config;
    UMockdevTestbed* testbed;
    UMockdevIoctlBase* handler;
    int ptyMaster;  // owned by the testbed
    int ptySlave;   // our own opening of the node's pty, to take back readiness bytes

    std::mutex lock;
    bool echo = true;
    Responder responder;
    bool unplugged = false;
    bool stalled = false;
    std::deque<Bytes> inputQueue;
    std::vector<Bytes> received;
    UMockdevIoctlClient* waitingRead = nullptr;
    std::vector<UMockdevIoctlClient*> heldWrites;
};

}  // namespace orv::test
