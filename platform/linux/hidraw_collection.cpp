#include "platform/linux/hidraw_collection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace orv::platform {

namespace {

using IdSet = std::bitset<256>;

IdSet SetOf(const std::vector<std::uint8_t>& ids) {
    IdSet set;
    for (std::uint8_t id : ids) set.set(id);
    return set;
}

// The first bytes of the input reports that belong to collection `own`. Numbered
// reports start with their id. Reports of id 0 come without one, so a collection of
// unnumbered input (which the HID rules allow only alone) takes every report whose
// first byte is no other collection's id.
IdSet OwnedInput(const std::vector<HidCollection>& collections, std::size_t own) {
    const IdSet mine = SetOf(collections[own].inputIds);
    if (!mine.test(0)) return mine;
    IdSet others;
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (i != own) others |= SetOf(collections[i].inputIds);
    return mine | ~others;
}

// The kernel queues at most this many reports per open file and drops new ones when
// full; the kept reports follow the same rule.
constexpr std::size_t kKeptReports = 64;
// Longer reports are cut; the first byte, which decides, is always kept.
constexpr std::size_t kReadBuffer = 4096;

constexpr short kGone = POLLERR | POLLHUP | POLLNVAL;

// Keeps reading the node on a thread of its own, so that reports of other collections
// never fill the kernel's queue and push out a reply, and keeps the collection's own.
class CollectionReader {
public:
    CollectionReader(int fd, IdSet owned) : fd(fd), owned(owned), wake(::eventfd(0, EFD_CLOEXEC)) {
        if (wake < 0) {
            end = HidStatus::Failed;
            return;
        }
        thread = std::thread([this] { Run(); });
    }

    ~CollectionReader() {
        if (wake < 0) return;
        {
            std::lock_guard guard(mutex);
            stopping = true;
        }
        Wake();
        thread.join();
        ::close(wake);
    }

    CollectionReader(const CollectionReader&) = delete;
    CollectionReader& operator=(const CollectionReader&) = delete;

    HidStatus Read(std::span<std::uint8_t> dest, std::chrono::milliseconds timeout, std::size_t& length) {
        std::unique_lock lock(mutex);
        // The caller's deadline holds whatever other collections send meanwhile.
        changed.wait_for(lock, timeout, [this] { return !kept.empty() || end != HidStatus::Ok; });
        if (kept.empty()) return end == HidStatus::Ok ? HidStatus::Timeout : end;
        const std::vector<std::uint8_t>& report = kept.front();
        length = std::min(report.size(), dest.size());
        std::copy_n(report.begin(), length, dest.begin());
        kept.pop_front();
        return HidStatus::Ok;
    }

    // Drops the kept reports and everything the kernel holds for this file now.
    void Discard() {
        std::unique_lock lock(mutex);
        const std::uint64_t asked = ++drainsAsked;
        Wake();
        changed.wait(lock, [&] { return drainsDone >= asked || end != HidStatus::Ok; });
        if (drainsDone < asked) kept.clear();  // the node ended before the thread drained it
    }

private:
    // An eventfd write fails only when its counter is full, which still wakes the thread.
    void Wake() { [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one); }
    static constexpr std::uint64_t one = 1;

    void Run() {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                Finish(HidStatus::Failed);
                return;
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;  // only wakes the loop; the state under the mutex says why
                [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
                std::unique_lock lock(mutex);
                if (stopping) return;
                if (drainsDone < drainsAsked) {
                    const std::uint64_t asked = drainsAsked;
                    lock.unlock();
                    if (!DrainNode()) return;
                    lock.lock();
                    kept.clear();
                    drainsDone = asked;
                    changed.notify_all();
                }
                continue;
            }
            if (fds[0].revents & kGone) {
                Finish(HidStatus::Disconnected);
                return;
            }
            if ((fds[0].revents & POLLIN) && !TakeOne()) return;
        }
    }

    // Reads what the kernel holds now, keeping nothing; false when the node ended.
    bool DrainNode() {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return true;
            if (p.revents & kGone) {
                Finish(HidStatus::Disconnected);
                return false;
            }
            if (!(p.revents & POLLIN)) return true;
            if (!TakeOne(true)) return false;
        }
    }

    // Reads one report and keeps it when it is ours; false when the node ended.
    bool TakeOne(bool drop = false) {
        std::vector<std::uint8_t> report(kReadBuffer);
        const ssize_t got = ::read(fd, report.data(), report.size());
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (got <= 0) {
            Finish(got == 0 || errno == EIO || errno == ENODEV ? HidStatus::Disconnected : HidStatus::Failed);
            return false;
        }
        if (drop || !owned.test(report[0])) return true;
        report.resize(static_cast<std::size_t>(got));
        std::lock_guard guard(mutex);
        if (kept.size() < kKeptReports) kept.push_back(std::move(report));
        changed.notify_all();
        return true;
    }

    void Finish(HidStatus status) {
        std::lock_guard guard(mutex);
        end = status;
        changed.notify_all();
    }

    const int fd;
    const IdSet owned;
    const int wake;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> kept;
    HidStatus end = HidStatus::Ok;  // how the node ended, Ok while it lasts
    bool stopping = false;
    std::uint64_t drainsAsked = 0;
    std::uint64_t drainsDone = 0;
};

class CollectionHandle : public HidHandle {
public:
    CollectionHandle(std::unique_ptr<HidHandle> node, int fd, const std::vector<HidCollection>& collections,
                     std::size_t index)
        : node(std::move(node)),
          fd(fd),
          caps(collections[index].caps),
          ownedInput(OwnedInput(collections, index)),
          ownedOutput(SetOf(collections[index].outputIds)) {}

    ~CollectionHandle() override { reader.reset(); }  // stops reading before the node closes

    std::optional<HidIdentity> attributes() override { return node->attributes(); }
    std::optional<HidCaps> capabilities() override { return caps; }

    HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
        return Ours(report) ? node->write(report, timeout) : HidStatus::Failed;
    }

    HidStatus sendOutputReport(std::span<const std::uint8_t> report) override {
        return Ours(report) ? node->sendOutputReport(report) : HidStatus::Failed;
    }

    HidStatus read(std::span<std::uint8_t> dest, std::chrono::milliseconds timeout, std::size_t& length) override {
        return Reader().Read(dest, timeout, length);
    }

    bool discardInput() override {
        Reader().Discard();
        return true;
    }

private:
    bool Ours(std::span<const std::uint8_t> report) const { return !report.empty() && ownedOutput.test(report[0]); }

    // Started by the first read or discard: handles that are never read (queries, writes)
    // cost no thread and take no report from anyone.
    CollectionReader& Reader() {
        if (!reader) reader = std::make_unique<CollectionReader>(fd, ownedInput);
        return *reader;
    }

    std::unique_ptr<HidHandle> node;
    const int fd;
    const HidCaps caps;
    const IdSet ownedInput;
    const IdSet ownedOutput;
    std::unique_ptr<CollectionReader> reader;
};

}  // namespace

std::string CollectionPath(const std::string& node, std::size_t number) {
    return node + "#" + std::to_string(number);
}

CandidatePath SplitCandidatePath(const std::string& path) {
    const auto mark = path.rfind('#');
    if (mark == std::string::npos || mark + 1 == path.size() ||
        path.find_first_not_of("0123456789", mark + 1) != std::string::npos)
        return {path, 0};
    const unsigned long number = std::strtoul(path.c_str() + mark + 1, nullptr, 10);
    if (number == 0) return {path, 0};
    return {path.substr(0, mark), static_cast<std::size_t>(number)};
}

std::unique_ptr<HidHandle> MakeCollectionHandle(std::unique_ptr<HidHandle> node, int fd,
                                                const std::vector<HidCollection>& collections,
                                                std::size_t number) {
    return std::make_unique<CollectionHandle>(std::move(node), fd, collections, number - 1);
}

}  // namespace orv::platform
