// A soak of one `orvane station` run: 1,000 touch units plugged into orvane-devsim's
// sockets and pulled out again once their short job ended, several sockets at a time,
// the way an operator works a station through a shift. The station process's resident
// memory and open descriptors are taken every 100 units with every socket empty and the
// station idle; the end's figures are given against those after the first 100, and the
// threads at the end against those before the first unit.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/support/station_rig.h"
#include "bench/support/table_row.h"
#include "tests/support/devsim_process.h"

namespace orv::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kUnits = 1000;
constexpr int kFirstSample = 100;
constexpr int kSockets = 8;
// Longer than two of the station's looks at its sockets: it sees every socket empty
// before the next unit goes in, and frees the finished units' threads.
constexpr auto kSocketEmpty = 600ms;
constexpr auto kDeadline = 20min;

constexpr const char* kJob = R"(name = "Soak"

[[step]]
do = "default"

[[step]]
do = "params"
usbPoints = 10
)";

// What /proc says of a process.
struct ProcessFigures {
    double rssKiB = 0;
    int threads = 0;
    int descriptors = 0;
};

ProcessFigures FiguresOf(pid_t pid) {
    ProcessFigures figures;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) figures.rssKiB = std::stod(line.substr(6));
        if (line.starts_with("Threads:")) figures.threads = std::stoi(line.substr(8));
    }
    if (DIR* fds = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(fds))
            if (entry->d_name[0] != '.') ++figures.descriptors;
        ::closedir(fds);
    }
    return figures;
}

// A child of this process other than `other`: the station, before it wrote a line.
std::optional<pid_t> ChildOtherThan(pid_t other) {
    DIR* proc = ::opendir("/proc");
    std::optional<pid_t> found;
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == other) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 2, "%*c %d", &parent) == 1 && parent == ::getpid()) found = pid;
    }
    if (proc) ::closedir(proc);
    return found;
}

// Plugs units into free sockets and pulls out the ones whose result came, from a
// thread of its own while the station's lines are read.
class Operator {
public:
    explicit Operator(testing::DevsimProcess& devsim) : devsim(devsim) {
        for (int socket = 1; socket <= kSockets; ++socket) free.push_back({Clock::now(), "1-" + std::to_string(socket)});
    }

    // A unit's result line: the unit is pulled out, its socket free a little later.
    void Result(const std::string& socket, bool passed) {
        std::lock_guard hold(lock);
        const auto unit = inSocket.find(socket);
        if (unit == inSocket.end()) return;
        devsim.Control("unplug " + std::to_string(unit->second));
        inSocket.erase(unit);
        ++(passed ? this->passed : failed);
        free.push_back({Clock::now() + kSocketEmpty, socket});
        changed.notify_all();
    }

    // The station ended: no result comes any more.
    void Stop() {
        std::lock_guard hold(lock);
        stopped = true;
        changed.notify_all();
    }

    // Plugs units until `total` went in and all of them are out again, then waits
    // until the station has seen every socket empty; false past the deadline or once
    // the station ended.
    bool WorkUpTo(int total, Clock::time_point deadline) {
        std::unique_lock hold(lock);
        while (passed + failed < total) {
            if (stopped || Clock::now() > deadline) return false;
            if (plugged < total && !free.empty() && free.front().first <= Clock::now()) {
                const std::string socket = free.front().second;
                free.pop_front();
                const std::string reply = devsim.Control("plug touch:port=" + socket);
                int id = -1;
                if (std::sscanf(reply.c_str(), "device %d", &id) != 1) {
                    std::fprintf(stderr, "plug refused: %s", reply.c_str());
                    return false;
                }
                inSocket[socket] = id;
                ++plugged;
                continue;
            }
            const auto wake = free.empty() || plugged >= total ? Clock::now() + 100ms : free.front().first;
            changed.wait_until(hold, wake);
        }
        hold.unlock();
        std::this_thread::sleep_for(kSocketEmpty);
        return true;
    }

    int Failed() {
        std::lock_guard hold(lock);
        return failed;
    }
    bool Stopped() {
        std::lock_guard hold(lock);
        return stopped;
    }

private:
    testing::DevsimProcess& devsim;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<Clock::time_point, std::string>> free;  // sockets, with when each may take a unit
    std::map<std::string, int> inSocket;                         // the devsim device in each socket
    int plugged = 0;
    int passed = 0;
    int failed = 0;
    bool stopped = false;
};

int Run() {
    testing::DevsimProcess devsim(testing::DevsimTrace::Off);
    if (!devsim.Start({})) return 1;
    StationRig rig;
    const std::string job = rig.WriteJob(kJob);
    Operator hands(devsim);

    ProcessFigures before, first, last;
    bool worked = false;
    const auto start = Clock::now();
    std::thread shift([&] {
        std::optional<pid_t> station;
        while (!(station = ChildOtherThan(devsim.child)) && Clock::now() < start + 10s)
            std::this_thread::sleep_for(10ms);
        if (!station) return;
        std::this_thread::sleep_for(kSocketEmpty);  // logged in and looking at its sockets
        before = FiguresOf(*station);
        // Every 100 units the sockets are left empty a moment and the station looked at.
        for (int units = kFirstSample; units <= kUnits; units += kFirstSample) {
            worked = hands.WorkUpTo(units, start + kDeadline);
            if (!worked) break;
            last = FiguresOf(*station);
            if (units == kFirstSample) first = last;
            std::fprintf(stderr, "after %4d units (%3.0f s): VmRSS %.0f KiB, %d descriptors, %d threads\n", units,
                         std::chrono::duration<double>(Clock::now() - start).count(), last.rssKiB, last.descriptors,
                         last.threads);
        }
        if (!hands.Stopped()) ::kill(*station, SIGINT);
    });
    const testing::OrvaneRun run = rig.Run(job, {}, devsim.socketPath, [&](const std::string& line, int) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event.value("event", "") == "result" && event.value("device", "") != "" &&
            event.contains("data"))
            hands.Result(event["data"].value("port_path", ""), event["outcome"] == "success");
    });
    hands.Stop();
    shift.join();
    std::fprintf(stderr, "station ended %d: %s\n", run.exitCode, run.lines.empty() ? "" : run.lines.back().c_str());
    if (!worked || before.threads == 0) {
        std::fprintf(stderr, "the soak did not get through its %d units\n", kUnits);
        return 1;
    }
    if (hands.Failed() > 0) std::fprintf(stderr, "%d units failed their job\n", hands.Failed());
    PrintRow("orvane station soak, VmRSS after 1,000 units against after 100 (devsim plug/unplug)", last.rssKiB,
             first.rssKiB, "KiB", "<= 1.05x");
    PrintRow("orvane station soak, open descriptors after 1,000 units against after 100", last.descriptors,
             first.descriptors, "fds", "<= 1.05x");
    PrintRow("orvane station soak, threads after 1,000 units against before the first", last.threads, before.threads,
             "threads", "1x");
    return run.exitCode == 0 && hands.Failed() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace orv::bench

int main() { return orv::bench::Run(); }
