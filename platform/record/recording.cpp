/*
 * Writes one recording as JSON lines into a file that must not exist yet. Create opens the file
 * and writes the header line. Event, NewIdentity and Listed each take the mutex. Event and Listed
 * then build lines through Append in the reused line buffer, and WriteLine pushes each line out in
 * a loop of write calls. After one failed write, the failed flag drops every later line. The nodes
 * map remembers each node that got a device line and whether it is present, which is what Listed
 * compares each listing against.
 */
#include "platform/record/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace orv::platform::record {

namespace {

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // Seconds resolution in the form YYYY-MM-DDTHH:MM:SSZ: 20 characters plus the terminator, well
    // inside the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

std::shared_ptr<Recording> Recording::Create(const std::string& path, std::string& why, Elapsed elapsed) {
    // O_EXCL refuses whatever is there, a dangling link too; nothing is ever truncated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno == EEXIST ? "the recording file " + path + " exists already; a recording never overwrites a file"
                              : "the recording file " + path + " cannot be created: " + std::strerror(errno);
        return nullptr;
    }
    // Without a clock from the caller, the steady clock's current time becomes zero, so the header
    // and every event count from creation.
    if (!elapsed)
        elapsed = [start = std::chrono::steady_clock::now()] {
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        };
    std::shared_ptr<Recording> recording(new Recording(path, fd, std::move(elapsed)));
    // The lock is taken even before the object is shared, so that line and failed are touched only
    // under the mutex, as everywhere else.
    const std::lock_guard lock(recording->mutex);
    std::string& header = recording->line;
    header.clear();
    header += '{';
    AppendFields(header, {{"recording", "orvane"},
                          {"version", kFormatVersion},
                          {"program", program_invocation_short_name},
                          {"program_version", ORV_VERSION},
                          {"started_utc", UtcNow()}});
    header += "}\n";
    recording->WriteLine(header);
    // A header that cannot be written drops the recording; the file is left behind, and the
    // destructor closes fd when the pointer goes.
    if (recording->failed) {
        why = "the recording file " + path + " cannot be written";
        return nullptr;
    }
    return recording;
}

Recording::Recording(std::string path, int fd, Elapsed elapsed)
    : path(std::move(path)), fd(fd), elapsed(std::move(elapsed)) {}

Recording::~Recording() { ::close(fd); }

void Recording::Event(std::string_view ev, Fields fields) {
    const std::lock_guard lock(mutex);
    Append(ev, fields);
}

void Recording::Append(std::string_view ev, Fields fields) {
    // Once a write has failed, events vanish silently; the failure was already told once on
    // standard error.
    if (failed) return;
    // Taken under the lock, so that the file's lines are in time order.
    const std::chrono::microseconds since = elapsed();
    line.clear();
    line += '{';
    // t_us and ev lead every line. The opening brace spares t_us its comma, and the caller's
    // fields follow with commas.
    AppendFields(line, {{"t_us", since.count()}, {"ev", ev}});
    AppendFields(line, fields);
    line += "}\n";
    WriteLine(line);
}

void Recording::WriteLine(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried, and a short write continues from the first byte not yet
        // written.
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes would loop forever, so it ends the recording just as an error
        // does.
        if (wrote <= 0) {
            failed = true;
            std::fprintf(stderr, "recording %s stopped: %s\n", path.c_str(),
                         wrote < 0 ? std::strerror(errno) : "nothing written");
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

bool Recording::NewIdentity(const std::string& node, const std::string& identity) {
    const std::lock_guard lock(mutex);
    // try_emplace inserts only an unknown node. For a known node, the stored identity is compared
    // with the new one: key A first gives true, A again gives false, and then B is stored and
    // gives true.
    const auto [place, first] = nodes.try_emplace(node, Node{identity});
    place->second.present = true;
    if (first || place->second.identity != identity) {
        place->second.identity = identity;
        return true;
    }
    return false;
}

void Recording::Listed(const std::vector<std::string>& present) {
    const std::lock_guard lock(mutex);
    for (auto& [node, state] : nodes) {
        const bool now = std::ranges::find(present, node) != present.end();
        // Append is called with the mutex already held here. Only nodes that got a device line are
        // walked, so a listed node that was never opened gets no line.
        if (now != state.present) Append(now ? "replug" : "unplug", {{"node", node}});
        state.present = now;
    }
}

}  // namespace orv::platform::record
