/*
 * Fakes a hidraw node inside a umockdev testbed by attaching an ioctl handler whose handle-ioctl,
 * handle-read and handle-write signals come back to this object. Writes and output-report ioctls
 * go through TakeReport, which records them and queues echoes or responder replies. Reads take the
 * oldest queued report, or wait as waitingRead until QueueInput supplies one. For each queued
 * report, one byte is written to the node's pty, so poll() reports readable exactly while reports
 * wait; TakeReadinessByteLocked takes one back per report served. All shared state is guarded by
 * lock.
 */
#include "tests/support/fake_hidraw.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orv::test {

namespace {

// The output-report request carries its length in the request number.
bool IsSendOutput(gulong request) {
    // Masking out the size field leaves direction, type and number, so HIDIOCSOUTPUT(9) and
    // HIDIOCSOUTPUT(0) both match.
    return (request & ~gulong{_IOC_SIZEMASK << _IOC_SIZESHIFT}) == HIDIOCSOUTPUT(0);
}

// Copies bytes out of (or into) the client's memory at the address the ioctl passed.
UMockdevIoctlData* Resolve(UMockdevIoctlClient* client, std::size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, length, &error);
    // On a null result the caller falls through to the ENOTTY completion at the end of
    // AnswerIoctl; on success the caller must unref the data.
    if (!data) {
        ADD_FAILURE() << "cannot reach the ioctl argument: " << error->message;
        g_error_free(error);
    }
    return data;
}

}  // namespace

FakeHidraw::FakeHidraw(UMockdevTestbed* testbed, FakeHidrawConfig config)
    : config(std::move(config)), testbed(testbed), handler(umockdev_ioctl_base_new()) {
    const char* node = this->config.devnode.c_str();
    ptyMaster = umockdev_testbed_get_dev_fd(testbed, node);
    // A second descriptor, on the pty slave, lets the fake read back the readiness bytes it writes
    // on the master; it is non-blocking, so a missing byte fails the test instead of hanging it.
    ptySlave = ptyMaster < 0 ? -1 : ::open(ptsname(ptyMaster), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (ptySlave < 0) ADD_FAILURE() << node << " is not a pty in the testbed";

    // this is the user data for all three handlers, so the object must stay at one address while
    // attached, which the deleted copy operations help keep.
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    g_signal_connect(handler, "handle-read", G_CALLBACK(OnRead), this);
    g_signal_connect(handler, "handle-write", G_CALLBACK(OnWrite), this);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, node, handler, &error)) {
        ADD_FAILURE() << "cannot attach to " << node << ": " << error->message;
        g_error_free(error);
    }
}

FakeHidraw::~FakeHidraw() {
    {
        std::lock_guard guard(lock);
        // Held writes are completed with ENODEV before detaching, so the program's blocked calls
        // return instead of waiting on a handler that is gone.
        ReleaseHeldWritesLocked(ENODEV);
    }
    umockdev_testbed_detach_ioctl(testbed, config.devnode.c_str(), nullptr);
    g_object_unref(handler);
    if (waitingRead) g_object_unref(waitingRead);
    if (ptySlave >= 0) ::close(ptySlave);
}

void FakeHidraw::Reset() {
    std::lock_guard guard(lock);
    // The pty holds one readiness byte per queued report, so one is read back per entry before
    // clearing, and poll() stops reporting readable.
    for (std::size_t i = 0; i < inputQueue.size(); ++i) TakeReadinessByteLocked();
    inputQueue.clear();
    received.clear();
    echo = true;
    responder = nullptr;
    // The USB stack gives up on the writes the device never took.
    ReleaseHeldWritesLocked(ETIMEDOUT);
    stalled = false;
}

void FakeHidraw::SetEcho(bool on) {
    std::lock_guard guard(lock);
    echo = on;
}

void FakeHidraw::SetResponder(Responder answer) {
    std::lock_guard guard(lock);
    responder = std::move(answer);
}

void FakeHidraw::QueueInput(const Bytes& report) {
    constexpr std::size_t kKernelQueue = 64;
    std::lock_guard guard(lock);
    // When the queue is full, the new report is dropped and the oldest are kept, so a test sees
    // the first 64.
    if (unplugged || inputQueue.size() >= kKernelQueue) return;
    inputQueue.push_back(report);
    // A waiting read is served at once, so no readiness byte is written for a report that never
    // stays in the queue.
    if (waitingRead) {
        ServeLocked(waitingRead);
        g_object_unref(waitingRead);
        waitingRead = nullptr;
        return;
    }
    // One byte in the pty per queued report makes poll() on the node tell the truth.
    const std::uint8_t ready = 1;
    if (::write(ptyMaster, &ready, 1) != 1) ADD_FAILURE() << "pty write failed";
}

std::vector<Bytes> FakeHidraw::Received() {
    std::lock_guard guard(lock);
    return received;
}

void FakeHidraw::StallWrites() {
    std::lock_guard guard(lock);
    stalled = true;
}

void FakeHidraw::ReleaseHeldWritesLocked(int error) {
    // Each held client's blocked write() or ioctl returns -1 with this errno, then the reference
    // taken when it was held is released; callers hold lock.
    for (UMockdevIoctlClient* client : heldWrites) {
        umockdev_ioctl_client_complete(client, -1, error);
        g_object_unref(client);
    }
    heldWrites.clear();
}

void FakeHidraw::Unplug() {
    std::lock_guard guard(lock);
    // unplugged is set under the lock first, so every handler that runs afterwards refuses; a
    // waiting read gets EIO, as a hidraw read does on removal.
    unplugged = true;
    inputQueue.clear();
    ReleaseHeldWritesLocked(ENODEV);
    if (waitingRead) {
        umockdev_ioctl_client_complete(waitingRead, -1, EIO);
        g_object_unref(waitingRead);
        waitingRead = nullptr;
    }
    // Hang up the pty by closing its master. The testbed owns that descriptor and
    // closes it again at the end, so its number is kept open on /dev/null.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(devNull, ptyMaster);
    ::close(devNull);
}

gboolean FakeHidraw::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    static_cast<FakeHidraw*>(self)->AnswerIoctl(client);
    // Returning TRUE marks the request as handled here, so it never reaches the pty itself.
    return TRUE;
}

gboolean FakeHidraw::OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto& fake = *static_cast<FakeHidraw*>(self);
    std::lock_guard guard(fake.lock);
    if (fake.unplugged) {
        umockdev_ioctl_client_complete(client, -1, EIO);
    } else if (!fake.inputQueue.empty()) {
        // The served report's readiness byte is taken back, which keeps the pty's byte count equal
        // to the queue length.
        fake.TakeReadinessByteLocked();
        fake.ServeLocked(client);
    } else if (fake.waitingRead) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);  // one reader at a time is all we need
    } else {
        // Completed when the next report comes in.
        fake.waitingRead = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    }
    return TRUE;
}

gboolean FakeHidraw::OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto& fake = *static_cast<FakeHidraw*>(self);
    {
        // A device that takes no output report: the write stays in the kernel.
        std::lock_guard guard(fake.lock);
        // An unplugged device is never held, even while stalled; its write falls through to
        // TakeReport, which fails it with ENODEV.
        if (fake.stalled && !fake.unplugged) {
            fake.heldWrites.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
            return TRUE;
        }
    }
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    if (!fake.TakeReport(Bytes(arg->data, arg->data + arg->data_len))) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, arg->data_len, 0);
    return TRUE;
}

void FakeHidraw::AnswerIoctl(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    {
        std::lock_guard guard(lock);
        // Only the unplugged check needs the lock here; the branches below read config and take
        // the lock again where they touch shared state.
        if (unplugged) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return;
        }
    }

    if (request == HIDIOCGRAWINFO) {
        if (UMockdevIoctlData* data = Resolve(client, sizeof(hidraw_devinfo))) {
            auto* info = reinterpret_cast<hidraw_devinfo*>(data->data);
            info->bustype = 3;  // BUS_USB
            // The ids go through the struct's signed 16-bit fields with their bits unchanged, e.g.
            // 0x1aad stays 0x1aad.
            info->vendor = static_cast<__s16>(config.vendorId);
            info->product = static_cast<__s16>(config.productId);
            umockdev_ioctl_client_complete(client, 0, 0);
            g_object_unref(data);
            return;
        }
    } else if (request == HIDIOCGRDESCSIZE) {
        if (UMockdevIoctlData* data = Resolve(client, sizeof(int))) {
            const int size = static_cast<int>(config.reportDescriptor.size());
            std::memcpy(data->data, &size, sizeof size);
            umockdev_ioctl_client_complete(client, 0, 0);
            g_object_unref(data);
            return;
        }
    } else if (request == HIDIOCGRDESC) {
        if (UMockdevIoctlData* data = Resolve(client, sizeof(hidraw_report_descriptor))) {
            auto* descriptor = reinterpret_cast<hidraw_report_descriptor*>(data->data);
            if (descriptor->size > HID_MAX_DESCRIPTOR_SIZE - 1) {  // as the kernel refuses it
                umockdev_ioctl_client_complete(client, -1, EINVAL);
            } else {
                // A request shorter than the configured descriptor gets a prefix: asking for 10
                // bytes of a 40-byte descriptor copies 10.
                const std::size_t n = std::min<std::size_t>(descriptor->size, config.reportDescriptor.size());
                std::copy_n(config.reportDescriptor.begin(), n, descriptor->value);
                umockdev_ioctl_client_complete(client, 0, 0);
            }
            g_object_unref(data);
            return;
        }
    } else if (IsSendOutput(request)) {
        {
            // The request waits for the device just as a write does.
            std::lock_guard guard(lock);
            // The unplugged case has already returned above, so a stalled request here is always
            // held.
            if (stalled) {
                heldWrites.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
                return;
            }
        }
        // The report length comes from the request number itself: HIDIOCSOUTPUT(9) takes 9 bytes
        // from the program's buffer.
        const std::size_t length = _IOC_SIZE(request);
        if (UMockdevIoctlData* data = Resolve(client, length)) {
            const bool taken = TakeReport(Bytes(data->data, data->data + length));
            umockdev_ioctl_client_complete(client, taken ? static_cast<glong>(length) : -1,
                                           taken ? 0 : ENODEV);
            g_object_unref(data);
            return;
        }
    }
    // Any other request, or one whose argument could not be reached, fails with ENOTTY, as an
    // unknown ioctl does.
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
}

bool FakeHidraw::TakeReport(const Bytes& report) {
    bool answer = false;
    Responder answering;
    {
        std::lock_guard guard(lock);
        if (unplugged) return false;
        received.push_back(report);
        answer = echo && !report.empty();
        // The responder is copied so that it runs outside the lock; its replies go through
        // QueueInput, which takes the lock itself.
        answering = responder;
    }
    if (answering) {
        // A responder replaces the echo entirely, even when it returns no reports, so SetEcho has
        // no effect while one is set.
        for (const Bytes& reply : answering(report)) QueueInput(reply);
        return true;
    }
    // The reply comes back the way the kernel delivers input: a numbered report with
    // its id byte, an unnumbered one without the 0 that the write carried.
    if (answer) QueueInput(config.numberedReports ? report : Bytes(report.begin() + 1, report.end()));
    return true;
}

void FakeHidraw::ServeLocked(UMockdevIoctlClient* client) {
    // Callers check that the queue is not empty first; the front is moved out before it is popped.
    const Bytes report = std::move(inputQueue.front());
    inputQueue.pop_front();
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // A buffer shorter than the report cuts it, as hidraw does.
    const std::size_t n = std::min<std::size_t>(report.size(), static_cast<std::size_t>(arg->data_len));
    std::copy_n(report.begin(), n, arg->data);
    umockdev_ioctl_client_complete(client, static_cast<glong>(n), 0);
}

void FakeHidraw::TakeReadinessByteLocked() {
    std::uint8_t ready;
    // The non-blocking read fails at once when the pty bytes and the queue have drifted apart,
    // recording a failure instead of hanging.
    if (::read(ptySlave, &ready, 1) != 1) ADD_FAILURE() << "no readiness byte in the pty";
}

}  // namespace orv::test
