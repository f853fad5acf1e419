/*
 * Serves fake hidraw nodes in a umockdev testbed from simulated device models. Add writes a
 * device's records into the testbed, wraps them in a FakeHidraw and installs a responder that
 * hands each written report to the node's model under the node's lock. With no delay the model's
 * answers go back at once; otherwise the Courier thread holds them by due time and feeds them to
 * the node later.
 */
#include "tests/support/virtual_hidraw.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "tests/support/fake_hidraw.h"
#include "tests/support/testbed_records.h"

namespace orv::test {

// A model behind a fake node; the program's reader thread and the caller both reach it.
struct VirtualHidrawBed::Node {
    std::mutex lock;
    std::unique_ptr<sim::DeviceModel> model;
    std::unique_ptr<FakeHidraw> fake;
};

// Answers held back until they are due, handed to their nodes by a thread of its own:
// the testbed's thread that took the report goes on serving the other nodes meanwhile.
class VirtualHidrawBed::Courier {
public:
    using Clock = std::chrono::steady_clock;

    Courier() : thread([this](std::stop_token stop) { Deliver(stop); }) {}

    void Send(FakeHidraw& node, std::vector<Bytes> reports, Clock::time_point due) {
        {
            std::lock_guard hold(lock);
            queue.emplace(due, Parcel{&node, std::move(reports)});
        }
        wake.notify_one();
    }

private:
    struct Parcel {
        FakeHidraw* node;
        std::vector<Bytes> reports;
    };

    void Deliver(std::stop_token stop) {
        std::unique_lock hold(lock);
        while (!stop.stop_requested()) {
            if (queue.empty()) {
                wake.wait(hold, stop, [&] { return !queue.empty(); });
                continue;
            }
            const Clock::time_point due = queue.begin()->first;
            if (Clock::now() < due) {
                // The always-false predicate ends this wait only at the due time or on a stop
                // request; the notify from Send does not cut it short.
                wake.wait_until(hold, stop, due, [] { return false; });
                continue;
            }
            Parcel parcel = std::move(queue.begin()->second);
            queue.erase(queue.begin());
            // The lock is released while reports are queued, so Send can add parcels meanwhile.
            // Parcels still waiting when a stop is requested are dropped.
            hold.unlock();
            for (const Bytes& report : parcel.reports) parcel.node->QueueInput(report);
            hold.lock();
        }
    }

    std::mutex lock;
    std::condition_variable_any wake;
    std::multimap<Clock::time_point, Parcel> queue;  // equal times keep their order
    std::jthread thread;  // last: stopped and joined before the rest goes
};

namespace {

// Report id 1 and the model's report lengths (less the id byte) on its usage page.
Bytes Descriptor(const sim::DeviceIdentity& id) {
    // Lengths include the report id byte, so an input length of 65 gives a count of 64.
    const auto count = [](std::uint16_t length) { return static_cast<std::uint8_t>(length - 1); };
    // The usage page goes low byte first: 0xFF00 gives 0x00, then 0xFF.
    return {0x06, static_cast<std::uint8_t>(id.usagePage), static_cast<std::uint8_t>(id.usagePage >> 8),
            0x09, static_cast<std::uint8_t>(id.usage), 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
            0x75, 0x08, 0x95, count(id.inputReportByteLength), 0x09, 0x01, 0x81, 0x02,
            0x95, count(id.outputReportByteLength), 0x09, 0x01, 0x91, 0x02, 0xC0};
}

}  // namespace

VirtualHidrawBed::VirtualHidrawBed() : bed(umockdev_testbed_new()) {
    umockdev_testbed_add_from_string(bed, RootHubRecord().c_str(), nullptr);
}

VirtualHidrawBed::~VirtualHidrawBed() {
    // Parcels hold raw FakeHidraw pointers, so the courier's thread stops before the nodes go. The
    // nodes go before the testbed they were made on.
    courier.reset();
    nodes.clear();
    g_object_unref(bed);
}

bool VirtualHidrawBed::Usable() const { return umockdev_in_mock_environment(); }

std::string VirtualHidrawBed::Add(std::unique_ptr<sim::DeviceModel> model, std::chrono::microseconds late) {
    // Nodes are numbered by how many came before, so the first gets /dev/hidraw0, port 1-1 and
    // serial B0. A refused Add leaves nodes unchanged, so the next Add reuses the number.
    const int number = static_cast<int>(nodes.size());
    const sim::DeviceIdentity& id = model->identity();
    const FakeHidrawConfig config{"/dev/hidraw" + std::to_string(number), id.vendorId, id.productId, Descriptor(id),
                                  true};
    const std::string serial = "B" + std::to_string(number);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(
            bed, HidChainRecord("1-" + std::to_string(number + 1), config, serial.c_str(), number).c_str(), &error)) {
        std::fprintf(stderr, "testbed refused the records: %s\n", error->message);
        g_error_free(error);
        return "";
    }
    auto node = std::make_unique<Node>();
    node->model = std::move(model);
    node->fake = std::make_unique<FakeHidraw>(bed, config);
    // There is only one courier, made by the first node with a delay. Nodes added earlier without
    // a delay capture a null courier, which their responder never reaches.
    if (late.count() > 0 && !courier) courier = std::make_unique<Courier>();
    node->fake->SetResponder([served = node.get(), late, courier = courier.get()](const Bytes& written) {
        std::lock_guard hold(served->lock);
        std::vector<Bytes> answers = served->model->onOutputReport(written);
        if (late.count() <= 0) return answers;
        // The answers leave with the courier, and the empty return means nothing is delivered now.
        courier->Send(*served->fake, std::move(answers), Courier::Clock::now() + late);
        return std::vector<Bytes>{};
    });
    nodes.push_back(std::move(node));
    return config.devnode;
}

}  // namespace orv::test
