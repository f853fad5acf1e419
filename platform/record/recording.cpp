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
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::shared_ptr<Recording> Recording::Create(const std::string& path, std::string& why) {
    // O_EXCL refuses whatever is there, a dangling link too; nothing is ever truncated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno == EEXIST ? "the recording file " + path + " exists already; a recording never overwrites a file"
                              : "the recording file " + path + " cannot be created: " + std::strerror(errno);
        return nullptr;
    }
    std::shared_ptr<Recording> recording(new Recording(path, fd));
    Fields header;
    header["recording"] = "orvane";
    header["version"] = kFormatVersion;
    header["program"] = program_invocation_short_name;
    header["program_version"] = ORV_VERSION;
    header["started_utc"] = UtcNow();
    const std::lock_guard lock(recording->mutex);
    recording->WriteLine(header.dump());
    if (recording->failed) {
        why = "the recording file " + path + " cannot be written";
        return nullptr;
    }
    return recording;
}

Recording::Recording(std::string path, int fd) : path(std::move(path)), fd(fd) {}

Recording::~Recording() { ::close(fd); }

void Recording::Event(std::string_view ev, const Fields& fields) {
    const std::lock_guard lock(mutex);
    Append(ev, fields);
}

void Recording::Append(std::string_view ev, const Fields& fields) {
    if (failed) return;
    // Taken under the lock, so that the file's lines are in time order.
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    Fields line;
    line["t_us"] = since.count();
    line["ev"] = ev;
    for (const auto& [key, value] : fields.items()) line[key] = value;
    // A device's bytes are not text: a path that is not UTF-8 is kept as it is.
    WriteLine(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void Recording::WriteLine(const std::string& text) {
    const std::string line = text + '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t wrote = ::write(fd, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            failed = true;
            std::fprintf(stderr, "recording %s stopped: %s\n", path.c_str(),
                         wrote < 0 ? std::strerror(errno) : "nothing written");
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

bool Recording::FirstOpened(const std::string& node) {
    const std::lock_guard lock(mutex);
    const bool first = !nodes.contains(node);
    nodes[node] = true;
    return first;
}

void Recording::Listed(const std::vector<std::string>& present) {
    const std::lock_guard lock(mutex);
    for (auto& [node, wasPresent] : nodes) {
        const bool now = std::ranges::find(present, node) != present.end();
        if (now != wasPresent) Append(now ? "replug" : "unplug", {{"node", node}});
        wasPresent = now;
    }
}

}  // namespace orv::platform::record
