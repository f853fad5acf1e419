/*
 * Serves one device model on a pseudo-terminal. Start opens the master, keeps the slave open and
 * runs Run on a thread of its own, which polls the master and a wake pipe. Bytes from the program
 * collect in `received`, and each 64-byte frame with 'Q','L' at offsets 1 and 2 goes to OnFrame.
 * The model's replies come back through Send, with noise, corruption and splitting applied. When
 * pacing is on and the baud rate is known, Received and Send pace both directions against absolute
 * free times. Faults and injected bytes are shared with other threads under the mutex, and the
 * wake pipe carries 'i' to send injected bytes and 'q' to end Run.
 */
#include "sim/devsim/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace orv::sim {

namespace {

// Gap between the two pieces of a split reply, so the reader sees them apart.
constexpr auto kSplitGap = std::chrono::milliseconds(20);

// Only these rates are known; any other speed gives 0, which turns pacing off in WireTime.
std::uint32_t BaudOf(speed_t speed) {
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

// Retries after a signal interruption and after a partial write; on any other error, or a write of
// zero bytes, it stops without reporting.
void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

}  // namespace

// Takes comma-separated key=number items and applies each as it is read, so items before a bad one
// stay applied and an empty text changes nothing. For example, "split=40,noise=3" sets split to 40
// and noise to 3 and leaves pace and the rest as they were.
bool ParseSerialFaults(std::string_view text, SerialFaults& faults, std::string& error) {
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto equals = item.find('=');
        const std::string_view key = item.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? "" : item.substr(equals + 1);
        std::size_t number = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // A missing value, a sign, a non-digit or trailing text all fail, e.g. "split", "split=-1"
        // and "split=4x".
        if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
            error = "expected key=number, got \"" + std::string(item) + "\"";
            return false;
        }
        // For the on/off faults, any non-zero number means on.
        if (key == "pace") {
            faults.pace = number != 0;
        } else if (key == "split") {
            faults.split = number;
        } else if (key == "noise") {
            faults.noise = number;
        } else if (key == "five") {
            faults.noiseEndsInFive = number != 0;
        } else if (key == "corrupt") {
            faults.corrupt = number != 0;
        } else {
            error = "unknown serial fault \"" + std::string(key) + "\"";
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> NoiseBytes(std::size_t count, bool endsInFive) {
    std::vector<std::uint8_t> noise(count);
    // The bytes run from 0xA0 to 0xDF and then repeat, so they never hold 5 or 'Q'. A count of 3
    // gives A0 A1 A2, or A0 A1 05 with endsInFive; a count of 0 gives nothing even with
    // endsInFive.
    for (std::size_t i = 0; i < count; ++i) noise[i] = static_cast<std::uint8_t>(0xA0 + i % 0x40);
    if (endsInFive && count > 0) noise.back() = 5;
    return noise;
}

SerialDevice::SerialDevice(std::unique_ptr<DeviceModel> model_, SerialFaults faults_)
    : model(std::move(model_)), faults(faults_) {}

// Stop joins the thread first, so the descriptors are closed only once Run can no longer use them.
SerialDevice::~SerialDevice() {
    Stop();
    for (int fd : {master, slave}) {
        if (fd >= 0) close(fd);
    }
}

bool SerialDevice::Start(std::string& error) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0) {
        error = std::string("pseudo-terminal name: ") + std::strerror(errno);
        return false;
    }
    portPath = name;
    // This side opens the slave too and keeps it open for the device's lifetime.
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
        error = portPath + ": " + std::strerror(errno);
        return false;
    }
    // Raw until the program sets its own settings: no echo of the device's bytes.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    // The wake pipe is blocking; Run reads it one byte at a time, and only after poll says it is
    // readable.
    if (pipe2(wake, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The thread starts last, once the master, the slave and the pipe all exist.
    server = std::thread([this] { Run(); });
    return true;
}

void SerialDevice::Stop() {
    // Does nothing if Start never started the thread; a second Stop also does nothing, since the
    // join leaves the thread unjoinable.
    if (!server.joinable()) return;
    const char stop = 'q';
    WriteAll(wake[1], reinterpret_cast<const std::uint8_t*>(&stop), 1);
    server.join();
    close(wake[0]);
    close(wake[1]);
}

void SerialDevice::SetFaults(const SerialFaults& newFaults) {
    std::lock_guard lock(mutex);
    faults = newFaults;
}

// Each poke makes Run swap out everything pending, so bytes from several calls may go out in one
// write, and later pokes then find nothing to send.
void SerialDevice::Inject(std::vector<std::uint8_t> bytes) {
    {
        std::lock_guard lock(mutex);
        pending.insert(pending.end(), bytes.begin(), bytes.end());
    }
    const char poke = 'i';
    WriteAll(wake[1], reinterpret_cast<const std::uint8_t*>(&poke), 1);
}

std::uint32_t SerialDevice::Baud() const {
    termios tio{};
    // The master's settings are its slave's: what the program set on its port.
    if (master < 0 || tcgetattr(master, &tio) != 0) return 0;
    return BaudOf(cfgetospeed(&tio));
}

// At 9600 baud, 64 bytes are 640 bits, or 66666 microseconds; at 115200 baud they take 5555.
SerialDevice::WireClock::duration SerialDevice::WireTime(std::size_t count) const {
    {
        std::lock_guard lock(mutex);
        if (!faults.pace) return {};
    }
    const std::uint32_t baud = Baud();
    if (baud == 0) return {};
    // Ten bits a byte: start, eight data bits, stop.
    return std::chrono::microseconds(count * 10 * 1000000 / baud);
}

SerialDevice::WireClock::time_point SerialDevice::Received(std::size_t count) {
    // A chunk read while the wire is still busy queues behind it, and one read on a free wire
    // starts now. With the wire idle, 64 bytes at 9600 baud are in about 66.7 ms after the read.
    inboundFree = std::max(WireClock::now(), inboundFree) + WireTime(count);
    return inboundFree;
}

void SerialDevice::Send(const std::uint8_t* bytes, std::size_t count) {
    // Sleeping until this absolute time makes a write leave when its last bit would have crossed,
    // after everything sent before it.
    outboundFree = std::max(WireClock::now(), outboundFree) + WireTime(count);
    std::this_thread::sleep_until(outboundFree);
    WriteAll(master, bytes, count);
}

void SerialDevice::OnFrame(const std::vector<std::uint8_t>& frame, WireClock::time_point arrived) {
    // The faults are copied once, so all replies to one frame use the same faults even if
    // SetFaults runs meanwhile.
    SerialFaults now;
    {
        std::lock_guard lock(mutex);
        now = faults;
    }
    // The device sees the frame once its last byte is in.
    std::this_thread::sleep_until(arrived);
    for (Report reply : model->onOutputReport(frame)) {
        // Only replies of at least 64 bytes are corrupted: byte 63 goes up by one, with 255
        // wrapping to 0, before the noise is put in front.
        if (now.corrupt && reply.size() >= 64) reply[63] = static_cast<std::uint8_t>(reply[63] + 1);
        const auto noise = NoiseBytes(now.noise, now.noiseEndsInFive);
        reply.insert(reply.begin(), noise.begin(), noise.end());
        // The split counts the noise too: a 64-byte reply behind 70 noise bytes with split=40 goes
        // out as 40 bytes, a 20 ms pause, then 94 bytes. A split of 0, or one not below the total,
        // sends the reply whole.
        const std::size_t first = now.split > 0 && now.split < reply.size() ? now.split : reply.size();
        Send(reply.data(), first);
        if (first < reply.size()) {
            std::this_thread::sleep_for(kSplitGap);
            Send(reply.data() + first, reply.size() - first);
        }
    }
}

void SerialDevice::Run() {
    std::uint8_t buffer[1024];
    for (;;) {
        pollfd p[2] = {{wake[0], POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[0].revents & POLLIN) {
            char why = 0;
            // A failed read or a 'q' ends the loop; any other byte sends whatever Inject queued.
            if (read(wake[0], &why, 1) != 1 || why == 'q') return;
            std::vector<std::uint8_t> out;
            {
                std::lock_guard lock(mutex);
                out.swap(pending);
            }
            Send(out.data(), out.size());
        }
        if (!(p[1].revents & POLLIN)) continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        // Errors and empty reads are skipped; because the slave stays open, the master does not
        // read a hang-up.
        if (n <= 0) continue;
        // Bytes read together arrived one after the other; the chunk's last byte is in
        // at `lastIn`, and byte i of the chunk was in that much earlier.
        const auto lastIn = Received(static_cast<std::size_t>(n));
        // `before` is where the new chunk starts in `received`; it is used to time frames that end
        // inside the chunk.
        const std::size_t before = received.size();
        received.insert(received.end(), buffer, buffer + n);
        // Frames: anything then 'Q', 'L'; bytes before a frame are line noise.
        std::size_t at = 0;
        // A frame needs 64 bytes from `at`. A start without 'Q','L' after it is dropped one byte
        // at a time, and a tail shorter than 64 bytes waits for the next read.
        while (received.size() - at >= 64) {
            if (received[at + 1] != 'Q' || received[at + 2] != 'L') {
                ++at;
                continue;
            }
            const std::size_t end = at + 64;  // one past the frame's last byte
            // A frame counts as in when only the bytes after it were still to cross. With 10 bytes
            // kept and a 100-byte chunk, a frame at 0 ends at 64, so the wire time of the 46 bytes
            // after it is taken off lastIn. For a frame ending before the chunk, the whole chunk
            // is taken off.
            const auto arrived = lastIn - WireTime(received.size() - std::max(end, before));
            OnFrame(std::vector<std::uint8_t>(received.begin() + static_cast<std::ptrdiff_t>(at),
                                              received.begin() + static_cast<std::ptrdiff_t>(end)),
                    arrived);
            at += 64;
        }
        // Only consumed frames and dropped bytes are erased; a partial frame stays at the front.
        received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

}  // namespace orv::sim
