/*
 * Emulates hidraw nodes inside a umockdev testbed. The testbed gets a hub record, and each added
 * device model gets records for a USB device, its HID interface, a hid device and a hidraw node,
 * plus a handler for that node's ioctls, reads and writes. Written reports go to the model, whose
 * replies are queued; a read takes the oldest reply at once, or waits until TakeReport delivers
 * the next one. Each reply queued while no read waits also writes one byte to the node's pty so
 * the client's poll sees it readable, and serving a queued reply reads one byte back. The queue
 * and the waiting read are shared under one mutex.
 */
#include "bench/support/virtual_hidraw.h"

#include <umockdev.h>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace orv::bench {

// One node: the ioctl, read and write handlers of its device model.
class VirtualHidrawNode {
public:
    VirtualHidrawNode(UMockdevTestbed* bed, std::string devnode, std::unique_ptr<sim::DeviceModel> model,
                      std::vector<std::uint8_t> descriptor);
    ~VirtualHidrawNode();
    // True only when the pty slave opened and the ioctl handler attached.
    bool Attached() const { return attached; }

private:
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    void AnswerIoctl(UMockdevIoctlClient* client);
    void TakeReport(const sim::Report& report);
    void ServeLocked(UMockdevIoctlClient* client);

    UMockdevTestbed* bed;
    std::string devnode;
    std::unique_ptr<sim::DeviceModel> model;
    std::vector<std::uint8_t> descriptor;
    UMockdevIoctlBase* handler;
    int ptyMaster = -1;  // owned by the testbed
    int ptySlave = -1;   // ours, to take back readiness bytes
    bool attached = false;

    // Guards queue and waitingRead, which both the read handler and TakeReport from the write
    // handler change.
    std::mutex lock;
    // Model replies not yet read, oldest first.
    std::deque<sim::Report> queue;
    // At most one read waiting for a reply; a reference is held until it is completed or the node
    // is destroyed.
    UMockdevIoctlClient* waitingRead = nullptr;
};

namespace {

// Every node's USB device sits below this path; the bed's constructor adds its record.
constexpr const char* kHub = "/devices/pci0000:00/0000:00:14.0/usb1";

// Report id 1 and the model's report lengths (less the id byte) on its usage page.
std::vector<std::uint8_t> Descriptor(const sim::DeviceIdentity& id) {
    // The model's lengths include the report id byte, so each count is one less, e.g. 65 becomes
    // 64.
    const auto count = [](std::uint16_t length) { return static_cast<std::uint8_t>(length - 1); };
    return {0x06, static_cast<std::uint8_t>(id.usagePage), static_cast<std::uint8_t>(id.usagePage >> 8),
            0x09, static_cast<std::uint8_t>(id.usage), 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
            0x75, 0x08, 0x95, count(id.inputReportByteLength), 0x09, 0x01, 0x81, 0x02,
            0x95, count(id.outputReportByteLength), 0x09, 0x01, 0x91, 0x02, 0xC0};
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// The USB device, its HID interface, the hid device and the hidraw node below it.
std::string Records(int node, const sim::DeviceIdentity& id, const std::vector<std::uint8_t>& descriptor) {
    // Node n sits on hub port n + 1, e.g. node 0 is "1-1" with interface "1-1:1.0".
    const std::string port = "1-" + std::to_string(node + 1);
    char ids[160];
    // The serial "B" plus the node number differs for each node.
    std::snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\nA: serial=B%d\n", id.vendorId,
                  id.productId, node);
    char hidName[32];
    // Bus 0003, vendor and product in hex, then node + 1, e.g. node 0 gives the suffix ".0001".
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", id.vendorId, id.productId, node + 1);
    char hidId[48];
    std::snprintf(hidId, sizeof hidId, "HID_ID=0003:%08X:%08X", id.vendorId, id.productId);
    const std::string device = std::string(kHub) + "/" + port;
    const std::string interface = device + "/" + port + ":1.0";
    const std::string hid = interface + "/" + hidName;
    const std::string name = "hidraw" + std::to_string(node);
    return "P: " + device + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + ids + "\n" +
           "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=03\n\n" +
           "P: " + hid + "\nE: SUBSYSTEM=hid\nE: " + hidId + "\nE: HID_NAME=Bench device\n" +
           "H: report_descriptor=" + Hex(descriptor) + "\n\n" + "P: " + hid + "/hidraw/" + name + "\nN: " + name +
           "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + name + "\nA: dev=244:" + std::to_string(node) + "\n\n";
}

UMockdevIoctlData* Resolve(UMockdevIoctlClient* client, std::size_t length) {
    GError* error = nullptr;
    // Maps the ioctl's argument to length bytes of client memory; on failure the error is freed
    // and null returned.
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, length, &error);
    if (!data) g_error_free(error);
    return data;
}

}  // namespace

// The hub record comes first, so each device record added later lies below it.
VirtualHidrawBed::VirtualHidrawBed() : bed(umockdev_testbed_new()) {
    const std::string hub = "P: " + std::string(kHub) +
                            "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1d6b\nA: idProduct=0002\n\n";
    umockdev_testbed_add_from_string(bed, hub.c_str(), nullptr);
}

VirtualHidrawBed::~VirtualHidrawBed() {
    // Nodes go before the testbed is released, since each detaches its handler from bed.
    nodes.clear();
    g_object_unref(bed);
}

bool VirtualHidrawBed::Usable() const {
    return umockdev_in_mock_environment();
}

std::string VirtualHidrawBed::Add(std::unique_ptr<sim::DeviceModel> model) {
    // The node number is the count so far, so /dev/hidraw0, hidraw1 and so on follow Add order and
    // match the record names.
    const int number = static_cast<int>(nodes.size());
    auto descriptor = Descriptor(model->identity());
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(bed, Records(number, model->identity(), descriptor).c_str(), &error)) {
        std::fprintf(stderr, "testbed refused the records: %s\n", error->message);
        g_error_free(error);
        return "";
    }
    const std::string devnode = "/dev/hidraw" + std::to_string(number);
    nodes.push_back(std::make_unique<VirtualHidrawNode>(bed, devnode, std::move(model), std::move(descriptor)));
    // A node that failed to attach is still kept, but its path is not returned; the empty string
    // marks failure.
    return nodes.back()->Attached() ? devnode : "";
}

VirtualHidrawNode::VirtualHidrawNode(UMockdevTestbed* bed_, std::string devnode_,
                                     std::unique_ptr<sim::DeviceModel> model_, std::vector<std::uint8_t> descriptor_)
    : bed(bed_),
      devnode(std::move(devnode_)),
      model(std::move(model_)),
      descriptor(std::move(descriptor_)),
      handler(umockdev_ioctl_base_new()) {
    // The testbed's pty for this node; its slave is opened here to read readiness bytes back.
    ptyMaster = umockdev_testbed_get_dev_fd(bed, devnode.c_str());
    if (ptyMaster >= 0) ptySlave = ::open(ptsname(ptyMaster), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    g_signal_connect(handler, "handle-read", G_CALLBACK(OnRead), this);
    g_signal_connect(handler, "handle-write", G_CALLBACK(OnWrite), this);
    GError* error = nullptr;
    // Attaching needs both the slave and the ioctl hookup; any attach error is printed.
    attached = ptySlave >= 0 && umockdev_testbed_attach_ioctl(bed, devnode.c_str(), handler, &error);
    if (error) {
        std::fprintf(stderr, "cannot attach to %s: %s\n", devnode.c_str(), error->message);
        g_error_free(error);
    }
}

VirtualHidrawNode::~VirtualHidrawNode() {
    // Only an attached handler is detached; a waiting read's reference is released.
    if (attached) umockdev_testbed_detach_ioctl(bed, devnode.c_str(), nullptr);
    g_object_unref(handler);
    if (waitingRead) g_object_unref(waitingRead);
    if (ptySlave >= 0) ::close(ptySlave);
}

gboolean VirtualHidrawNode::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    static_cast<VirtualHidrawNode*>(self)->AnswerIoctl(client);
    return TRUE;
}

gboolean VirtualHidrawNode::OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto& node = *static_cast<VirtualHidrawNode*>(self);
    std::lock_guard guard(node.lock);
    if (!node.queue.empty()) {
        std::uint8_t ready;
        // Each queued reply wrote one byte to the master, so reading one back keeps the pending
        // bytes equal to the queue length and poll stops reporting readable once it drains.
        if (::read(node.ptySlave, &ready, 1) != 1) std::fprintf(stderr, "%s: readiness byte missing\n", node.devnode.c_str());
        node.ServeLocked(client);
    } else if (node.waitingRead) {
        // A second read while one already waits is refused.
        umockdev_ioctl_client_complete(client, -1, EBUSY);  // the programs read from one thread
    } else {
        // The read is left incomplete with its own reference, so the client blocks until
        // TakeReport serves it.
        node.waitingRead = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    }
    return TRUE;
}

gboolean VirtualHidrawNode::OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The written bytes become one report for the model; the write then completes with their full
    // length.
    static_cast<VirtualHidrawNode*>(self)->TakeReport(sim::Report(arg->data, arg->data + arg->data_len));
    umockdev_ioctl_client_complete(client, static_cast<glong>(arg->data_len), 0);
    return TRUE;
}

void VirtualHidrawNode::AnswerIoctl(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    const sim::DeviceIdentity& id = model->identity();
    UMockdevIoctlData* data = nullptr;
    // Each request resolves its argument only when the request matches; an argument that cannot be
    // resolved falls through to ENOTTY.
    if (request == HIDIOCGRAWINFO && (data = Resolve(client, sizeof(hidraw_devinfo)))) {
        auto* info = reinterpret_cast<hidraw_devinfo*>(data->data);
        info->bustype = 3;  // BUS_USB
        // The model's ids are cast to the signed 16-bit fields of hidraw_devinfo.
        info->vendor = static_cast<__s16>(id.vendorId);
        info->product = static_cast<__s16>(id.productId);
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (request == HIDIOCGRDESCSIZE && (data = Resolve(client, sizeof(int)))) {
        const int size = static_cast<int>(descriptor.size());
        std::memcpy(data->data, &size, sizeof size);
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (request == HIDIOCGRDESC && (data = Resolve(client, sizeof(hidraw_report_descriptor)))) {
        auto* out = reinterpret_cast<hidraw_report_descriptor*>(data->data);
        // Copies at most the size the caller asked for, so a smaller request gets a truncated
        // descriptor.
        const std::size_t n = std::min<std::size_t>(out->size, descriptor.size());
        std::copy_n(descriptor.begin(), n, out->value);
        umockdev_ioctl_client_complete(client, 0, 0);
    } else {
        // Requests other than the three above fail with ENOTTY.
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
    if (data) g_object_unref(data);
}

void VirtualHidrawNode::TakeReport(const sim::Report& report) {
    // The model runs before the lock is taken; only the queue work is locked.
    const std::vector<sim::Report> replies = model->onOutputReport(report);
    std::lock_guard guard(lock);
    for (const sim::Report& reply : replies) {
        queue.push_back(reply);
        // A waiting read exists only when the queue was empty, so this reply is the one it takes,
        // with no readiness byte; e.g. two replies with one read waiting: the first serves the
        // read, the second is queued and writes one byte.
        if (waitingRead) {
            ServeLocked(waitingRead);
            g_object_unref(waitingRead);
            waitingRead = nullptr;
            continue;
        }
        const std::uint8_t ready = 1;
        if (::write(ptyMaster, &ready, 1) != 1) std::fprintf(stderr, "%s: pty write failed\n", devnode.c_str());
    }
}

void VirtualHidrawNode::ServeLocked(UMockdevIoctlClient* client) {
    // Requires the lock held and the queue non-empty.
    const sim::Report report = std::move(queue.front());
    queue.pop_front();
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // A reply longer than the client's buffer is cut to fit; the read returns the bytes copied.
    const std::size_t n = std::min<std::size_t>(report.size(), static_cast<std::size_t>(arg->data_len));
    std::copy_n(report.begin(), n, arg->data);
    umockdev_ioctl_client_complete(client, static_cast<glong>(n), 0);
}

}  // namespace orv::bench
